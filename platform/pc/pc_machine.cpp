// The PC itself: video memory, the video and keyboard BIOS, I/O ports.
#include "pc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos.h"

// An emulated text screen and keyboard are served to a program through int86, port reads and
// peek/poke. BIOS calls and pokes share the pc_vram cells, each holding the attribute in its high
// byte and the character in its low byte. Keys enter a queue through pc_key_push and leave it in
// order through int16, which calls the front end to present the screen and wait when the queue is
// empty. A front end must be set before the first video call or such a wait, or pc_frontend_get
// aborts.
uint16_t pc_vram[PC_MAX_CELLS];
int pc_cols = PC_COLS, pc_rows = PC_ROWS;
struct pc_bios_state pc_bios = {3, 0, 0, 6, 7, 0};

namespace {

const pc_frontend *frontend;

struct queued_key {
    uint16_t key;
    uint8_t shift;
};
enum { KEYQ_SIZE = 256 };
queued_key keyq[KEYQ_SIZE];
// A ring: the oldest key is at keyq_head and the next goes keyq_len slots further, modulo the
// size. With head 250 and 10 keys queued, the next lands in slot 4.
int keyq_head, keyq_len;

unsigned long port_reads[0x10000];
uint8_t retrace_status;

void blank_screen(uint8_t attr)
{
    for (int i = 0; i < pc_cols * pc_rows; i++) pc_vram[i] = (uint16_t)(attr << 8 | ' ');
}

// Scroll the rectangle by lines (positive: up); 0 lines blanks it.
void scroll_rect(int top, int left, int bottom, int right, int lines, int up, uint8_t attr)
{
    if (right >= pc_cols) right = pc_cols - 1;
    if (bottom >= pc_rows) bottom = pc_rows - 1;
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    // With lines equal to the height every source row falls outside the rectangle, so the copy
    // loop blanks it all.
    if (lines <= 0 || lines >= height) lines = height;
    const uint16_t blank = (uint16_t)(attr << 8 | ' ');
    for (int i = 0; i < height; i++) {
        // Rows are filled starting from the edge the text moves towards, so each source row is
        // read before it is overwritten. Up by 2 on rows 5 to 9: row 5 takes 7, 6 takes 8, 7 takes
        // 9, and 8 and 9 become blank.
        int row = up ? top + i : bottom - i;
        int src = up ? row + lines : row - lines;
        bool from_inside = up ? src <= bottom : src >= top;
        for (int c = left; c <= right; c++)
            pc_vram[row * pc_cols + c] = from_inside ? pc_vram[src * pc_cols + c] : blank;
    }
}

void set_mode(uint8_t mode)
{
    pc_bios.mode = mode;
    blank_screen(0x07);
    pc_bios.cur_row = pc_bios.cur_col = 0;
    pc_bios.cur_start = mode == 7 ? 11 : 6;
    pc_bios.cur_end = mode == 7 ? 12 : 7;
}

void int10(REGS *r)
{
    switch (r->h.ah) {
    // The top bit is dropped, so 0x83 sets mode 3 and blanks the screen as well.
    case 0x00: set_mode(r->h.al & 0x7F); break;
    case 0x01:
        pc_bios.cur_start = r->h.ch;
        pc_bios.cur_end = r->h.cl;
        break;
    case 0x02:
        pc_bios.cur_row = r->h.dh;
        pc_bios.cur_col = r->h.dl;
        break;
    case 0x03:
        r->h.dh = pc_bios.cur_row;
        r->h.dl = pc_bios.cur_col;
        r->h.ch = pc_bios.cur_start;
        r->h.cl = pc_bios.cur_end;
        break;
    case 0x06:
    case 0x07: scroll_rect(r->h.ch, r->h.cl, r->h.dh, r->h.dl, r->h.al, r->h.ah == 0x06, r->h.bh); break;
    case 0x08: {
        int at = pc_bios.cur_row * pc_cols + pc_bios.cur_col;
        r->x.ax = at < pc_cols * pc_rows ? pc_vram[at] : 0;
        break;
    }
    case 0x09: {
        // Writes run on through the rows as in video memory, never past its end.
        if (pc_bios.cur_row >= pc_rows || pc_bios.cur_col >= pc_cols) break;
        int at = pc_bios.cur_row * pc_cols + pc_bios.cur_col;
        // CX is the repeat count, and 0 writes nothing. The cursor stays where it was.
        for (unsigned n = r->x.cx; n > 0 && at < pc_cols * pc_rows; n--, at++)
            pc_vram[at] = (uint16_t)(r->h.bl << 8 | r->h.al);
        break;
    }
    case 0x0F:
        r->h.al = pc_bios.mode;
        r->h.ah = (uint8_t)pc_cols;
        r->h.bh = 0;
        break;
    default: break;
    }
}

void int16(REGS *r)
{
    switch (r->h.ah) {
    case 0x00:
    case 0x10:
        pc_wait_key();
        // pc_wait_key returns only with a key queued, so the head slot is valid here.
        pc_bios.shift = keyq[keyq_head].shift;
        r->x.ax = keyq[keyq_head].key;
        keyq_head = (keyq_head + 1) % KEYQ_SIZE;
        keyq_len--;
        break;
    case 0x01:
    case 0x11:
        // The front end gets a chance to deliver a key only when none is queued. A key found is
        // reported but stays queued for the next read.
        if (keyq_len == 0) pc_poll_idle();
        if (keyq_len == 0) {
            r->x.flags |= FLAG_ZERO;
        } else {
            r->x.flags &= (uint16_t)~FLAG_ZERO;
            r->x.ax = keyq[keyq_head].key;
            pc_bios.shift = keyq[keyq_head].shift;
        }
        break;
    case 0x02:
    case 0x12: r->h.al = pc_bios.shift; break;
    case 0x05:  // store a keystroke (CH scan code, CL character): AL 0, or 1 when the queue is full
        r->h.al = pc_key_push((uint16_t)(r->h.ch << 8 | r->h.cl), 0) == 0 ? 0 : 1;
        break;
    default: break;
    }
}

// The screen a program finds at start: blank, light grey on black.
struct power_on {
    power_on() { blank_screen(0x07); }
} power_on_state;

uint16_t *vram_cell(uint16_t seg, uint16_t off)
{
    // The limit is in bytes, two for each cell: 80 by 25 allows offsets 0 to 3999. Both segments
    // reach the same cells.
    if ((seg != 0xB800 && seg != 0xB000) || off >= pc_cols * pc_rows * 2) return nullptr;
    return &pc_vram[off / 2];
}

}  // namespace

