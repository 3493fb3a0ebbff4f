// Frames for the terminal front end, written with terminfo's strings.
#include "termframe.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include <curses.h>
#include <term.h>

#include "cp437.h"
#include "pc.h"

namespace {

const uint32_t UNKNOWN = 0x10000;  // never equal to a PC cell

// The terminal's strings, raw for tiparm, expanded (padding done) for the rest.
struct caps {
    const char *cup, *hpa, *vpa, *cuf, *cub, *cuu, *cud, *csr, *indn, *rin, *ech, *ich, *setaf, *setab, *setf, *setb;
    std::string cuf1, cub1, cuu1, cud1, cr, el, clear, ind, ri, sgr0, bold, blink, rev, civis, cnorm, cvvis, rmam,
        smam, ich1, smir, rmir;
    bool bce, am, xenl, msgr;
} cap;

struct pen_style {
    int fg, bg;  // curses colours; -1 without colours
    bool bold, blink, rev;
};
pen_style style[256];
uint8_t canon_attr[256];  // the first attribute that looks the same
std::string glyph[256];   // UTF-8

std::string *sink;
int put_byte(int c)
{
    sink->push_back((char)c);
    return c;
}

std::string expand(const char *s)
{
    std::string r;
    if (!s) return r;
    sink = &r;
    tputs(s, 1, put_byte);
    return r;
}

const char *raw_cap(const char *name)
{
    char *s = tigetstr(name);
    return s && s != (char *)-1 && *s ? s : nullptr;
}

std::string param(const char *s, int a) { return s ? expand(tiparm(s, a)) : std::string(); }
std::string param2(const char *s, int a, int b) { return s ? expand(tiparm(s, a, b)) : std::string(); }

bool same_style(const pen_style &a, const pen_style &b)
{
    return a.fg == b.fg && a.bg == b.bg && a.bold == b.bold && a.blink == b.blink && a.rev == b.rev;
}

void load_styles(enum term_palette p)
{
    for (int a = 0; a < 256; a++) {
        term_style s = term_style_of((uint8_t)a, p);
        pen_style &st = style[a];
        st.fg = p == TP_MONO ? -1 : term_pair_fg(s.pair, p);
        st.bg = p == TP_MONO ? -1 : term_pair_bg(s.pair, p);
        st.bold = s.bold;
        st.blink = s.blink;
        st.rev = s.reverse;
        canon_attr[a] = (uint8_t)a;
        for (int b = 0; b < a; b++)
            if (same_style(style[b], st)) {
                canon_attr[a] = (uint8_t)b;
                break;
            }
    }
}

uint32_t canon(uint16_t cell)
{
    uint8_t ch = (uint8_t)cell;
    return (uint32_t)(ch ? ch : ' ') | (uint32_t)canon_attr[cell >> 8] << 8;
}

int attr_of(uint32_t c) { return (int)(c >> 8 & 0xFF); }

// A blank that an erase in its pen draws as it looks: the erase keeps
// only the colours (bold does not show on a blank; a blinking one is
// written, so that the cell is the same however it came), and only where
// the terminal erases in the pen's background.
bool erasable(uint32_t c, enum term_palette p)
{
    if (glyph[c & 0xFF] != " ") return false;
    const pen_style &s = style[attr_of(c)];
    return !s.blink && !s.rev && (p == TP_MONO || cap.bce);
}

std::string colour(const char *af, const char *f, int c)
{
    if (af) return param(af, c);
    return param(f, term_curses_colour(c));  // setf counts in the PC's order
}

void set_pen(term_frame *f, int attr)
{
    attr = canon_attr[attr];
    if (f->pen == attr) return;
    const pen_style &to = style[attr];
    pen_style from = f->pen < 0 ? pen_style{-2, -2, false, false, false} : style[f->pen];
    if (f->pen < 0 || (from.bold && !to.bold) || (from.blink && !to.blink) || (from.rev && !to.rev)) {
        // Only sgr0 turns an attribute off; it may take the colours with it.
        f->out += cap.sgr0;
        from = pen_style{-2, -2, false, false, false};
    }
    if (to.bold && !from.bold) f->out += cap.bold;
    if (to.blink && !from.blink) f->out += cap.blink;
    if (to.rev && !from.rev) f->out += cap.rev;
    if (to.fg >= 0 && to.fg != from.fg) f->out += colour(cap.setaf, cap.setf, to.fg);
    if (to.bg >= 0 && to.bg != from.bg) f->out += colour(cap.setab, cap.setb, to.bg);
    f->pen = attr;
}

uint32_t &shown_at(term_frame *f, int row, int col) { return f->shown[(size_t)row * PC_COLS + (size_t)col]; }

void keep(std::string &best, bool &have, const std::string &cand)
{
    if (!have || cand.size() < best.size()) best = cand;
    have = true;
}

std::string repeat(const std::string &s, int n)
{
    std::string r;
    for (int i = 0; i < n; i++) r += s;
    return r;
}

// From column from to column to on the cursor's row; from -1 is not known.
bool horizontal(term_frame *f, int row, int from, int to, std::string *best)
{
    bool have = false;
    if (from == to) {
        best->clear();
        return true;
    }
    if (cap.hpa) keep(*best, have, param(cap.hpa, to));
    if (!cap.cr.empty()) {
        if (to == 0) keep(*best, have, cap.cr);
        else if (from != 0) {
            std::string right;
            if (horizontal(f, row, 0, to, &right)) keep(*best, have, cap.cr + right);
        }
    }
    if (from < 0) return have;
    int n = to > from ? to - from : from - to;
    if (to > from) {
        if (cap.cuf) keep(*best, have, param(cap.cuf, n));
        if (!cap.cuf1.empty() && n <= 4) keep(*best, have, repeat(cap.cuf1, n));
        // Drawing the cells between again, where they are in the pen already.
        std::string same;
        bool ok = n <= 8;
        for (int c = from; ok && c < to; c++) {
            uint32_t s = shown_at(f, row, c);
            ok = s != UNKNOWN && attr_of(s) == f->pen;
            if (ok) same += glyph[s & 0xFF];
        }
        if (ok) keep(*best, have, same);
    } else {
        if (cap.cub) keep(*best, have, param(cap.cub, n));
        if (!cap.cub1.empty() && n <= 4) keep(*best, have, repeat(cap.cub1, n));
    }
    return have;
}

void move_to(term_frame *f, int row, int col)
{
    if (f->cur_row == row && f->cur_col == col) return;
    // Some terminals move wrongly in reverse, bold or blink.
    if (!cap.msgr && f->pen >= 0 && (style[f->pen].bold || style[f->pen].blink || style[f->pen].rev)) {
        f->out += cap.sgr0;
        f->pen = -1;
    }
    std::string best, h;
    bool have = false;
    if (cap.cup) keep(best, have, param2(cap.cup, row, col));
    if (f->cur_row == row) {
        if (horizontal(f, row, f->cur_col, col, &h)) keep(best, have, h);
    } else if (f->cur_row >= 0) {
        int n = row > f->cur_row ? row - f->cur_row : f->cur_row - row;
        std::string vert[3];
        int nv = 0;
        if (cap.vpa) vert[nv++] = param(cap.vpa, row);
        if (row < f->cur_row) {
            if (cap.cuu) vert[nv++] = param(cap.cuu, n);
            if (!cap.cuu1.empty() && n <= 4) vert[nv++] = repeat(cap.cuu1, n);
        } else {
            if (cap.cud) vert[nv++] = param(cap.cud, n);
            // A newline may come out as CR LF: down with it only from column 0.
            if (!cap.cud1.empty() && !cap.cr.empty() && n <= 4) {
                std::string down = cap.cr + repeat(cap.cud1, n);
                if (horizontal(f, row, 0, col, &h)) keep(best, have, down + h);
            }
        }
        for (int i = 0; i < nv; i++)
            if (horizontal(f, row, f->cur_col, col, &h)) keep(best, have, vert[i] + h);
    }
    f->out += best;
    f->cur_row = row;
    f->cur_col = col;
}

// An insertion at the cursor of one character, or "".
std::string insert_one(void)
{
    if (!cap.ich1.empty()) return cap.ich1;
    if (cap.ich) return param(cap.ich, 1);
    return "";
}

void put_cell(term_frame *f, int row, int col, uint32_t want, const uint16_t *cells)
{
    bool corner = row == f->rows - 1 && col == f->cols - 1;
    if (corner && cap.am && !cap.xenl && (cap.rmam.empty() || cap.smam.empty())) {
        // Writing there would scroll the screen: the character goes in one
        // cell to the left and the one of that cell is inserted before it.
        std::string ins = insert_one();
        bool insert_mode = ins.empty() && !cap.smir.empty() && !cap.rmir.empty();
        if (col > 0 && (!ins.empty() || insert_mode)) {
            uint32_t left = canon(cells[col - 1]);
            move_to(f, row, col - 1);
            set_pen(f, attr_of(want));
            f->out += glyph[want & 0xFF];
            f->cur_col = col;
            move_to(f, row, col - 1);
            set_pen(f, attr_of(left));
            f->out += insert_mode ? cap.smir : ins;
            f->out += glyph[left & 0xFF];
            if (insert_mode) f->out += cap.rmir;
            shown_at(f, row, col - 1) = left;
            f->cur_col = col;
        }
        shown_at(f, row, col) = want;  // or left as it is, where the terminal cannot insert
        return;
    }
    move_to(f, row, col);
    set_pen(f, attr_of(want));
    bool margin = corner && cap.am && !cap.xenl;
    if (margin) f->out += cap.rmam;
    f->out += glyph[want & 0xFF];
    if (margin) f->out += cap.smam;
    shown_at(f, row, col) = want;
    if (col + 1 < f->cols) {
        f->cur_col++;
    } else if (!cap.am || margin) {
        // it stays on the last column
    } else if (cap.xenl) {
        f->cur_col = -1;  // waiting to wrap: only a carriage return or a jump is sure
    } else {
        f->cur_row = f->cur_row + 1;
        f->cur_col = 0;
    }
}

void draw_row(term_frame *f, int row, const uint16_t *cells)
{
    for (int c = 0; c < PC_COLS; c++) {
        uint32_t w = canon(cells[c]);
        if (shown_at(f, row, c) == w) continue;
        if (erasable(w, f->palette)) {
            int run = 1, differ = 1;
            while (c + run < PC_COLS && canon(cells[c + run]) == w) {
                if (shown_at(f, row, c + run) != w) differ++;
                run++;
            }
            // Erasing to the end of the line reaches past the PC's screen
            // too, which stays black.
            std::string erase;
            if (c + run == PC_COLS && !cap.el.empty() && (f->cols == PC_COLS || style[attr_of(w)].bg <= 0))
                erase = cap.el;
            else if (cap.ech && run > 1)
                erase = param(cap.ech, run);
            if (!erase.empty() && (int)erase.size() < differ) {
                move_to(f, row, c);
                set_pen(f, attr_of(w));
                f->out += erase;
                for (int i = 0; i < run; i++) shown_at(f, row, c + i) = w;
                c += run - 1;
                continue;
            }
        }
        put_cell(f, row, c, w, cells);
    }
}

bool row_same(const term_frame *f, const uint16_t *cells, int shown_row)
{
    const uint32_t *s = &f->shown[(size_t)shown_row * PC_COLS];
    for (int c = 0; c < PC_COLS; c++)
        if (canon(cells[c]) != s[c]) return false;
    return true;
}

void paint(term_frame *f, const uint16_t *cells, int rows)
{
    for (int r = 0; r < rows; r++)
        if (!row_same(f, &cells[r * PC_COLS], r)) draw_row(f, r, &cells[r * PC_COLS]);
}

// The shift of most rows that differ where they are and stand n rows
// lower (n > 0) or higher on the terminal; its band of rows is [*top, *bot]
// of the new screen.
bool find_shift(const term_frame *f, const uint16_t *cells, int rows, int *shift, int *top, int *bot)
{
    int best = 0;
    for (int n = -(rows - 1); n < rows; n++) {
        if (n == 0) continue;
        int start = -1, gain = 0;
        for (int r = 0; r <= rows; r++) {
            int from = r + n;
            bool same = r < rows && from >= 0 && from < rows && row_same(f, &cells[r * PC_COLS], from);
            if (same) {
                if (start < 0) start = r, gain = 0;
                if (!row_same(f, &cells[r * PC_COLS], r)) gain++;
                continue;
            }
            if (start >= 0 && gain > best) {
                best = gain;
                *shift = n;
                *top = start;
                *bot = r - 1;
            }
            start = -1;
        }
    }
    return best > 0;
}

// Rows top..bot of the new screen are rows top+n..bot+n of the old.
void shift_rows(term_frame *f, int n, int top, int bot)
{
    int first = n > 0 ? top : top + n, last = n > 0 ? bot + n : bot, k = n > 0 ? n : -n;
    // The rows that come in take the pen's background right across.
    if (f->cols > PC_COLS && (f->pen < 0 || style[f->pen].bg > 0)) set_pen(f, 0x07);
    f->out += param2(cap.csr, first, last);
    f->cur_row = f->cur_col = -1;
    if (n > 0) {
        move_to(f, last, 0);
        f->out += k > 1 && cap.indn ? param(cap.indn, k) : repeat(cap.ind, k);
    } else {
        move_to(f, first, 0);
        f->out += k > 1 && cap.rin ? param(cap.rin, k) : repeat(cap.ri, k);
    }
    f->out += param2(cap.csr, 0, f->rows - 1);
    f->cur_row = f->cur_col = -1;
    std::vector<uint32_t> old(f->shown);
    for (int r = first; r <= last; r++) {
        int from = r + n;
        for (int c = 0; c < PC_COLS; c++)
            shown_at(f, r, c) = from >= first && from <= last ? old[(size_t)from * PC_COLS + (size_t)c] : UNKNOWN;
    }
}

bool can_scroll(int n)
{
    if (!cap.csr) return false;
    return n > 0 ? !cap.ind.empty() || cap.indn : !cap.ri.empty() || cap.rin;
}

void start_afresh(term_frame *f)
{
    f->pen = -1;
    set_pen(f, 0x07);
    f->out += cap.clear;
    bool blank = f->palette == TP_MONO || cap.bce;
    for (auto &c : f->shown) c = blank ? canon(0x0720) : UNKNOWN;
    f->cur_row = f->cur_col = 0;
    f->valid = true;
}

} // namespace

