// The console runtime on the BIOS cursor and video memory. Coordinates are
// 1-based, column first, relative to the console window.
#include "conio.h"

#include <cstring>

#include "dos.h"
#include "pc.h"

namespace {

// State shared by all the calls below. The window's edges are inclusive, 1-based and absolute on
// the screen; gotoxy, wherex and wherey convert between them and the BIOS cursor, which counts
// from 0. putch wraps and scrolls inside these edges, and the colour calls change only the
// attribute that later output uses.
struct console {
    int left = 1, top = 1, right = pc_cols, bottom = pc_rows;  // window
    uint8_t attribute = 0x07;
    uint8_t normattr = 0x07;
    uint8_t lastmode = 3;
    // -1 means none: 0 is a real second half, since Ctrl-Break arrives as 0000.
    int pending_scan = -1;  // second half of an extended key for getch
} con;

// Takes absolute screen coordinates, not window ones; a rectangle of one cell passes, one with its
// edges crossed does not.
bool on_screen(int left, int top, int right, int bottom)
{
    return left >= 1 && top >= 1 && right <= pc_cols && bottom <= pc_rows && left <= right && top <= bottom;
}

void bios_setcursor(int col, int row)  // 0-based
{
    REGS r;
    r.h.ah = 0x02;
    r.h.bh = 0;
    r.h.dh = (uint8_t)row;
    r.h.dl = (uint8_t)col;
    int86(0x10, &r, &r);
}

// INT 10h 06h over the console window: up by lines, 0 blanks it.
void scroll_window_up(uint8_t lines)
{
    REGS r;
    r.h.ah = 0x06;
    r.h.al = lines;
    // The lines uncovered take the current attribute, so a colour set before clrscr or a scroll
    // fills them.
    r.h.bh = con.attribute;
    r.h.ch = (uint8_t)(con.top - 1);
    r.h.cl = (uint8_t)(con.left - 1);
    r.h.dh = (uint8_t)(con.bottom - 1);
    r.h.dl = (uint8_t)(con.right - 1);
    int86(0x10, &r, &r);
}

}  // namespace

// Fills dest row by row with two bytes a cell, character then attribute: an 80 by 25 rectangle
// needs 4000 bytes. Returns 0 with dest untouched when the rectangle does not fit the screen.
int gettext(int left, int top, int right, int bottom, void *dest)
{
    if (!on_screen(left, top, right, bottom)) return 0;
    pc_frontend_get();
    uint8_t *out = static_cast<uint8_t *>(dest);
    for (int row = top; row <= bottom; row++)
        for (int col = left; col <= right; col++) {
            uint16_t cell = pc_vram[(row - 1) * pc_cols + col - 1];
            *out++ = (uint8_t)cell;
            *out++ = (uint8_t)(cell >> 8);
        }
    return 1;
}

int puttext(int left, int top, int right, int bottom, const void *source)
{
    if (!on_screen(left, top, right, bottom)) return 0;
    pc_frontend_get();
    const uint8_t *in = static_cast<const uint8_t *>(source);
    for (int row = top; row <= bottom; row++)
        for (int col = left; col <= right; col++, in += 2)
            pc_vram[(row - 1) * pc_cols + col - 1] = (uint16_t)(in[0] | in[1] << 8);
    return 1;
}

int movetext(int left, int top, int right, int bottom, int destleft, int desttop)
{
    int w = right - left + 1, h = bottom - top + 1;
    if (!on_screen(left, top, right, bottom) || !on_screen(destleft, desttop, destleft + w - 1, desttop + h - 1))
        return 0;
    // The whole block is copied out before any of it is written back, so source and destination
    // may overlap.
    static uint8_t buf[PC_MAX_CELLS * 2];
    gettext(left, top, right, bottom, buf);
    puttext(destleft, desttop, destleft + w - 1, desttop + h - 1, buf);
    return 1;
}

void gettextinfo(struct text_info *r)
{
    REGS regs;
    regs.h.ah = 0x0F;
    int86(0x10, &regs, &regs);
    r->winleft = (unsigned char)con.left;
    r->wintop = (unsigned char)con.top;
    r->winright = (unsigned char)con.right;
    r->winbottom = (unsigned char)con.bottom;
    r->attribute = con.attribute;
    r->normattr = con.normattr;
    r->currmode = regs.h.al;
    r->screenheight = (unsigned char)pc_rows;
    r->screenwidth = (unsigned char)pc_cols;
    // Relative to the window, unlike the window edges above, which are absolute.
    r->curx = (unsigned char)(wherex());
    r->cury = (unsigned char)(wherey());
}

void textattr(int newattr) { con.attribute = (uint8_t)newattr; }

// Keeps the background (bits 4-6) and takes the blink bit, bit 7, from newcolor: 0x17 with colour
// 14 becomes 0x1E, with 0x8E it becomes 0x9E. A plain colour thus turns blinking off, while
// textbackground leaves it alone.
void textcolor(int newcolor) { con.attribute = (uint8_t)((con.attribute & 0x70) | (newcolor & 0x8F)); }

void textbackground(int newcolor) { con.attribute = (uint8_t)((con.attribute & 0x8F) | ((newcolor & 0x07) << 4)); }