int pc_cursor_visible(void)
{
    // Bit 5 of the start line hides the cursor, and so does a position off the screen.
    return !(pc_bios.cur_start & 0x20) && pc_bios.cur_row < pc_rows && pc_bios.cur_col < pc_cols;
}

int pc_key_push(uint16_t key, uint8_t shift)
{
    if (keyq_len == KEYQ_SIZE) return -1;
    keyq[(keyq_head + keyq_len) % KEYQ_SIZE] = {key, shift};
    keyq_len++;
    return 0;
}

int pc_key_count(void) { return keyq_len; }

void pc_key_clear(void) { keyq_head = keyq_len = 0; }

unsigned long pc_port_reads(uint16_t port) { return port_reads[port]; }

void pc_port_reset(void) { std::memset(port_reads, 0, sizeof port_reads); }

const pc_frontend *pc_frontend_get(void)
{
    static const pc_frontend *started;
    if (!frontend) {
        std::fprintf(stderr, "pc: the program uses the screen or keyboard but chose no front end\n");
        std::abort();
    }
    // A front end is started at first use, not when set, and again if another one was used in
    // between.
    if (frontend != started) {
        started = frontend;
        if (frontend->start) frontend->start();
    }
    return frontend;
}

void pc_frontend_set(const pc_frontend *fe) { frontend = fe; }

void pc_present(void) { pc_frontend_get()->present(); }

void pc_wait_key(void)
{
    if (keyq_len) return;
    const pc_frontend *fe = pc_frontend_get();
    // The screen is shown before blocking, so the user sees what the program is asking.
    fe->present();
    while (keyq_len == 0) fe->wait_input(-1);
}

void pc_poll_idle(void)
{
    const pc_frontend *fe = pc_frontend_get();
    fe->present();
    // The short wait keeps a program that polls in a loop from spinning.
    fe->wait_input(10);
}

int int86(int intno, REGS *in, REGS *out)
{
    // Working on a copy lets in and out be the same structure, and registers no service touches
    // pass through unchanged.
    REGS r = *in;
    switch (intno) {
    case 0x10:
        pc_frontend_get();
        int10(&r);
        break;
    case 0x14: pc_int14(in, &r); break;
    case 0x16: int16(&r); break;
    case 0x28: pc_wait_key(); break;
    default: break;
    }
    *out = r;
    return r.x.ax;
}

uint8_t inportb(uint16_t port)
{
    port_reads[port]++;
    if (port == 0x3DA) {
        // Bit 0 toggles on every read, so retrace waits end at once.
        retrace_status ^= 0x01;
        return retrace_status;
    }
    return 0xFF;
}

void outportb(uint16_t, uint8_t) {}

uint8_t peekb(uint16_t seg, uint16_t off)
{
    uint16_t *cell = vram_cell(seg, off);
    if (!cell) return 0;
    return off & 1 ? (uint8_t)(*cell >> 8) : (uint8_t)*cell;
}

void pokeb(uint16_t seg, uint16_t off, uint8_t value)
{
    uint16_t *cell = vram_cell(seg, off);
    if (!cell) return;
    // An odd offset is the attribute, an even one the character; the other half of the cell is
    // kept.
    if (off & 1) *cell = (uint16_t)((*cell & 0x00FF) | value << 8);
    else *cell = (uint16_t)((*cell & 0xFF00) | value);
}

// Low byte first; at an odd offset the word spans two cells.
uint16_t peek(uint16_t seg, uint16_t off) { return (uint16_t)(peekb(seg, off) | peekb(seg, (uint16_t)(off + 1)) << 8); }

void poke(uint16_t seg, uint16_t off, uint16_t value)
{
    pokeb(seg, off, (uint8_t)value);
    pokeb(seg, (uint16_t)(off + 1), (uint8_t)(value >> 8));
}