void tf_init(term_frame *f, enum term_palette palette, int rows, int cols)
{
    cap.cup = raw_cap("cup");
    cap.hpa = raw_cap("hpa");
    cap.vpa = raw_cap("vpa");
    cap.cuf = raw_cap("cuf");
    cap.cub = raw_cap("cub");
    cap.cuu = raw_cap("cuu");
    cap.cud = raw_cap("cud");
    cap.csr = raw_cap("csr");
    cap.indn = raw_cap("indn");
    cap.rin = raw_cap("rin");
    cap.ech = raw_cap("ech");
    cap.ich = raw_cap("ich");
    cap.setaf = raw_cap("setaf");
    cap.setab = raw_cap("setab");
    cap.setf = raw_cap("setf");
    cap.setb = raw_cap("setb");
    struct {
        std::string *to;
        const char *name;
    } fixed[] = {{&cap.cuf1, "cuf1"},   {&cap.cub1, "cub1"},   {&cap.cuu1, "cuu1"}, {&cap.cud1, "cud1"},
                 {&cap.cr, "cr"},       {&cap.el, "el"},       {&cap.clear, "clear"}, {&cap.ind, "ind"},
                 {&cap.ri, "ri"},       {&cap.sgr0, "sgr0"},   {&cap.bold, "bold"}, {&cap.blink, "blink"},
                 {&cap.rev, "rev"},     {&cap.civis, "civis"}, {&cap.cnorm, "cnorm"}, {&cap.cvvis, "cvvis"},
                 {&cap.rmam, "rmam"},   {&cap.smam, "smam"}, {&cap.ich1, "ich1"}, {&cap.smir, "smir"},
                 {&cap.rmir, "rmir"}};
    for (auto &x : fixed) *x.to = expand(raw_cap(x.name));
    cap.bce = tigetflag("bce") > 0;
    cap.am = tigetflag("am") > 0;
    cap.xenl = tigetflag("xenl") > 0;
    cap.msgr = tigetflag("msgr") > 0;
    if (!(cap.setaf && cap.setab) && !(cap.setf && cap.setb)) palette = TP_MONO;
    f->palette = palette;
    load_styles(palette);
    for (int c = 0; c < 256; c++) {
        uint32_t u = cp437_to_unicode((uint8_t)c);
        glyph[c].clear();
        utf8_put(glyph[c], wcwidth((wchar_t)u) == 1 ? u : '?');  // one this locale cannot show in one cell
    }
    f->out.clear();
    f->shape = -1;
    tf_resize(f, rows, cols);
}