void textmode(int newmode)
{
    REGS r;
    r.h.ah = 0x0F;
    int86(0x10, &r, &r);
    uint8_t current = r.h.al;
    uint8_t mode = newmode == LASTMODE ? con.lastmode : (uint8_t)newmode;
    if (mode != current) {
        // Setting another mode clears the screen, as the BIOS does.
        r.h.ah = 0x00;
        r.h.al = mode;
        int86(0x10, &r, &r);
        // Remembers the mode just left, so that LASTMODE switches back and forth between two
        // modes.
        con.lastmode = current;
    }
    // The window covers the full screen again even when the mode stays the same and nothing was
    // cleared.
    con.left = con.top = 1;
    con.right = pc_cols;
    con.bottom = pc_rows;
}

void window(int left, int top, int right, int bottom)
{
    if (!on_screen(left, top, right, bottom)) return;
    con.left = left;
    con.top = top;
    con.right = right;
    con.bottom = bottom;
    // Must follow the new edges, because gotoxy works from them.
    gotoxy(1, 1);
}

// A position outside the window is ignored and the cursor stays put. With the window's corner at
// column 10, row 5, gotoxy(3, 2) means screen column 12, row 6, which the BIOS gets as 11, 5.
void gotoxy(int x, int y)
{
    int col = con.left + x - 1, row = con.top + y - 1;
    if (x < 1 || y < 1 || col > con.right || row > con.bottom) return;
    bios_setcursor(col - 1, row - 1);
}

int wherex(void) { return pc_bios.cur_col + 1 - (con.left - 1); }

int wherey(void) { return pc_bios.cur_row + 1 - (con.top - 1); }

void _setcursortype(int cur_t)
{
    REGS r;
    r.h.ah = 0x01;
    const bool mono = pc_bios.mode == 7;
    switch (cur_t) {
    case _NOCURSOR:
        // Bit 5 of the start line hides the cursor.
        r.h.ch = 0x20;
        r.h.cl = 0x00;
        break;
    case _SOLIDCURSOR:
        r.h.ch = 0x00;
        r.h.cl = mono ? 12 : 7;
        break;
    default:
        r.h.ch = mono ? 11 : 6;
        r.h.cl = mono ? 12 : 7;
        break;
    }
    int86(0x10, &r, &r);
}

void clrscr(void)
{
    scroll_window_up(0);
    gotoxy(1, 1);
}

int putch(int c)
{
    pc_frontend_get();
    int col = pc_bios.cur_col + 1, row = pc_bios.cur_row + 1;  // absolute, 1-based
    switch (c) {
    case '\a': pc_frontend_get()->beep(); return c;
    case '\b':
        if (col > con.left) col--;
        break;
    case '\r': col = con.left; break;
    // Moves down only and keeps the column, so a new line at the left edge takes "\r\n".
    case '\n': row++; break;
    default:
        if (row >= 1 && row <= pc_rows && col >= 1 && col <= pc_cols)
            pc_vram[(row - 1) * pc_cols + col - 1] = (uint16_t)(con.attribute << 8 | (uint8_t)c);
        col++;
        break;
    }
    // The wrap comes at once, not with the next character: one written in the window's bottom
    // right corner already scrolls the window and leaves the cursor at the start of its last row.
    if (col > con.right) {
        col = con.left;
        row++;
    }
    if (row > con.bottom) {
        scroll_window_up(1);
        row = con.bottom;
    }
    bios_setcursor(col - 1, row - 1);
    return c;
}

int cputs(const char *s)
{
    int last = 0;
    // The cast keeps characters from 0x80 up positive in the value returned; an empty string
    // returns 0.
    for (; *s; s++) last = putch((unsigned char)*s);
    return last;
}

int kbhit(void)
{
    // The waiting half counts as a key, since getch will return it without asking the BIOS.
    if (con.pending_scan >= 0) return 1;
    REGS r;
    r.h.ah = 0x01;
    r.x.flags = 0;
    int86(0x16, &r, &r);
    return !(r.x.flags & FLAG_ZERO);
}

// Waits for a key. One without a character takes two calls: F1 (AL 0, AH 0x3B) gives 0 first, then
// 0x3B.
int getch(void)
{
    if (con.pending_scan >= 0) {
        int scan = con.pending_scan;
        con.pending_scan = -1;
        return scan;
    }
    REGS r;
    r.h.ah = 0x00;
    int86(0x16, &r, &r);
    if (r.h.al == 0) {
        // Every key without a character, Ctrl-Break's 0000 too, comes in
        // two halves, so the key after it is never taken for a scan code.
        con.pending_scan = r.h.ah;
        return 0;
    }
    return r.h.al;
}

int getche(void)
{
    // The two halves of an extended key are not characters: no echo.
    bool second_half = con.pending_scan >= 0;
    // getch clears pending_scan, so whether this is a second half has to be noted before the call.
    int c = getch();
    if (c != 0 && !second_half) putch(c);
    return c;
}

// Also drops a waiting scan code and takes the window from the present screen size; the screen and
// cursor are not touched.
void pc_console_reset(void) { con = console(); }

void pc_screen_size(int cols, int rows)
{
    // Sizes out of range are clamped, not refused. The window is then reset from the clamped
    // values, and a cursor beyond the new edge is pulled back to the last row or column.
    pc_cols = cols < PC_COLS ? PC_COLS : cols > PC_MAX_COLS ? PC_MAX_COLS : cols;
    pc_rows = rows < PC_ROWS ? PC_ROWS : rows > PC_MAX_ROWS ? PC_MAX_ROWS : rows;
    con.left = con.top = 1;
    con.right = pc_cols;
    con.bottom = pc_rows;
    if (pc_bios.cur_row >= pc_rows) pc_bios.cur_row = (uint8_t)(pc_rows - 1);
    if (pc_bios.cur_col >= pc_cols) pc_bios.cur_col = (uint8_t)(pc_cols - 1);
}
