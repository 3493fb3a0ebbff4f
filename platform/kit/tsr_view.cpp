// Drawing frames on the real terminal with minimal updates.
#include "tsr_view.h"

#include <cstdio>
#include <cstring>

#include "cp437.h"

namespace {

// A cell the terminal may show anything in: never equal to a real one.
tsr_cell unknown_cell()
{
    tsr_cell c;
    std::memset(&c, 0, sizeof c);
    c.width = -1;
    return c;
}

tsr_cell default_blank()
{
    tsr_cell c;
    std::memset(&c, 0, sizeof c);
    c.width = 1;
    return c;
}

bool same_pen(const tsr_cell &a, const tsr_cell &b)
{
    return std::memcmp(&a.fg, &b.fg, sizeof a.fg) == 0 && std::memcmp(&a.bg, &b.bg, sizeof a.bg) == 0 &&
           a.attr == b.attr;
}

void color_sgr(std::string &s, const tsr_color &c, bool fg)
{
    char buf[24];
    if (c.kind == COL_INDEXED) {
        if (c.r < 8) std::snprintf(buf, sizeof buf, ";%d", (fg ? 30 : 40) + c.r);
        else if (c.r < 16) std::snprintf(buf, sizeof buf, ";%d", (fg ? 90 : 100) + c.r - 8);
        else std::snprintf(buf, sizeof buf, ";%d;5;%d", fg ? 38 : 48, c.r);
    } else if (c.kind == COL_RGB) {
        std::snprintf(buf, sizeof buf, ";%d;2;%d;%d;%d", fg ? 38 : 48, c.r, c.g, c.b);
    } else {
        return;
    }
    s += buf;
}

void move_to(tsr_view *v, int row, int col)
{
    if (v->cur_row == row && v->cur_col == col) return;
    char buf[32];
    if (v->cur_row == row && col > v->cur_col && col - v->cur_col == 1) {
        std::snprintf(buf, sizeof buf, "\x1b[C");
    } else if (col == 0) {
        std::snprintf(buf, sizeof buf, "\x1b[%dH", row + 1);
    } else {
        std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
    }
    v->out += buf;
    v->cur_row = row;
    v->cur_col = col;
}

void set_pen(tsr_view *v, const tsr_cell &c)
{
    if (v->pen_known && same_pen(v->pen, c)) return;
    v->out += view_sgr(c);
    v->pen = c;
    v->pen_known = true;
}

void advance(tsr_view *v, int n)
{
    v->cur_col += n;
    if (v->cur_col >= v->cols) v->cur_row = v->cur_col = -1;  // at the margin: place it again
}

// Write the character of want at (row, col), keeping shown true to what
// the terminal does to wide characters it cuts.
void put_cell(tsr_view *v, int row, int col, const tsr_cell *want)
{
    tsr_cell *shown = &v->shown[(size_t)row * (size_t)v->cols];
    const tsr_cell &d = want[col];
    move_to(v, row, col);
    set_pen(v, d);
    if (d.ch[0] == 0) {
        v->out += ' ';
    } else {
        for (int i = 0; i < ST_CHARS && d.ch[i]; i++) utf8_put(v->out, d.ch[i]);
    }
    if (shown[col].width == 2 && d.width == 1 && col + 1 < v->cols) shown[col + 1] = unknown_cell();
    if (d.width == 2) {
        if (shown[col + 1].width == 2 && col + 2 < v->cols) shown[col + 2] = unknown_cell();
        shown[col + 1] = want[col + 1];
    }
    shown[col] = d;
    advance(v, d.width);
}

bool erased_like(const tsr_cell &c, const tsr_cell &first)
{
    return c.ch[0] == 0 && c.width == 1 && same_pen(c, first);
}

void draw_row(tsr_view *v, int row, const tsr_cell *want)
{
    tsr_cell *shown = &v->shown[(size_t)row * (size_t)v->cols];
    const int cols = v->cols;
    for (int col = 0; col < cols; col++) {
        const tsr_cell &d = want[col];
        if (d.width == 0) continue;  // drawn with its character
        bool same = cell_equal(d, shown[col]) && (d.width != 2 || cell_equal(want[col + 1], shown[col + 1]));
        if (same) continue;
        if (shown[col].width == 0 && col > 0) {
            // Cutting the wide character on the left blanks it: draw it again.
            put_cell(v, row, col - 1, want);
        }
        // A run of blanks goes out as one erase.
        int run = 0;
        if (erased_like(d, d))
            while (col + run < cols && erased_like(want[col + run], d)) run++;
        if (run >= 4) {
            move_to(v, row, col);
            set_pen(v, d);
            char buf[32];
            if (col + run == cols && d.bg.kind == COL_DEFAULT) std::snprintf(buf, sizeof buf, "\x1b[K");
            else std::snprintf(buf, sizeof buf, "\x1b[%dX", run);
            v->out += buf;
            if (col + run < cols && shown[col + run].width == 0) shown[col + run] = unknown_cell();
            for (int i = 0; i < run; i++) shown[col + i] = want[col + i];
            col += run - 1;
            continue;
        }
        put_cell(v, row, col, want);
        if (d.width == 2) col++;
    }
}

} // namespace

