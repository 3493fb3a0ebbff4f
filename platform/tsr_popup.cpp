// The pop-up: the session held, its screen copied into video memory, the
// program's popup_main on the console and keyboard, then the session's own
// screen again from its cells.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cp437.h"
#include "keydecode.h"
#include "pc.h"
#include "tsr.h"
#include "tsr_kit.h"

namespace {

// The PC's colour numbers and the terminal palette's differ in the order of
// red and blue; the map is its own inverse.
const uint8_t ansi_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The PC's 16 colours as a VGA shows them.
const uint8_t pc_rgb[16][3] = {
    {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},  {170, 0, 0},     {170, 0, 170},
    {170, 85, 0},    {170, 170, 170}, {85, 85, 85},    {85, 85, 255},  {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
};

int nearest(int r, int g, int b, int count)
{
    int best = 0;
    long best_d = -1;
    for (int i = 0; i < count; i++) {
        long dr = r - pc_rgb[i][0], dg = g - pc_rgb[i][1], db = b - pc_rgb[i][2];
        long d = dr * dr + dg * dg + db * db;
        if (best_d < 0 || d < best_d) best = i, best_d = d;
    }
    return best;
}

uint8_t char_of(const tsr_cell &c)
{
    uint32_t u = c.ch[0];
    if (u == 0 || c.width == 0) return ' ';
    if (u >= 0xFF01 && u <= 0xFF5E) u -= 0xFEE0;  // full-width forms of ASCII
    int pc = cp437_from_unicode(u);
    return pc > 0 && pc != 0x7F && (pc >= 0x20 || u >= 0x20) ? (uint8_t)pc : (uint8_t)'?';
}

uint16_t vram_of(const tsr_cell &c)
{
    int fg = popup_pc_colour(c.fg, true), bg = popup_pc_colour(c.bg, false);
    if ((c.attr & AT_BOLD) && fg < 8 && c.fg.kind != COL_RGB) fg |= 8;
    if (c.attr & AT_REVERSE) {
        int t = fg;
        fg = bg;
        bg = t;
    }
    bg &= 7;  // no bright backgrounds (bit 7 is blink): the same colour, dim
    int attr = bg << 4 | fg | (c.attr & AT_BLINK ? 0x80 : 0);
    return (uint16_t)(attr << 8 | char_of(c));
}

// What the pop-up started from: video memory as loaded and the session's
// rows it came from (held: they do not change meanwhile). Cells the pop-up
// left alone show as the session's own.
uint16_t loaded[PC_CELLS];
const tsr_cell *session_rows[ST_ROWS];
tsr_cell frame_cells[PC_CELLS];
// Video memory as the last frame showed it: rows alike need no look.
uint16_t presented[PC_CELLS];
key_decoder popup_keys;

void push_key(uint16_t key, uint8_t shift, void *) { pc_key_push(key, shift); }

bool row_alike(const uint16_t *a, const uint16_t *b, int row)
{
    return std::memcmp(a + row * PC_COLS, b + row * PC_COLS, sizeof(uint16_t) * PC_COLS) == 0;
}

void present(void)
{
    if (kit.small) return;
    const tsr_cell *rows[ST_ROWS];
    uint8_t maybe[ST_ROWS];
    for (int r = 0; r < ST_ROWS; r++) {
        maybe[r] = !row_alike(pc_vram, presented, r);
        if (row_alike(pc_vram, loaded, r)) {
            rows[r] = session_rows[r];
            continue;
        }
        const tsr_cell *own = session_rows[r];
        tsr_cell *frame = &frame_cells[r * ST_COLS];
        for (int col = 0; col < ST_COLS; col++) {
            int i = r * PC_COLS + col;
            bool same = pc_vram[i] == loaded[i];
            // A wide character stays only while both its halves do.
            if (same && own[col].width == 2) same = col + 1 < PC_COLS && pc_vram[i + 1] == loaded[i + 1];
            if (same && own[col].width == 0) same = col > 0 && pc_vram[i - 1] == loaded[i - 1];
            if (same) frame[col] = own[col];
            else popup_cell_of(pc_vram[i], &frame[col]);
        }
        rows[r] = frame;
    }
    std::memcpy(presented, pc_vram, sizeof presented);
    modes_apply(&kit.modes, modes_for_popup(), kit.view.out);
    view_frame(&kit.view, rows, pc_bios.cur_row, pc_bios.cur_col, pc_cursor_visible(), maybe);
    kit_flush();
}

int wait_input(int timeout_ms)
{
    for (;;) {
        int wait = timeout_ms;
        if (keydec_pending(&popup_keys) && (wait < 0 || wait > KEYDEC_TIMEOUT_MS)) wait = KEYDEC_TIMEOUT_MS;
        pollfd p[2] = {{kit.tty_in, POLLIN, 0}, {kit.sigfd, POLLIN, 0}};
        int n = poll(p, 2, wait);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {
            if (keydec_pending(&popup_keys)) {
                keydec_timeout(&popup_keys, push_key, nullptr);
                if (pc_key_count()) return 1;
                if (timeout_ms < 0) continue;
            }
            return 0;
        }
        if (p[1].revents) {
            kit_signals();
            if (kit_size_changed()) {
                if (!kit.small) present();
            }
        }
        if (p[0].revents) {
            uint8_t buf[4096];
            ssize_t got = read(kit.tty_in, buf, sizeof buf);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) kit_end(0);  // the terminal hung up
            keydec_feed(&popup_keys, buf, (size_t)got, push_key, nullptr);
            if (pc_key_count()) return 1;
        }
        if (timeout_ms >= 0) return pc_key_count() ? 1 : 0;
    }
}

void beep(void)
{
    kit.view.out += '\a';
    kit_flush();
}

} // namespace

