// Text windows: overlapping framed windows on the 80 x 25 screen, each with
// a buffer of its own size that holds its image while it is hidden and what
// lies beneath it while it is shown; teletype output into them, selection
// lists, and the error and information message windows.
//
// Cells in a window are addressed 0-based from its top-left frame corner,
// frame included. Operations that take a window treat null as the top
// window and do nothing with a window that does not exist.
#ifndef RINGBOX_TWINDOW_H
#define RINGBOX_TWINDOW_H

#include <cstddef>
#include <cstdint>

#include "ibmpc.h"

struct field;  // an input field of a data-entry template
typedef struct field FIELD;

typedef struct _wnd {
    int16_t _wv;        // 1 while shown
    int16_t _hd;        // set each time the window is hidden
    uint16_t *_ws;      // _ww x _wh cells, row by row, frame included
    const char *_tl;    // title, kept alive by the caller
    int16_t _wx, _wy;   // screen column and row of the top-left corner
    int16_t _ww, _wh;   // width and height, frame included
    int16_t _wsp;       // text cursor line, 0-based in the interior
    int16_t _sp;        // selection line, 1 = first interior row
    int16_t _cr;        // text cursor column, 0-based in the interior
    int16_t btype;      // border set, index into wcs
    int16_t wcolor[4];  // border, title, accent, normal
    int16_t _pn;        // normal colour at the last recolouring
    int16_t oldcx, oldcy;
    struct _wnd *_nx;  // window above; null for the top one
    struct _wnd *_pv;  // window below; null for the bottom one
    FIELD *_fh, *_ft;  // first and last field of its template
} WINDOW;

enum { WC_BORDER = 0, WC_TITLE = 1, WC_ACCENT = 2, WC_NORMAL = 3, WC_ALL = 4 };
enum { WC_NW, WC_NE, WC_SE, WC_SW, WC_SIDE, WC_LINE };

extern WINDOW *listhead;  // bottom of the stack
extern WINDOW *listtail;  // top of the stack
extern uint16_t VSG;      // video segment of the screen
extern const uint16_t wcs[5][6];
extern WINDOW *ewnd;  // the error window while one is shown
extern WINDOW *iwnd;  // the information window while one is shown

// Every record and buffer is allocated through this (malloc by default,
// released with free), so that running out of memory can be tried.
extern void *(*wnd_alloc)(size_t size);

// Releases the field records of a window's template; delete_window (and so
// close_all) calls it for a window that has fields. The templates plug it
// in (entry_start, called by main), so the window library needs nothing of
// theirs.
extern void (*wnd_free_fields)(WINDOW *wnd);

// Window manager.
WINDOW *establish_window(int16_t x, int16_t y, int16_t h, int16_t w);
void set_border(WINDOW *wnd, int16_t btype);
void set_colors(WINDOW *wnd, int16_t area, int16_t bg, int16_t fg, int16_t inten);
void set_intensity(WINDOW *wnd, int16_t inten);
void set_title(WINDOW *wnd, const char *title);
void display_window(WINDOW *wnd);
void hide_window(WINDOW *wnd);
void delete_window(WINDOW *wnd);
void close_all(void);
void repos_wnd(WINDOW *wnd, int16_t x, int16_t y, int16_t z);  // z: 1 top, 0 in place, else bottom
void clear_window(WINDOW *wnd);
void displ(WINDOW *wnd, int16_t x, int16_t y, int16_t ch, int16_t at);
uint16_t dget(WINDOW *wnd, int16_t x, int16_t y);
void redraw(WINDOW *wnd);
int16_t verify_wnd(WINDOW **w1);  // null *w1 becomes the top window; 1 if it exists

// Output, selection and messages.
void wprintf(WINDOW *wnd, const char *ln, ...) __attribute__((format(printf, 2, 3)));
void wputchar(WINDOW *wnd, int c);
void wcursor(WINDOW *wnd, int16_t x, int16_t y);
void scroll(WINDOW *wnd, int16_t dir);  // KEY_UP scrolls up, anything else down
void acline(WINDOW *wnd, int16_t set);
int16_t get_selection(WINDOW *wnd, int16_t s, const char *keys);
void error_message(const char *s);
void clear_message(void);
void info_message(const char *s, const char *s2);
void clear_info(void);

#endif