std::string view_sgr(const tsr_cell &c)
{
    std::string s = "\x1b[0";
    if (c.attr & AT_BOLD) s += ";1";
    if (c.attr & AT_ITALIC) s += ";3";
    switch ((c.attr & AT_UNDER) >> AT_UNDER_SHIFT) {
    case 1: s += ";4"; break;
    case 2: s += ";21"; break;
    case 3: s += ";4:3"; break;
    default: break;
    }
    if (c.attr & AT_BLINK) s += ";5";
    if (c.attr & AT_REVERSE) s += ";7";
    if (c.attr & AT_STRIKE) s += ";9";
    if (c.attr & AT_FONT) s += ";" + std::to_string(10 + ((c.attr & AT_FONT) >> AT_FONT_SHIFT));
    color_sgr(s, c.fg, true);
    color_sgr(s, c.bg, false);
    s += 'm';
    return s;
}

void view_init(tsr_view *v, int rows, int cols)
{
    const tsr_cell u = unknown_cell();
    v->rows = rows;
    v->cols = cols;
    v->shown.assign((size_t)rows * (size_t)cols, u);
    v->valid = false;
    v->cur_row = v->cur_col = -1;
    v->pen = u;
    v->pen_known = false;
    v->cursor_visible = -1;
    v->out.clear();
}

void view_invalidate(tsr_view *v) { v->valid = false; }

void view_resize(tsr_view *v, int rows, int cols)
{
    std::string out;
    out.swap(v->out);
    view_init(v, rows, cols);
    out.swap(v->out);
}

void view_assume(tsr_view *v, const tsr_cell *const *rows, int cur_row, int cur_col, bool cursor_visible,
                 const tsr_cell &pen)
{
    for (int r = 0; r < v->rows; r++)
        std::memcpy(&v->shown[(size_t)r * (size_t)v->cols], rows[r], sizeof(tsr_cell) * (size_t)v->cols);
    v->valid = true;
    v->cur_row = cur_row;
    v->cur_col = cur_col;
    v->pen = pen;
    v->pen_known = true;
    v->cursor_visible = cursor_visible ? 1 : 0;
}

void view_pen(tsr_view *v, const tsr_cell &c) { set_pen(v, c); }

void view_frame(tsr_view *v, const tsr_cell *const *rows, int cur_row, int cur_col, bool cursor_visible,
                const uint8_t *maybe)
{
    if (!v->valid) {
        maybe = nullptr;
        v->out += "\x1b[0m\x1b[H\x1b[2J";
        const tsr_cell b = default_blank();
        for (auto &c : v->shown) c = b;
        v->pen = b;
        v->pen_known = true;
        v->cur_row = v->cur_col = 0;
        v->cursor_visible = -1;
        v->valid = true;
    }
    bool hide = v->cursor_visible != 0;
    for (int r = 0; r < v->rows; r++) {
        if (maybe && !maybe[r]) continue;
        if (std::memcmp(rows[r], &v->shown[(size_t)r * (size_t)v->cols], sizeof(tsr_cell) * (size_t)v->cols) == 0)
            continue;
        if (hide) {
            // No cursor flickering across the screen while the frame is drawn.
            v->out += "\x1b[?25l";
            v->cursor_visible = 0;
            hide = false;
        }
        draw_row(v, r, rows[r]);
    }
    if (cur_row >= 0 && cur_row < v->rows && cur_col >= 0 && cur_col < v->cols) move_to(v, cur_row, cur_col);
    int vis = cursor_visible ? 1 : 0;
    if (v->cursor_visible != vis) {
        v->out += vis ? "\x1b[?25h" : "\x1b[?25l";
        v->cursor_visible = vis;
    }
}
