// The window manager: the stack of windows, where each cell lives, showing,
// hiding, frames, titles and colours.
#include "twindow.h"

#include <cstdlib>
#include <cstring>

#include "dos.h"

// Keeps the windows in a doubly linked stack, bottom to top, and sends each cell read or written
// to the place that holds it at that moment. waddr makes that choice from the stacking order and
// the shown flags, and displ, dget and vswap follow it, so drawing code need not know whether a
// window is hidden or covered. A window is built hidden in its own buffer; showing and hiding are
// the same exchange of buffer and background. Most public calls check their pointer against the
// stack first.
WINDOW *listhead = nullptr;
WINDOW *listtail = nullptr;
uint16_t VSG = 0xB800;
void *(*wnd_alloc)(size_t size) = std::malloc;
void (*wnd_free_fields)(WINDOW *wnd) = nullptr;

// The columns follow WC_NW to WC_LINE: corners clockwise from the top left, then side and line.
// The row is btype, which set_border keeps within 0 to 4.
const uint16_t wcs[5][6] = {
    {0xDA, 0xBF, 0xD9, 0xC0, 0xB3, 0xC4},  // single
    {0xC9, 0xBB, 0xBC, 0xC8, 0xBA, 0xCD},  // double
    {0xD6, 0xB7, 0xBD, 0xD3, 0xBA, 0xC4},  // double sides
    {0xD5, 0xB8, 0xBE, 0xD4, 0xB3, 0xCD},  // double top and bottom
    {0xC2, 0xC2, 0xD9, 0xC0, 0xB3, 0xC4},  // hangs from a line above
};

