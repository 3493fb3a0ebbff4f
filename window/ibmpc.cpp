// Video and keyboard access through the BIOS and video memory.
#include "ibmpc.h"

#include "dos.h"

// Drives a PC's text screen and keyboard. The cursor, mode and clearing calls load registers and
// raise the video interrupt, while vpoke and vpeek reach video memory directly, paced by the
// retrace on any segment but the monochrome one. get_char polls for a key, gives idle time away
// meanwhile, and runs the help function under the shared helping flag.
uint8_t attrib = 7;
int16_t helpkey = 0;
void (*helpfunc)(void) = nullptr;
int16_t helping = 0;

namespace {

enum { VIDEO = 0x10, KEYBOARD = 0x16, DOS_IDLE = 0x28, MONO_SEG = 0xB000, CGA_STATUS = 0x3DA };

// The colour adapter shows snow when memory is touched outside a retrace:
// let the current retrace end, then wait for a fresh one.
void retrace_wait(void)
{
    while (inportb(CGA_STATUS) & 1) {}
    while (!(inportb(CGA_STATUS) & 1)) {}
}

}  // namespace

void cursor(int16_t x, int16_t y)
{
    union REGS r;
    r.h.ah = 0x02;
    r.h.bh = 0;
    r.h.dh = (uint8_t)y;
    r.h.dl = (uint8_t)x;
    int86(VIDEO, &r, &r);
}

void curr_cursor(int16_t *x, int16_t *y)
{
    union REGS r;
    r.h.ah = 0x03;
    r.h.bh = 0;
    int86(VIDEO, &r, &r);
    *x = r.h.dl;
    *y = r.h.dh;
}

void set_cursor_type(int16_t t)
{
    union REGS r;
    r.h.ah = 0x01;
    r.x.cx = (uint16_t)t;
    int86(VIDEO, &r, &r);
}

void clear_screen(void)
{
    // The fill starts at the cursor and does not move it, so the cursor must be home for the 2000
    // cells to cover the screen.
    cursor(0, 0);
    union REGS r;
    r.h.ah = 0x09;
    r.h.al = ' ';
    r.h.bh = 0;
    r.h.bl = attrib;
    r.x.cx = 80 * 25;
    int86(VIDEO, &r, &r);
}

int16_t vmode(void)
{
    union REGS r;
    r.h.ah = 0x0F;
    int86(VIDEO, &r, &r);
    return r.h.al;
}

int16_t scroll_lock(void)
{
    union REGS r;
    r.h.ah = 0x02;
    int86(KEYBOARD, &r, &r);
    return r.h.al & 0x10;
}

int16_t get_char(void)
{
    union REGS r;
    for (;;) {
        r.h.ah = 0x01;
        r.x.flags = 0;
        int86(KEYBOARD, &r, &r);
        if (r.x.flags & FLAG_ZERO) {
            // Nothing typed: let resident programs run while we wait.
            int86(DOS_IDLE, &r, &r);
            continue;
        }
        r.h.ah = 0x00;
        int86(KEYBOARD, &r, &r);
        // A key without a character is told by its scan code with bit 7 set: F1 has scan code
        // 0x3B, and 0x3B | 0x80 is 187, KEY_F1.
        int16_t c = r.h.al ? r.h.al : (int16_t)(r.h.ah | 0x80);
        // While helpfunc runs, a get_char inside it returns the help key like any other instead of
        // starting help again.
        if (c == helpkey && helpfunc && !helping) {
            helping = 1;
            helpfunc();
            helping = 0;
            continue;
        }
        return c;
    }
}

void vpoke(uint16_t vseg, uint16_t adr, uint16_t chr)
{
    if (vseg == MONO_SEG) {
        poke(vseg, adr, chr);
        return;
    }
    retrace_wait();
    pokeb(vseg, adr, (uint8_t)chr);
    retrace_wait();
    pokeb(vseg, (uint16_t)(adr + 1), (uint8_t)(chr >> 8));
}

uint16_t vpeek(uint16_t vseg, uint16_t adr)
{
    if (vseg == MONO_SEG) return peek(vseg, adr);
    retrace_wait();
    uint8_t ch = peekb(vseg, adr);
    retrace_wait();
    uint8_t at = peekb(vseg, (uint16_t)(adr + 1));
    return (uint16_t)(at << 8 | ch);
}
