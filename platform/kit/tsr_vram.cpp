// The store's cells as video memory and video memory as the store's
// cells.
#include "tsr_vram.h"

#include <cstring>

#include "cp437.h"
#include "pc.h"
#include "termcolor.h"
#include "tsr_modes.h"

namespace {

// The PC's 16 colours as a VGA shows them.
// clang-format off
const uint8_t pc_rgb[16][3] = {
    {0, 0, 0},       {0, 0, 170},     {0, 170, 0},    {0, 170, 170},
    {170, 0, 0},     {170, 0, 170},   {170, 85, 0},   {170, 170, 170},
    {85, 85, 85},    {85, 85, 255},   {85, 255, 85},  {85, 255, 255},
    {255, 85, 85},   {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};
// clang-format on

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
    int fg = vram_pc_colour(c.fg, true), bg = vram_pc_colour(c.bg, false);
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

}  // namespace

int vram_pc_colour(const tsr_color &c, bool fg)
{
    if (c.kind == COL_DEFAULT) return fg ? 7 : 0;
    if (c.kind == COL_INDEXED) {
        int i = c.r;
        if (i < 16) return term_curses_colour(i);  // the order is its own inverse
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

void vram_to_cell(uint16_t v, tsr_cell *c)
{
    std::memset(c, 0, sizeof *c);
    uint8_t attr = (uint8_t)(v >> 8);
    c->ch[0] = cp437_to_unicode((uint8_t)v);
    c->width = 1;
    int fg = attr & 15, bg = attr >> 4 & 7;
    c->fg = tsr_color{COL_INDEXED, (uint8_t)term_curses_colour(fg), 0, 0};
    c->bg = tsr_color{COL_INDEXED, (uint8_t)term_curses_colour(bg), 0, 0};
    if (attr & 0x80) c->attr = AT_BLINK;
}

int vram_from_store(tsr_store *s)
{
    // The whole screen, as the largest PC holds it: the rows ending at the
    // cursor's, never less than the usual 80 x 25 (blank beyond the store).
    pc_screen_size(s->cols, s->rows);
    int first = s->cur_row - (pc_rows - 1);
    if (first < 0) first = 0;
    for (int r = 0; r < pc_rows; r++) {
        uint16_t *to = &pc_vram[r * pc_cols];
        if (first + r >= s->rows) {
            for (int col = 0; col < pc_cols; col++) to[col] = 0x0720;
            continue;
        }
        const tsr_cell *row = store_row(s, first + r);
        for (int col = 0; col < pc_cols; col++) to[col] = col < s->cols ? vram_of(row[col]) : 0x0720;
    }
    pc_bios.mode = 3;
    pc_bios.cur_row = (uint8_t)(s->cur_row - first);
    pc_bios.cur_col = (uint8_t)(s->cur_col < pc_cols ? s->cur_col : pc_cols - 1);
    // The terminal's own cursor is the PC's normal one; a block set by the
    // program stays a block.
    bool block = s->cursor_shape == VTERM_PROP_CURSORSHAPE_BLOCK && modes_of_store(s).cursor != 0;
    pc_bios.cur_start = (uint8_t)((block ? 0 : 6) | (s->cursor_visible ? 0 : 0x20));
    pc_bios.cur_end = 7;
    return first;
}