void tf_resize(term_frame *f, int rows, int cols)
{
    f->rows = rows;
    f->cols = cols;
    f->shown.assign((size_t)PC_CELLS, UNKNOWN);
    f->valid = false;
    f->cur_row = f->cur_col = -1;
    f->pen = -1;
}

void tf_draw(term_frame *f, const uint16_t *cells, int rows, int cur_row, int cur_col, int shape)
{
    if (!f->valid) start_afresh(f);
    // Drawn both ways where rows moved, the shorter one goes out.
    term_frame plain = *f;
    plain.out.clear();
    paint(&plain, cells, rows);
    int n = 0, top = 0, bot = 0;
    if (find_shift(f, cells, rows, &n, &top, &bot) && can_scroll(n)) {
        term_frame moved = *f;
        moved.out.clear();
        shift_rows(&moved, n, top, bot);
        paint(&moved, cells, rows);
        if (moved.out.size() < plain.out.size()) plain = std::move(moved);
    }
    plain.out.insert(0, f->out);
    *f = std::move(plain);
    // The cursor stands where the BIOS cursor is even while it is hidden,
    // so that showing it again needs no move.
    if (cur_row >= 0 && cur_row < rows && cur_col >= 0 && cur_col < PC_COLS) move_to(f, cur_row, cur_col);
    if (shape != f->shape) {
        f->out += shape == 0 ? cap.civis : shape == 2 && !cap.cvvis.empty() ? cap.cvvis : cap.cnorm;
        f->shape = shape;
    }
}

std::string tf_string(const char *name) { return expand(raw_cap(name)); }

void tf_jump(term_frame *f, int row, int col)
{
    f->cur_row = f->cur_col = -1;
    move_to(f, row, col);
}

void tf_message(term_frame *f, const char *const *text, int count)
{
    start_afresh(f);
    for (int i = 0; i < count && i < f->rows; i++) {
        f->out += param2(cap.cup, i, 0);
        f->out.append(text[i], std::min(std::strlen(text[i]), (size_t)f->cols));
    }
    if (f->shape != 0) f->out += cap.civis;
    f->shape = 0;
    f->valid = false;
}