namespace {

enum { SCREEN_W = 80, SCREEN_H = 25, MIN_SIDE = 2 };

// A cell lives in a buffer, or on the screen at an offset of VSG, or (for
// coordinates off the window) nowhere.
enum { NOWHERE, IN_BUFFER, ON_SCREEN };

int covers(const WINDOW *w, int ax, int ay)
{
    return ax >= w->_wx && ax < w->_wx + w->_ww && ay >= w->_wy && ay < w->_wy + w->_wh;
}

// The nearest shown window above holds the cell, not the topmost: its
// buffer keeps what lies beneath it there.
int waddr(const WINDOW *wnd, int x, int y, uint16_t **cell, uint16_t *off)
{
    if (x < 0 || y < 0 || x >= wnd->_ww || y >= wnd->_wh) return NOWHERE;
    if (!wnd->_wv) {
        *cell = wnd->_ws + y * wnd->_ww + x;
        return IN_BUFFER;
    }
    // A window at column 10, row 2 has its cell (3, 1) at screen column 13, row 3, which is byte
    // offset 3 * 160 + 13 * 2 = 506 if no shown window above covers it.
    int ax = wnd->_wx + x, ay = wnd->_wy + y;
    for (const WINDOW *w = wnd->_nx; w; w = w->_nx) {
        if (w->_wv && covers(w, ax, ay)) {
            *cell = w->_ws + (ay - w->_wy) * w->_ww + (ax - w->_wx);
            return IN_BUFFER;
        }
    }
    *off = (uint16_t)(ay * 160 + ax * 2);
    return ON_SCREEN;
}

// Exchanges the window's buffer with whatever holds its rectangle. _wv must be 1 during the call,
// or waddr would answer with the window's own buffer and nothing would change; hence
// display_window sets it before and hide_window clears it after. Where a higher window covers a
// cell, the exchange is with that window's buffer and the screen stays as it is. A second call
// undoes the first as long as the stacking between them is consistent.
void vswap(WINDOW *wnd)
{
    uint16_t *own = wnd->_ws;
    for (int y = 0; y < wnd->_wh; y++) {
        for (int x = 0; x < wnd->_ww; x++, own++) {
            uint16_t *cell, off, v = *own;
            switch (waddr(wnd, x, y, &cell, &off)) {
            case IN_BUFFER:
                *own = *cell;
                *cell = v;
                break;
            case ON_SCREEN:
                *own = peek(VSG, off);
                poke(VSG, off, v);
                break;
            }
        }
    }
}

void add_list(WINDOW *wnd)
{
    wnd->_nx = nullptr;
    wnd->_pv = listtail;
    if (listtail) listtail->_nx = wnd;
    listtail = wnd;
    if (!listhead) listhead = wnd;
}

void beg_list(WINDOW *wnd)
{
    wnd->_pv = nullptr;
    wnd->_nx = listhead;
    if (listhead) listhead->_pv = wnd;
    listhead = wnd;
    if (!listtail) listtail = wnd;
}

// w1 goes directly above w2.
void insert_list(WINDOW *w1, WINDOW *w2)
{
    w1->_pv = w2;
    w1->_nx = w2->_nx;
    w2->_nx = w1;
    if (w1->_nx) w1->_nx->_pv = w1;
    else listtail = w1;
}

void remove_list(WINDOW *wnd)
{
    if (wnd->_nx) wnd->_nx->_pv = wnd->_pv;
    else listtail = wnd->_pv;
    if (wnd->_pv) wnd->_pv->_nx = wnd->_nx;
    else listhead = wnd->_nx;
    wnd->_nx = wnd->_pv = nullptr;
}

void dtitle(WINDOW *wnd)
{
    const uint16_t line = wcs[wnd->btype][WC_LINE];
    int x = 1;
    if (wnd->_tl) {
        int room = wnd->_ww - 2;
        size_t n = std::strlen(wnd->_tl);
        // With a width of 20 there is room for 18: a title of 5 characters gets (18 - 5) / 2 = 6
        // line cells before it and 7 after. One that is too long starts at column 1 and is cut
        // before the right corner.
        int lead = n > (size_t)room ? 0 : (room - (int)n) / 2;
        for (int i = 0; i < lead; i++) displ(wnd, (int16_t)x++, 0, line, wnd->wcolor[WC_BORDER]);
        for (const char *p = wnd->_tl; *p && x < wnd->_ww - 1; p++)
            displ(wnd, (int16_t)x++, 0, (unsigned char)*p, wnd->wcolor[WC_TITLE]);
    }
    for (; x <= wnd->_ww - 2; x++) displ(wnd, (int16_t)x, 0, line, wnd->wcolor[WC_BORDER]);
}

void wframe(WINDOW *wnd)
{
    const uint16_t *b = wcs[wnd->btype];
    const int16_t at = wnd->wcolor[WC_BORDER];
    const int16_t r = (int16_t)(wnd->_ww - 1), bot = (int16_t)(wnd->_wh - 1);
    displ(wnd, 0, 0, b[WC_NW], at);
    dtitle(wnd);
    displ(wnd, r, 0, b[WC_NE], at);
    for (int16_t y = 1; y < bot; y++) {
        displ(wnd, 0, y, b[WC_SIDE], at);
        displ(wnd, r, y, b[WC_SIDE], at);
    }
    displ(wnd, 0, bot, b[WC_SW], at);
    for (int16_t x = 1; x < r; x++) displ(wnd, x, bot, b[WC_LINE], at);
    displ(wnd, r, bot, b[WC_SE], at);
}

int16_t clamp(int v, int lo, int hi) { return (int16_t)(v < lo ? lo : v > hi ? hi : v); }

}  // namespace

// Compares addresses only and never follows the caller's pointer, so one that is no longer in the
// stack gives 0. Null with an empty stack also gives 0.
int16_t verify_wnd(WINDOW **w1)
{
    if (!*w1) {
        *w1 = listtail;
        return *w1 != nullptr;
    }
    for (WINDOW *w = listhead; w; w = w->_nx)
        if (w == *w1) return 1;
    return 0;
}

// Null is ignored here, not taken as the top window, and the stack is not searched, so the caller
// must pass a live window. Coordinates off the window draw nothing.
void displ(WINDOW *wnd, int16_t x, int16_t y, int16_t ch, int16_t at)
{
    if (!wnd) return;
    uint16_t v = (uint16_t)((at & 0xFF) << 8 | (ch & 0xFF));
    uint16_t *cell, off;
    switch (waddr(wnd, x, y, &cell, &off)) {
    case IN_BUFFER: *cell = v; break;
    case ON_SCREEN: poke(VSG, off, v); break;
    default: break;
    }
}

