// Drawing straight onto the text screen through the video BIOS.
#include <cstring>

#include "conio.h"
#include "dos.h"
#include "screen.h"

namespace {

// Row and column count from 0 here, on display page 0.
void bios_cursor(int row, int col)
{
    union REGS r;
    r.h.ah = 0x02;
    r.h.bh = 0;
    r.h.dh = (unsigned char)row;
    r.h.dl = (unsigned char)col;
    int86(0x10, &r, &r);
}

void put_at(int row, int col, int charc, int attrib, int repeat)
{
    // The BIOS write that follows starts at the cursor and does not advance it, so the cursor has
    // to be placed first.
    bios_cursor(row, col);
    wrchatt(charc, attrib, repeat);
}

// Coordinates count from 1, as gettext wants, so browse_bar passes thisline + 1. A reversed range
// or one over 81 cells changes nothing.
int set_row_attr(int row, int scol, int endcol, int attr)
{
    unsigned char cells[81 * 2];
    if (endcol < scol || endcol - scol + 1 > 81) return 0;
    if (!gettext(scol, row, endcol, row, cells)) return 0;
    // Each cell is a character byte, then its attribute. The cell at endcol goes back unchanged:
    // 12 to 70 recolours 12 to 69.
    for (int i = 0; i < endcol - scol; i++) cells[i * 2 + 1] = (unsigned char)attr;
    puttext(scol, row, endcol, row, cells);
    return 0;
}

}  // namespace

void wrchatt(int charc, int attrib, int repeat)
{
    union REGS r;
    r.h.ah = 0x09;
    r.h.al = (unsigned char)charc;
    r.h.bh = 0;
    r.h.bl = (unsigned char)attrib;
    r.x.cx = (unsigned short)repeat;
    int86(0x10, &r, &r);
}

void catsay(int row, int col, const char *string, int color)
{
    for (; *string; string++, col++) put_at(row, col, (unsigned char)*string, color, 1);
    // Leaves the cursor on the first character, not after the text.
    bios_cursor(row, col);
}

void doublebox(int R1, int C1, int R2, int C2, int color)
{
    put_at(R1, C1, 0xC9, color, 1);
    put_at(R1, C2, 0xBB, color, 1);
    put_at(R2, C2, 0xBC, color, 1);
    put_at(R2, C1, 0xC8, color, 1);
    // Columns 10 and 70 need 59 cells between the corners; adjacent columns need none.
    if (C2 - C1 - 1 > 0) {
        put_at(R1, C1 + 1, 0xCD, color, C2 - C1 - 1);
        put_at(R2, C1 + 1, 0xCD, color, C2 - C1 - 1);
    }
    for (int row = R1 + 1; row < R2; row++) {
        put_at(row, C1, 0xBA, color, 1);
        put_at(row, C2, 0xBA, color, 1);
    }
}

void clear(int R1, int C1, int R2, int C2, int attrib)
{
    union REGS r;
    r.h.ah = 0x06;
    // A line count of 0 blanks the whole window instead of scrolling it.
    r.h.al = 0;
    r.h.bh = (unsigned char)attrib;
    r.h.ch = (unsigned char)R1;
    r.h.cl = (unsigned char)C1;
    r.h.dh = (unsigned char)R2;
    r.h.dl = (unsigned char)C2;
    int86(0x10, &r, &r);
}

int hilite(int row, int scol, int endcol) { return set_row_attr(row, scol, endcol, ATTR_BAR); }

int unhilite(int row, int scol, int endcol) { return set_row_attr(row, scol, endcol, ATTR_BOX); }