const pc_frontend kit_frontend = {present, wait_input, beep};

int popup_pc_colour(const tsr_color &c, bool fg)
{
    if (c.kind == COL_DEFAULT) return fg ? 7 : 0;
    if (c.kind == COL_INDEXED) {
        int i = c.r;
        if (i < 16) return ansi_pc[i & 7] | (i & 8);
        int r, g, b;
        if (i < 232) {
            static const int level[6] = {0, 95, 135, 175, 215, 255};
            i -= 16;
            r = level[i / 36], g = level[i / 6 % 6], b = level[i % 6];
        } else {
            r = g = b = 8 + 10 * (i - 232);
        }
        return nearest(r, g, b, 16);
    }
    return nearest(c.r, c.g, c.b, 16);
}

void popup_cell_of(uint16_t v, tsr_cell *c)
{
    std::memset(c, 0, sizeof *c);
    uint8_t attr = (uint8_t)(v >> 8);
    c->ch[0] = cp437_to_unicode((uint8_t)v);
    c->width = 1;
    int fg = attr & 15, bg = attr >> 4 & 7;
    c->fg = tsr_color{COL_INDEXED, (uint8_t)(ansi_pc[fg & 7] | (fg & 8)), 0, 0};
    c->bg = tsr_color{COL_INDEXED, ansi_pc[bg], 0, 0};
    if (attr & 0x80) c->attr = AT_BLINK;
}

void popup_load_vram(tsr_store *s)
{
    // Rows unchanged since the last pop-up over this store are as they were.
    static uint16_t cache[PC_CELLS];
    static const tsr_store *cached;
    for (int r = 0; r < ST_ROWS; r++) {
        if (s == cached && !(s->dirty[r] & DIRTY_POPUP)) continue;
        const tsr_cell *row = store_row(s, r);
        for (int col = 0; col < ST_COLS; col++) cache[r * PC_COLS + col] = vram_of(row[col]);
        s->dirty[r] &= (uint8_t)~DIRTY_POPUP;
    }
    cached = s;
    std::memcpy(pc_vram, cache, sizeof cache);
    pc_bios.mode = 3;
    pc_bios.cur_row = (uint8_t)s->cur_row;
    pc_bios.cur_col = (uint8_t)s->cur_col;
    // The terminal's own cursor is the PC's normal one; a block set by the
    // program stays a block.
    bool block = s->cursor_shape == VTERM_PROP_CURSORSHAPE_BLOCK && modes_of_store(s).cursor != 0;
    pc_bios.cur_start = (uint8_t)((block ? 0 : 6) | (s->cursor_visible ? 0 : 0x20));
    pc_bios.cur_end = 7;
}

void popup_run(const std::string &typed)
{
    static bool busy;  // one pop-up at a time
    if (busy) return;
    busy = true;
    tsr_store *s = &kit.store;
    popup_load_vram(s);
    std::memcpy(loaded, pc_vram, sizeof loaded);
    // The terminal shows the session's rows as they are now.
    std::memcpy(presented, pc_vram, sizeof presented);
    for (int r = 0; r < ST_ROWS; r++) session_rows[r] = store_row(s, r);
    pc_key_clear();
    keydec_init(&popup_keys);
    if (!typed.empty()) keydec_feed(&popup_keys, (const uint8_t *)typed.data(), typed.size(), push_key, nullptr);
    pc_frontend_set(&kit_frontend);
    popup_main();
    pc_key_clear();
    busy = false;
}