uint16_t dget(WINDOW *wnd, int16_t x, int16_t y)
{
    if (!wnd) return 0;
    uint16_t *cell, off;
    switch (waddr(wnd, x, y, &cell, &off)) {
    case IN_BUFFER: return *cell;
    case ON_SCREEN: return peek(VSG, off);
    default: return 0;
    }
}

// Windows smaller than the frame are enlarged to 2 x 2 so that every
// drawing step stays inside the rectangle.
WINDOW *establish_window(int16_t x, int16_t y, int16_t h, int16_t w)
{
    VSG = vmode() == 7 ? 0xB000 : 0xB800;
    WINDOW *wnd = (WINDOW *)wnd_alloc(sizeof *wnd);
    if (!wnd) return nullptr;
    std::memset(wnd, 0, sizeof *wnd);
    wnd->_tl = "";
    // Size is settled before place because the limits for x and y depend on it: a width of 30
    // asked for at column 70 ends up at column 50.
    wnd->_wh = clamp(h, MIN_SIDE, SCREEN_H);
    wnd->_ww = clamp(w, MIN_SIDE, SCREEN_W);
    wnd->_wx = clamp(x, 0, SCREEN_W - wnd->_ww);
    wnd->_wy = clamp(y, 0, SCREEN_H - wnd->_wh);
    wnd->_sp = 1;
    wnd->wcolor[WC_BORDER] = 15;
    wnd->wcolor[WC_TITLE] = 15;
    wnd->wcolor[WC_ACCENT] = 0x70;
    wnd->wcolor[WC_NORMAL] = 15;
    wnd->_pn = 15;
    wnd->_ws = (uint16_t *)wnd_alloc(sizeof(uint16_t) * (size_t)(wnd->_ww * wnd->_wh));
    if (!wnd->_ws) {
        std::free(wnd);
        return nullptr;
    }
    // The window joins the stack before it is drawn because clear_window refuses one that is not
    // in it. _wv is still 0, so the blanks and the frame go to the buffer and the screen does not
    // change.
    add_list(wnd);
    clear_window(wnd);
    wframe(wnd);
    return wnd;
}

void redraw(WINDOW *wnd)
{
    if (!verify_wnd(&wnd)) return;
    for (int16_t y = 1; y < wnd->_wh - 1; y++) {
        for (int16_t x = 1; x < wnd->_ww - 1; x++) {
            uint16_t c = dget(wnd, x, y);
            // Text in the previous normal colour takes the new one; any other attribute is treated
            // as accent. When normal goes from 15 to 7, cells with 15 become 7 and cells with 0x70
            // get the accent colour. _pn must therefore keep the old value until the loop is done.
            int16_t at = (c >> 8) == (wnd->_pn & 0xFF) ? wnd->wcolor[WC_NORMAL] : wnd->wcolor[WC_ACCENT];
            displ(wnd, x, y, (int16_t)(c & 0xFF), at);
        }
    }
    wframe(wnd);
    wnd->_pn = wnd->wcolor[WC_NORMAL];
}

void set_border(WINDOW *wnd, int16_t btype)
{
    if (!verify_wnd(&wnd) || btype < 0 || btype > 4) return;
    wnd->btype = btype;
    redraw(wnd);
}

void set_colors(WINDOW *wnd, int16_t area, int16_t bg, int16_t fg, int16_t inten)
{
    // A monochrome screen keeps its colours unless black and white are asked for.
    if (vmode() == 7 && ((bg != 0 && bg != 7) || (fg != 0 && fg != 7))) return;
    if (!verify_wnd(&wnd) || area < WC_BORDER || area > WC_ALL) return;
    // Background 1, foreground 7 and intensity 8 give 16 + 15 = 0x1F.
    int16_t at = (int16_t)((bg * 16 + (fg | inten)) & 0xFF);
    if (area == WC_ALL) {
        for (int16_t &c : wnd->wcolor) c = at;
    } else {
        wnd->wcolor[area] = at;
    }
    redraw(wnd);
}

void set_intensity(WINDOW *wnd, int16_t inten)
{
    if (!verify_wnd(&wnd)) return;
    // Bit 3 is replaced and the other bits stay: 15 becomes 7 with intensity 0, and 7 becomes 15
    // with intensity 8.
    for (int16_t &c : wnd->wcolor) c = (int16_t)(((c & ~8) | inten) & 0xFF);
    redraw(wnd);
}

