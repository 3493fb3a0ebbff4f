// The session's cells for the frame writer, in the kit's fixed sequences.
#include "tsr_view.h"

#include <cstdio>
#include <cstring>

#include "cp437.h"

namespace {

// A cell the terminal may show anything in: never equal to a real one;
// and the blank of a screen. Constants: nothing runs to make them.
const tsr_cell unknown = {{}, {}, {}, 0, -1, 0};
const tsr_cell blank = {{}, {}, {}, 0, 1, 0};

// The frame writer handles cells as untyped pointers and steps over them by the size given in
// session_cells, so every pointer that reaches these callbacks must point at a tsr_cell.
const tsr_cell &cell(const void *c) { return *static_cast<const tsr_cell *>(c); }

// Colours are compared byte for byte, components their kind does not use included: two default
// colours with different leftover r, g, b count as different pens.
bool same_pen(const tsr_cell &a, const tsr_cell &b)
{
    return std::memcmp(&a.fg, &b.fg, sizeof a.fg) == 0 && std::memcmp(&a.bg, &b.bg, sizeof a.bg) == 0 &&
        a.attr == b.attr;
}

// Each piece starts with ';', so s must already hold a parameter; view_sgr's leading 0 is that
// one. A default colour adds nothing, since the 0 has already reset it.
void color_sgr(std::string &s, const tsr_color &c, bool fg)
{
    char buf[24];
    if (c.kind == COL_INDEXED) {
        // Foreground 1 gives 31; foreground 9 gives 90 + 9 - 8 = 91, background 9 gives 101.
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

int cell_width(const void *c) { return cell(c).width; }
// A cell holding a real space character does not count, only one with no character at all.
bool cell_erasable(const void *c) { return cell(c).ch[0] == 0 && cell(c).width == 1; }
bool cell_plain_bg(const void *c) { return cell(c).bg.kind == COL_DEFAULT; }
bool cell_same_pen(const void *a, const void *b) { return same_pen(cell(a), cell(b)); }

void cell_glyph(const void *c, std::string &out)
{
    const tsr_cell &d = cell(c);
    // An empty cell still has to cover its column, so it is drawn as a space.
    if (d.ch[0] == 0) out += ' ';
    // A full ch array has no terminating 0, hence the bound as well.
    for (int i = 0; i < ST_CHARS && d.ch[i]; i++) utf8_put(out, d.ch[i]);
}

// Every pen is set whole: the terminal's may be anything a program left.
void cell_pen(const void *, const void *to, std::string &out) { out += view_sgr(cell(to)); }
bool cell_standout(const void *) { return false; }

const frame_ops session_cells = {sizeof(tsr_cell), &unknown,      &blank,     cell_width, cell_erasable,
                                 cell_plain_bg,    cell_same_pen, cell_glyph, cell_pen,   cell_standout};

// Positions come in counted from 0 and go out from 1; counts go out unchanged. FT_CUP with 4, 9
// gives "\x1b[5;10H", and with 4, 0 just "\x1b[5H", as a missing column means the first.
std::string session_param(int cap, int a, int b)
{
    char buf[32];
    switch (cap) {
    case FT_CUP:
        if (b == 0) std::snprintf(buf, sizeof buf, "\x1b[%dH", a + 1);
        else std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", a + 1, b + 1);
        break;
    case FT_HPA: std::snprintf(buf, sizeof buf, "\x1b[%dG", a + 1); break;
    case FT_VPA: std::snprintf(buf, sizeof buf, "\x1b[%dd", a + 1); break;
    case FT_CUF: std::snprintf(buf, sizeof buf, "\x1b[%dC", a); break;
    case FT_CUB: std::snprintf(buf, sizeof buf, "\x1b[%dD", a); break;
    case FT_ECH: std::snprintf(buf, sizeof buf, "\x1b[%dX", a); break;
    default: return "";
    }
    return buf;
}

// Absolute moves up and down: the program's scroll region would stop a
// relative one, and the kit never sets a region of its own.
const frame_terminal &session_terminal(void)
{
    static frame_terminal t;
    static bool made;
    if (made) return t;
    // Keep this list in step with session_param: a capability marked here without a case there
    // would yield an empty string.
    for (int cap : {FT_CUP, FT_HPA, FT_VPA, FT_CUF, FT_CUB, FT_ECH}) t.has[cap] = true;
    t.param = session_param;
    t.cuf1 = "\x1b[C";
    t.cub1 = "\b";
    t.cr = "\r";
    t.el = "\x1b[K";
    // Home comes first because 2J erases without moving the cursor.
    t.clear = "\x1b[H\x1b[2J";
    t.sgr0 = "\x1b[0m";
    t.civis = "\x1b[?25l";
    t.cnorm = "\x1b[?25h";
    t.am = t.xenl = t.msgr = true;
    t.erase_in_pen = true;
    t.hide_while_drawing = true;
    made = true;
    return t;
}

const void *const *rows_of(const tsr_cell *const *rows) { return reinterpret_cast<const void *const *>(rows); }

}  // namespace

std::string view_sgr(const tsr_cell &c)
{
    // The leading 0 clears whatever was set before, so attributes that are off need no code. Bold,
    // underline style 3 and foreground 12 give "\x1b[0;1;4:3;94m".
    std::string s = "\x1b[0";
    if (c.attr & AT_BOLD) s += ";1";
    if (c.attr & AT_FAINT) s += ";2";
    if (c.attr & AT_ITALIC) s += ";3";
    switch ((c.attr & AT_UNDER) >> AT_UNDER_SHIFT) {
    case 1: s += ";4"; break;
    case 2: s += ";21"; break;
    case 3: s += ";4:3"; break;
    default: break;
    }
    if (c.attr & AT_BLINK) s += ";5";
    if (c.attr & AT_REVERSE) s += ";7";
    if (c.attr & AT_CONCEAL) s += ";8";
    if (c.attr & AT_STRIKE) s += ";9";
    // Font 2 gives ";12"; font 0 needs nothing after the reset.
    if (c.attr & AT_FONT) s += ";" + std::to_string(10 + ((c.attr & AT_FONT) >> AT_FONT_SHIFT));
    if (c.attr & AT_OVERLINE) s += ";53";
    color_sgr(s, c.fg, true);
    color_sgr(s, c.bg, false);
    s += 'm';
    return s;
}

void view_init(tsr_view *v, int rows, int cols)
{
    fw_init(v, &session_cells, &session_terminal(), rows, cols, rows, cols);
}

void view_invalidate(tsr_view *v)
{
    v->valid = false;
    // view_frame passes only 0 or 1 as the shape, so -1 matches neither and the remembered cursor
    // state cannot pass for the wanted one.
    v->shape = -1;
}

void view_resize(tsr_view *v, int rows, int cols)
{
    fw_resize(v, rows, cols, rows, cols);
    v->shape = -1;
}

void view_assume(tsr_view *v, const tsr_cell *const *rows, int cur_row, int cur_col, bool cursor_visible,
                 const tsr_cell &pen)
{
    fw_assume(v, rows_of(rows), cur_row, cur_col, cursor_visible ? 1 : 0, &pen);
}

void view_pen(tsr_view *v, const tsr_cell &c) { fw_pen(v, &c); }

void view_frame(tsr_view *v, const tsr_cell *const *rows, int cur_row, int cur_col, bool cursor_visible,
                const uint8_t *maybe)
{
    fw_draw(v, rows_of(rows), v->rows, cur_row, cur_col, cursor_visible ? 1 : 0, maybe);
}
