// The console runtime: 1-based coordinates, column first, on the 80 x 25
// text screen through the BIOS cursor and video memory.
#ifndef RINGBOX_CONIO_H
#define RINGBOX_CONIO_H

#include <cstdint>

enum text_modes { LASTMODE = -1, BW40 = 0, C40 = 1, BW80 = 2, C80 = 3, MONO = 7 };
enum { _NOCURSOR = 0, _SOLIDCURSOR = 1, _NORMALCURSOR = 2 };
enum COLORS {
    BLACK,
    BLUE,
    GREEN,
    CYAN,
    RED,
    MAGENTA,
    BROWN,
    LIGHTGRAY,
    DARKGRAY,
    LIGHTBLUE,
    LIGHTGREEN,
    LIGHTCYAN,
    LIGHTRED,
    LIGHTMAGENTA,
    YELLOW,
    WHITE
};
enum { BLINK = 128 };

struct text_info {
    unsigned char winleft, wintop, winright, winbottom;
    unsigned char attribute, normattr;
    unsigned char currmode;
    unsigned char screenheight, screenwidth;
    unsigned char curx, cury;
};

// Opens the console: the screen and keyboard the program runs on, given
// back as they were when it ends. main calls it once, before the first
// output or key (a resident program's pop-ups have the kit's console
// instead, from tsr_install on).
void conio_open(void);
// Or, for a command that writes its own lines on the terminal: nothing
// drawn is shown, keys are read from the terminal one at a time from this
// call on (with no terminal, as dos_console_none).
void conio_keys(void);

// Rectangles are inclusive, in console coordinates (columns 1-80, rows
// 1-25). The buffer holds the cells row by row, character then attribute.
// Each returns 1 on success, 0 when the rectangle is not on the screen.
int gettext(int left, int top, int right, int bottom, void *dest);
int puttext(int left, int top, int right, int bottom, const void *source);
int movetext(int left, int top, int right, int bottom, int destleft, int desttop);

void gettextinfo(struct text_info *r);
void textattr(int newattr);
void textcolor(int newcolor);       // keeps the background, sets foreground and blink
void textbackground(int newcolor);  // keeps foreground and blink
void textmode(int newmode);         // also resets the console window to the whole screen
void window(int left, int top, int right, int bottom);
void gotoxy(int x, int y);
int wherex(void);
int wherey(void);
void _setcursortype(int cur_t);
void clrscr(void);
int putch(int c);
int cputs(const char *s);
int kbhit(void);
int getch(void);   // an extended key gives 0, then its scan code
int getche(void);  // echoes ordinary characters, not the halves of an extended key

#endif
