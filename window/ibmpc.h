// Video and keyboard access: the hardware cursor, the video mode, single
// cells of text-mode video memory and the keyboard, read as one key code.
// Coordinates are 0-based, column first.
#ifndef RINGBOX_IBMPC_H
#define RINGBOX_IBMPC_H

#include <cstdint>

// Key codes from get_char: an ordinary key gives its character, a key
// without one gives 128 + its scan code.
enum {
    KEY_BS = 8,
    KEY_TAB = 9,
    KEY_LF = 10,
    KEY_ENTER = 13,
    KEY_ESC = 27,
    KEY_F1 = 187,
    KEY_F2,
    KEY_F3,
    KEY_F4,
    KEY_F5,
    KEY_F6,
    KEY_F7,
    KEY_F8,
    KEY_F9,
    KEY_F10,
    KEY_HOME = 199,
    KEY_UP = 200,
    KEY_PGUP = 201,
    KEY_LEFT = 203,
    KEY_RIGHT = 205,
    KEY_END = 207,
    KEY_DOWN = 208,
    KEY_PGDN = 209,
    KEY_INS = 210,
    KEY_DEL = 211
};

extern uint8_t attrib;   // attribute clear_screen blanks with
extern int16_t helpkey;  // key that runs helpfunc inside get_char; 0: none
extern void (*helpfunc)(void);
extern int16_t helping;  // 1 while helpfunc runs

void cursor(int16_t x, int16_t y);  // a row below the screen hides it
void curr_cursor(int16_t *x, int16_t *y);
void set_cursor_type(int16_t t);  // start scan line high, end low
void clear_screen(void);
int16_t vmode(void);        // 7: monochrome
int16_t scroll_lock(void);  // 16 when Scroll Lock is on
int16_t get_char(void);

// One cell (character low, attribute high) at byte offset adr of video
// segment vseg; on the colour adapter each byte waits for a retrace.
void vpoke(uint16_t vseg, uint16_t adr, uint16_t chr);
uint16_t vpeek(uint16_t vseg, uint16_t adr);

#endif