void set_title(WINDOW *wnd, const char *title)
{
    if (!verify_wnd(&wnd)) return;
    wnd->_tl = title;
    redraw(wnd);
}

void clear_window(WINDOW *wnd)
{
    if (!verify_wnd(&wnd)) return;
    for (int16_t y = 1; y < wnd->_wh - 1; y++)
        for (int16_t x = 1; x < wnd->_ww - 1; x++) displ(wnd, x, y, ' ', wnd->wcolor[WC_NORMAL]);
}

void display_window(WINDOW *wnd)
{
    // A window already shown is left alone, since another exchange would take it off again.
    // Showing does not raise it: it appears at its place in the stack.
    if (!verify_wnd(&wnd) || wnd->_wv) return;
    wnd->_wv = 1;
    vswap(wnd);
}

void hide_window(WINDOW *wnd)
{
    if (!verify_wnd(&wnd) || !wnd->_wv) return;
    vswap(wnd);
    wnd->_hd = 1;
    wnd->_wv = 0;
}

void delete_window(WINDOW *wnd)
{
    if (!verify_wnd(&wnd)) return;
    // Hiding needs the buffer and the links to the windows above to put back what lay beneath, so
    // it precedes both the free and the unlinking.
    hide_window(wnd);
    if (wnd->_fh && wnd_free_fields) wnd_free_fields(wnd);
    std::free(wnd->_ws);
    remove_list(wnd);
    // A message window deleted from outside must not be deleted again
    // through a stale pointer.
    if (wnd == ewnd) ewnd = nullptr;
    if (wnd == iwnd) iwnd = nullptr;
    std::free(wnd);
}

void close_all(void)
{
    while (listtail) delete_window(listtail);
}

// The moved window keeps the caller's record, everything in it but place,
// buffer and stacking: its template, selection line and previous normal
// colour go with it.
void repos_wnd(WINDOW *wnd, int16_t x, int16_t y, int16_t z)
{
    if (!verify_wnd(&wnd)) return;
    // x and y are distances from the present place, not screen coordinates, and the result is
    // clamped to the screen. The new window starts on top of the stack, which is why z = 1 needs
    // no relinking below.
    WINDOW *twnd = establish_window((int16_t)(wnd->_wx + x), (int16_t)(wnd->_wy + y), wnd->_wh, wnd->_ww);
    if (!twnd) return;
    twnd->_tl = wnd->_tl;
    twnd->btype = wnd->btype;
    std::memcpy(twnd->wcolor, wnd->wcolor, sizeof twnd->wcolor);
    twnd->_wsp = wnd->_wsp;
    twnd->_cr = wnd->_cr;
    twnd->_sp = wnd->_sp;
    twnd->_pn = wnd->_pn;
    twnd->_hd = wnd->_hd;
    twnd->oldcx = wnd->oldcx;
    twnd->oldcy = wnd->oldcy;
    twnd->_fh = wnd->_fh;
    twnd->_ft = wnd->_ft;

    if (z == 0) {
        remove_list(twnd);
        insert_list(twnd, wnd);
    } else if (z != 1) {
        remove_list(twnd);
        beg_list(twnd);
    }
    // The image is read through dget because parts of it may lie on the screen or in the buffers
    // of windows above. twnd is not shown yet, so it cannot get in the way of these reads.
    for (int16_t j = 0; j < wnd->_wh; j++)
        for (int16_t i = 0; i < wnd->_ww; i++) twnd->_ws[j * twnd->_ww + i] = dget(wnd, i, j);
    twnd->_wv = 1;
    vswap(twnd);

    hide_window(wnd);
    std::free(wnd->_ws);
    remove_list(wnd);
    *wnd = *twnd;
    // The copy brought twnd's buffer and links into wnd. insert_list gives wnd proper links next
    // to twnd, and removing twnd then leaves wnd in its slot. The caller's pointer stays valid,
    // and only the spare record is freed because the buffer now belongs to wnd.
    insert_list(wnd, twnd);
    remove_list(twnd);
    std::free(twnd);
}
