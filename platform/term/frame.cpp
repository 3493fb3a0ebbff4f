// The frame writer: one algorithm for any cells on any terminal's strings.
#include "frame.h"

#include <cstring>

namespace {

typedef unsigned char byte;

const byte *cell_at(const frame_writer *f, const void *row, int col)
{
    return static_cast<const byte *>(row) + (size_t)col * f->cell->size;
}

byte *shown_at(frame_writer *f, int row, int col)
{
    return &f->shown[((size_t)row * (size_t)f->width + (size_t)col) * f->cell->size];
}

const byte *shown_row(const frame_writer *f, int row)
{
    return &f->shown[(size_t)row * (size_t)f->width * f->cell->size];
}

bool same(const frame_writer *f, const void *a, const void *b) { return std::memcmp(a, b, f->cell->size) == 0; }

void set_shown(frame_writer *f, int row, int col, const void *c)
{
    std::memcpy(shown_at(f, row, col), c, f->cell->size);
}

int width_of(const frame_writer *f, const void *c) { return f->cell->width(c); }

std::string param(const frame_writer *f, int cap, int a, int b = 0)
{
    return f->term->has[cap] ? f->term->param(cap, a, b) : std::string();
}

void set_pen(frame_writer *f, const void *c)
{
    bool known = !f->pen.empty();
    if (known && f->cell->same_pen(f->pen.data(), c)) return;
    f->cell->pen(known ? f->pen.data() : nullptr, c, f->out);
    f->pen.assign(static_cast<const byte *>(c), static_cast<const byte *>(c) + f->cell->size);
}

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
bool horizontal(frame_writer *f, int row, int from, int to, std::string *best)
{
    const frame_terminal *t = f->term;
    bool have = false;
    if (from == to) {
        best->clear();
        return true;
    }
    if (t->has[FT_HPA]) keep(*best, have, param(f, FT_HPA, to));
    if (!t->cr.empty()) {
        if (to == 0) keep(*best, have, t->cr);
        else if (from != 0) {
            std::string right;
            if (horizontal(f, row, 0, to, &right)) keep(*best, have, t->cr + right);
        }
    }
    if (from < 0) return have;
    int n = to > from ? to - from : from - to;
    if (to > from) {
        if (t->has[FT_CUF]) keep(*best, have, param(f, FT_CUF, n));
        if (!t->cuf1.empty() && n <= 4) keep(*best, have, repeat(t->cuf1, n));
        // Drawing the cells between again, where they are in the pen already.
        std::string again;
        bool ok = n <= 8 && !f->pen.empty() && row < f->height && to <= f->width;
        for (int c = from; ok && c < to; c++) {
            const byte *s = shown_at(f, row, c);
            ok = !same(f, s, f->cell->unknown) && width_of(f, s) == 1 && f->cell->same_pen(s, f->pen.data());
            if (ok) f->cell->glyph(s, again);
        }
        if (ok) keep(*best, have, again);
    } else {
        if (t->has[FT_CUB]) keep(*best, have, param(f, FT_CUB, n));
        if (!t->cub1.empty() && n <= 4) keep(*best, have, repeat(t->cub1, n));
    }
    return have;
}

void move_to(frame_writer *f, int row, int col)
{
    if (f->cur_row == row && f->cur_col == col) return;
    const frame_terminal *t = f->term;
    // Some terminals move wrongly in reverse, bold or blink.
    if (!t->msgr && !f->pen.empty() && f->cell->standout(f->pen.data())) {
        f->out += t->sgr0;
        f->pen.clear();
    }
    std::string best, h;
    bool have = false;
    if (t->has[FT_CUP]) keep(best, have, param(f, FT_CUP, row, col));
    if (f->cur_row == row) {
        if (horizontal(f, row, f->cur_col, col, &h)) keep(best, have, h);
    } else if (f->cur_row >= 0) {
        int n = row > f->cur_row ? row - f->cur_row : f->cur_row - row;
        std::string vert[3];
        int nv = 0;
        if (t->has[FT_VPA]) vert[nv++] = param(f, FT_VPA, row);
        if (row < f->cur_row) {
            if (t->has[FT_CUU]) vert[nv++] = param(f, FT_CUU, n);
            if (!t->cuu1.empty() && n <= 4) vert[nv++] = repeat(t->cuu1, n);
        } else {
            if (t->has[FT_CUD]) vert[nv++] = param(f, FT_CUD, n);
            // A newline may come out as CR LF: down with it only from column 0.
            if (!t->cud1.empty() && !t->cr.empty() && n <= 4) {
                std::string down = t->cr + repeat(t->cud1, n);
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
std::string insert_one(const frame_writer *f)
{
    if (!f->term->ich1.empty()) return f->term->ich1;
    return param(f, FT_ICH, 1);
}

// Writes the cell of want (a row) at (row, col), keeping shown true to
// what the terminal does to the wide characters it cuts.
void put_cell(frame_writer *f, int row, int col, const void *want)
{
    const frame_terminal *t = f->term;
    const byte *d = cell_at(f, want, col);
    int w = width_of(f, d);
    bool corner = row == f->rows - 1 && col + w == f->cols;
    if (corner && t->am && !t->xenl && (t->rmam.empty() || t->smam.empty())) {
        // Writing there would scroll the screen: the character goes in one
        // cell to the left and the one of that cell is inserted before it.
        std::string ins = insert_one(f);
        bool insert_mode = ins.empty() && !t->smir.empty() && !t->rmir.empty();
        if (col > 0 && w == 1 && (!ins.empty() || insert_mode)) {
            const byte *left = cell_at(f, want, col - 1);
            move_to(f, row, col - 1);
            set_pen(f, d);
            f->cell->glyph(d, f->out);
            f->cur_col = col;
            move_to(f, row, col - 1);
            set_pen(f, left);
            f->out += insert_mode ? t->smir : ins;
            f->cell->glyph(left, f->out);
            if (insert_mode) f->out += t->rmir;
            set_shown(f, row, col - 1, left);
            f->cur_col = col;
        }
        set_shown(f, row, col, d);  // or left as it is, where the terminal cannot insert
        return;
    }
    move_to(f, row, col);
    set_pen(f, d);
    bool margin = corner && t->am && !t->xenl;
    if (margin) f->out += t->rmam;
    f->cell->glyph(d, f->out);
    if (margin) f->out += t->smam;
    if (width_of(f, shown_at(f, row, col)) == 2 && w == 1 && col + 1 < f->width)
        set_shown(f, row, col + 1, f->cell->unknown);
    if (w == 2) {
        if (col + 2 < f->width && width_of(f, shown_at(f, row, col + 1)) == 2)
            set_shown(f, row, col + 2, f->cell->unknown);
        set_shown(f, row, col + 1, cell_at(f, want, col + 1));
    }
    set_shown(f, row, col, d);
    if (col + w < f->cols) {
        f->cur_col += w;
    } else if (!t->am || margin) {
        // it stays on the last column
    } else if (t->xenl) {
        f->cur_col = -1;  // waiting to wrap: only a carriage return or a jump is sure
    } else {
        f->cur_row = f->cur_row + 1;
        f->cur_col = 0;
    }
}

void draw_row(frame_writer *f, int row, const void *want)
{
    const frame_ops *k = f->cell;
    for (int c = 0; c < f->width; c++) {
        const byte *d = cell_at(f, want, c);
        int w = width_of(f, d);
        if (w == 0) continue;  // drawn with its character
        if (same(f, d, shown_at(f, row, c)) && (w != 2 || same(f, cell_at(f, want, c + 1), shown_at(f, row, c + 1))))
            continue;
        // Cutting the wide character on the left blanks it: draw it again.
        if (c > 0 && width_of(f, shown_at(f, row, c)) == 0) put_cell(f, row, c - 1, want);
        if (f->term->erase_in_pen && k->erasable(d)) {
            int run = 1, differ = 1;
            while (c + run < f->width && same(f, cell_at(f, want, c + run), d)) {
                if (!same(f, shown_at(f, row, c + run), d)) differ++;
                run++;
            }
            // Erasing to the end of the line reaches past the cells drawn
            // too, which stay in the terminal's own background.
            std::string erase;
            if (c + run == f->width && !f->term->el.empty() && (f->cols == f->width || k->plain_bg(d)))
                erase = f->term->el;
            else if (f->term->has[FT_ECH] && run > 1) erase = param(f, FT_ECH, run);
            if (!erase.empty() && (int)erase.size() < differ) {
                move_to(f, row, c);
                set_pen(f, d);
                f->out += erase;
                if (c + run < f->width && width_of(f, shown_at(f, row, c + run)) == 0)
                    set_shown(f, row, c + run, k->unknown);
                for (int i = 0; i < run; i++) set_shown(f, row, c + i, d);
                c += run - 1;
                continue;
            }
        }
        put_cell(f, row, c, want);
        if (w == 2) c++;
    }
}

bool row_same(const frame_writer *f, const void *cells, int shown)
{
    return std::memcmp(cells, shown_row(f, shown), (size_t)f->width * f->cell->size) == 0;
}

// With the cursor hidden first where the terminal wants it so.
void paint(frame_writer *f, const void *const *rows, int count, const uint8_t *maybe)
{
    bool hide = f->term->hide_while_drawing && f->shape != 0;
    for (int r = 0; r < count; r++) {
        if (maybe && !maybe[r]) continue;
        if (row_same(f, rows[r], r)) continue;
        if (hide) {
            // No cursor flickering across the screen while the frame is drawn.
            f->out += f->term->civis;
            f->shape = 0;
            hide = false;
        }
        draw_row(f, r, rows[r]);
    }
}

// The shift of most rows that differ where they are and stand n rows
// lower (n > 0) or higher on the terminal; its band of rows is [*top, *bot]
// of the new screen.
bool find_shift(const frame_writer *f, const void *const *rows, int count, int *shift, int *top, int *bot)
{
    int best = 0;
    for (int n = -(count - 1); n < count; n++) {
        if (n == 0) continue;
        int start = -1, gain = 0;
        for (int r = 0; r <= count; r++) {
            int from = r + n;
            bool same = r < count && from >= 0 && from < count && row_same(f, rows[r], from);
            if (same) {
                if (start < 0) start = r, gain = 0;
                if (!row_same(f, rows[r], r)) gain++;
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
void shift_rows(frame_writer *f, int n, int top, int bot)
{
    const frame_terminal *t = f->term;
    int first = n > 0 ? top : top + n, last = n > 0 ? bot + n : bot, k = n > 0 ? n : -n;
    // The rows that come in take the pen's background right across.
    if (f->cols > f->width && (f->pen.empty() || !f->cell->plain_bg(f->pen.data()))) set_pen(f, f->cell->blank);
    f->out += param(f, FT_CSR, first, last);
    f->cur_row = f->cur_col = -1;
    if (n > 0) {
        move_to(f, last, 0);
        f->out += k > 1 && t->has[FT_INDN] ? param(f, FT_INDN, k) : repeat(t->ind, k);
    } else {
        move_to(f, first, 0);
        f->out += k > 1 && t->has[FT_RIN] ? param(f, FT_RIN, k) : repeat(t->ri, k);
    }
    f->out += param(f, FT_CSR, 0, f->rows - 1);
    f->cur_row = f->cur_col = -1;
    std::vector<byte> old(f->shown);
    size_t line = (size_t)f->width * f->cell->size;
    for (int r = first; r <= last; r++) {
        int from = r + n;
        if (from >= first && from <= last) {
            std::memcpy(shown_at(f, r, 0), &old[(size_t)from * line], line);
        } else {
            for (int c = 0; c < f->width; c++) set_shown(f, r, c, f->cell->unknown);
        }
    }
}

bool can_scroll(const frame_writer *f, int n)
{
    const frame_terminal *t = f->term;
    if (!t->has[FT_CSR]) return false;
    return n > 0 ? !t->ind.empty() || t->has[FT_INDN] : !t->ri.empty() || t->has[FT_RIN];
}

bool can_scroll_at_all(const frame_writer *f) { return can_scroll(f, 1) || can_scroll(f, -1); }

}  // namespace

void fw_init(frame_writer *f, const frame_ops *cell, const frame_terminal *term, int rows, int cols, int height,
             int width)
{
    f->cell = cell;
    f->term = term;
    f->out.clear();
    f->shape = -1;
    fw_resize(f, rows, cols, height, width);
}

void fw_resize(frame_writer *f, int rows, int cols, int height, int width)
{
    f->rows = rows;
    f->cols = cols;
    f->height = height;
    f->width = width;
    f->shown.resize((size_t)height * (size_t)width * f->cell->size);
    for (int r = 0; r < height; r++)
        for (int c = 0; c < width; c++) set_shown(f, r, c, f->cell->unknown);
    f->valid = false;
    f->cur_row = f->cur_col = -1;
    f->pen.clear();
}

void fw_clear(frame_writer *f)
{
    f->pen.clear();
    set_pen(f, f->cell->blank);
    f->out += f->term->clear;
    const void *c = f->term->erase_in_pen ? f->cell->blank : f->cell->unknown;
    for (int r = 0; r < f->height; r++)
        for (int col = 0; col < f->width; col++) set_shown(f, r, col, c);
    f->cur_row = f->cur_col = 0;
    f->valid = true;
}

void fw_draw(frame_writer *f, const void *const *rows, int count, int cur_row, int cur_col, int shape,
             const uint8_t *maybe)
{
    if (!f->valid) {
        fw_clear(f);
        maybe = nullptr;
    }
    int n = 0, top = 0, bot = 0;
    if (can_scroll_at_all(f) && find_shift(f, rows, count, &n, &top, &bot) && can_scroll(f, n)) {
        // Drawn both ways where rows moved, the shorter one goes out.
        frame_writer plain = *f;
        plain.out.clear();
        paint(&plain, rows, count, maybe);
        frame_writer moved = *f;
        moved.out.clear();
        shift_rows(&moved, n, top, bot);
        paint(&moved, rows, count, nullptr);
        if (moved.out.size() < plain.out.size()) plain = std::move(moved);
        plain.out.insert(0, f->out);
        *f = std::move(plain);
    } else {
        paint(f, rows, count, maybe);
    }
    // The cursor stands where the frame's cursor is even while it is
    // hidden, so that showing it again needs no move.
    if (cur_row >= 0 && cur_row < count && cur_col >= 0 && cur_col < f->width) move_to(f, cur_row, cur_col);
    if (shape != f->shape) {
        const frame_terminal *t = f->term;
        f->out += shape == 0 ? t->civis : shape == 2 && !t->cvvis.empty() ? t->cvvis : t->cnorm;
        f->shape = shape;
    }
}

void fw_assume(frame_writer *f, const void *const *rows, int cur_row, int cur_col, int shape, const void *pen)
{
    size_t line = (size_t)f->width * f->cell->size;
    for (int r = 0; r < f->height; r++) std::memcpy(shown_at(f, r, 0), rows[r], line);
    f->valid = true;
    f->cur_row = cur_row;
    f->cur_col = cur_col;
    f->pen.assign(static_cast<const byte *>(pen), static_cast<const byte *>(pen) + f->cell->size);
    f->shape = shape;
}

void fw_pen(frame_writer *f, const void *c) { set_pen(f, c); }

void fw_jump(frame_writer *f, int row, int col)
{
    f->cur_row = f->cur_col = -1;
    move_to(f, row, col);
}
