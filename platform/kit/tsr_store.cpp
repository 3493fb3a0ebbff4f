// The session's screen store on libvterm's state layer.
#include "tsr_store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A double-width line of a one-column screen is zero columns wide to
// libvterm 0.1.4, which then puts its cursor at column -1: it always has
// two (the store's second column is simply not shown).
enum { MIN_COLS = 2 };

tsr_color color_of(const VTermColor &v)
{
    tsr_color c = {COL_DEFAULT, 0, 0, 0};
    if (v.type & VTERM_COLOR_DEFAULT_MASK) return c;
    if (VTERM_COLOR_IS_INDEXED(&v)) {
        c.kind = COL_INDEXED;
        c.r = v.indexed.idx;
    } else {
        c.kind = COL_RGB;
        c.r = v.rgb.red;
        c.g = v.rgb.green;
        c.b = v.rgb.blue;
    }
    return c;
}

tsr_cell blank_cell(const tsr_color &bg)
{
    tsr_cell c;
    std::memset(&c, 0, sizeof c);
    c.bg = bg;
    c.width = 1;
    return c;
}

// An erased cell keeps the pen it was erased with, as a terminal shows it
// (a background, and what else the program's pen had), but for faint,
// conceal and overline, which terminals leave off their blanks (an
// overline drawn over them again would show).
tsr_cell erased_cell(const tsr_store *s)
{
    tsr_cell c = s->pen;
    c.attr = (uint16_t)(c.attr & ~AT_EXTRA);
    std::memset(c.ch, 0, sizeof c.ch);
    c.width = 1;
    return c;
}

tsr_store *me(void *user) { return static_cast<tsr_store *>(user); }

void clear_screen(tsr_store *s, int k, const tsr_cell &b);

tsr_cell *cell_at(tsr_store *s, int row, int col) { return &s->cells[s->alt][s->rowmap[s->alt][row] * s->cols + col]; }

// libvterm's positions and rectangles are checked against the screen
// before any cell is touched: a broken one (its cursor left of column 0
// after a C1 control, or a screen resized past the store) stays inside.
bool clip(const tsr_store *s, VTermRect *r)
{
    r->start_row = std::max(r->start_row, 0);
    r->end_row = std::min(r->end_row, s->rows);
    r->start_col = std::max(r->start_col, 0);
    r->end_col = std::min(r->end_col, s->cols);
    return r->start_row < r->end_row && r->start_col < r->end_col;
}

// A character cut in half by a write loses its other half, as on xterm.
void unsplit(tsr_store *s, int row, int col)
{
    tsr_cell *c = cell_at(s, row, col);
    if (c->width == 0 && col > 0) {
        tsr_cell *lead = c - 1;
        lead->ch[0] = 0;
        std::memset(lead->ch, 0, sizeof lead->ch);
        lead->width = 1;
    } else if (c->width == 2 && col + 1 < s->cols) {
        tsr_cell *tail = c + 1;
        std::memset(tail->ch, 0, sizeof tail->ch);
        tail->width = 1;
    }
}

__attribute__((noinline)) int put_other_glyph(VTermGlyphInfo *info, VTermPos pos, tsr_store *s, tsr_cell *c);

int putglyph(VTermGlyphInfo *info, VTermPos pos, void *user)
{
    tsr_store *s = me(user);
    s->filter.rep_width = info->width;  // what a REP would repeat
    if ((unsigned)pos.row >= (unsigned)s->rows || (unsigned)pos.col >= (unsigned)s->cols) {
        s->last = false;
        if (!s->filter.repeating) s->last_nmarks = 0;
        return 1;
    }
    s->last = true;
    s->last_row = pos.row;
    s->last_col = pos.col;
    s->last_width = info->width;
    // Most output: one narrow character in a row of narrow ones.
    int cells_row = s->rowmap[s->alt][pos.row];
    tsr_cell *c = &s->cells[s->alt][cells_row * s->cols + pos.col];
    if (info->width == 1 && info->chars[1] == 0 && !s->filter.repeating &&
        (!s->wide[s->alt][cells_row] || c->width == 1)) {
        *c = s->pen;
        c->ch[0] = info->chars[0];
        s->last_nmarks = 0;  // a new glyph, none joined yet
        return 1;
    }
    return put_other_glyph(info, pos, s, c);
}

// Wide characters, combining ones, and what they cut in half.
int put_other_glyph(VTermGlyphInfo *info, VTermPos pos, tsr_store *s, tsr_cell *c)
{
    int width = info->width == 2 && pos.col + 1 < s->cols ? 2 : 1;
    if (width == 2) s->wide[s->alt][s->rowmap[s->alt][pos.row]] = 1;
    if (c->width != 1) unsplit(s, pos.row, pos.col);
    if (width == 2 && c[1].width != 1) unsplit(s, pos.row, pos.col + 1);
    *c = s->pen;  // the pen holds no characters
    int i = 0;
    for (; i < ST_CHARS && info->chars[i]; i++) c->ch[i] = info->chars[i];
    if (s->filter.repeating)  // a REP: the marks joined to the glyph too
        for (int k = 0; k < s->last_nmarks && i < ST_CHARS; k++) c->ch[i++] = s->last_marks[k];
    else s->last_nmarks = 0;
    c->width = (int8_t)width;
    if (width == 2) {
        c[1] = s->pen;
        c[1].width = 0;
    }
    return 1;
}

int movecursor(VTermPos pos, VTermPos, int, void *user)
{
    tsr_store *s = me(user);
    int row = std::min(std::max(pos.row, 0), s->rows - 1);
    if (row != s->cur_row && row != s->cur_row + 1) s->bottom_scrolls = false;  // a jump, maybe a new region
    s->cur_row = row;
    s->cur_col = std::min(std::max(pos.col, 0), s->cols - 1);
    return 1;
}

// The last glyph's cell is in r: a combining character after it no longer
// joins it.
void over_last(tsr_store *s, const VTermRect &r)
{
    if (s->last && s->last_row >= r.start_row && s->last_row < r.end_row && s->last_col < r.end_col &&
        s->last_col + std::max(s->last_width, 1) > r.start_col)
        s->last = false;
}

void erase_cells(tsr_store *s, VTermRect r)
{
    if (!clip(s, &r)) return;
    over_last(s, r);
    const tsr_cell b = erased_cell(s);
    for (int row = r.start_row; row < r.end_row; row++) {
        if (r.start_col > 0 && cell_at(s, row, r.start_col)->width == 0) unsplit(s, row, r.start_col);
        if (r.end_col < s->cols && cell_at(s, row, r.end_col)->width == 0) {
            tsr_cell *tail = cell_at(s, row, r.end_col);
            std::memset(tail->ch, 0, sizeof tail->ch);
            tail->width = 1;
        }
        tsr_cell *c = cell_at(s, row, 0);
        for (int col = r.start_col; col < r.end_col; col++) c[col] = b;
        if (r.start_col == 0 && r.end_col == s->cols) s->wide[s->alt][s->rowmap[s->alt][row]] = 0;
    }
}

int erase(VTermRect rect, int, void *user)
{
    erase_cells(me(user), rect);
    return 1;
}

// A wide character whose halves a move parted becomes narrow, and a half
// left alone a blank, as libvterm's own screen shows them.
void mend_row(tsr_store *s, int row)
{
    tsr_cell *c = cell_at(s, row, 0);
    for (int col = 0; col < s->cols; col++) {
        if (c[col].width == 2 && !(col + 1 < s->cols && c[col + 1].width == 0)) c[col].width = 1;
        if (c[col].width == 0 && !(col > 0 && c[col - 1].width == 2)) {
            std::memset(c[col].ch, 0, sizeof c[col].ch);
            c[col].width = 1;
        }
    }
}

int moverect(VTermRect dest, VTermRect src, void *user)
{
    tsr_store *s = me(user);
    over_last(s, dest);
    // Only what lies inside the screen at both ends moves.
    typedef long long ll;
    ll dr = (ll)dest.start_row - src.start_row, dc = (ll)dest.start_col - src.start_col;
    ll top = std::max({(ll)src.start_row, -dr, 0LL});
    ll bottom =
        std::min({(ll)src.end_row, (ll)src.start_row + ((ll)dest.end_row - dest.start_row), s->rows - dr, (ll)s->rows});
    ll left = std::max({(ll)src.start_col, -dc, 0LL});
    ll right =
        std::min({(ll)src.end_col, (ll)src.start_col + ((ll)dest.end_col - dest.start_col), s->cols - dc, (ll)s->cols});
    if (top >= bottom || left >= right) return 1;
    VTermRect r = {(int)top, (int)bottom, (int)left, (int)right};
    int rows = r.end_row - r.start_row, cols = r.end_col - r.start_col;
    bool down = dr > 0;
    for (int i = 0; i < rows; i++) {
        int k = down ? rows - 1 - i : i;
        int to = r.start_row + (int)dr + k, from = r.start_row + k;
        std::memmove(cell_at(s, to, r.start_col + (int)dc), cell_at(s, from, r.start_col),
                     sizeof(tsr_cell) * (size_t)cols);
        uint8_t &wide = s->wide[s->alt][s->rowmap[s->alt][to]];
        wide |= s->wide[s->alt][s->rowmap[s->alt][from]];
        if (wide) mend_row(s, to);
    }
    return 1;
}

// Whole-width scrolls turn the ring; anything narrower libvterm does with
// moverect and erase.
int scrollrect(VTermRect rect, int downward, int rightward, void *user)
{
    tsr_store *s = me(user);
    if (rightward != 0 || rect.start_col != 0 || rect.end_col != s->cols) {
        s->bottom_scrolls = false;  // a region between margins: lines stay
        return 0;
    }
    s->bottom_scrolls = downward > 0 && rect.end_row == s->rows && s->cur_row == s->rows - 1;
    if (!clip(s, &rect)) return 1;
    over_last(s, VTermRect{rect.start_row, rect.end_row, 0, s->cols});
    int top = rect.start_row, height = rect.end_row - rect.start_row;
    long long by = downward < 0 ? -(long long)downward : downward;
    if (by >= height) {
        erase_cells(s, rect);
        return 1;
    }
    int n = (int)by;
    int *map = s->rowmap[s->alt] + top;
    int *keep = s->rowmap_spare;
    if (downward > 0) {
        std::memcpy(keep, map, sizeof(int) * (size_t)n);
        std::memmove(map, map + n, sizeof(int) * (size_t)(height - n));
        std::memcpy(map + height - n, keep, sizeof(int) * (size_t)n);
        erase_cells(s, VTermRect{rect.end_row - n, rect.end_row, 0, s->cols});
    } else {
        std::memcpy(keep, map + height - n, sizeof(int) * (size_t)n);
        std::memmove(map + n, map, sizeof(int) * (size_t)(height - n));
        std::memcpy(map, keep, sizeof(int) * (size_t)n);
        erase_cells(s, VTermRect{top, top + n, 0, s->cols});
    }
    return 1;
}

// The pen's faint, conceal and overline, from the filter.
void pen_extra(tsr_store *s)
{
    s->pen.attr = (uint16_t)((s->pen.attr & ~AT_EXTRA) | (s->filter.attrs << AT_EXTRA_SHIFT));
}

int initpen(void *user)
{
    tsr_store *s = me(user);
    s->pen = blank_cell(tsr_color{COL_DEFAULT, 0, 0, 0});
    pen_extra(s);
    return 1;
}

int setpenattr(VTermAttr attr, VTermValue *val, void *user)
{
    tsr_store *s = me(user);
    uint16_t &a = s->pen.attr;
    auto flag = [&](uint16_t bit) { a = (uint16_t)(val->boolean ? a | bit : a & ~bit); };
    switch (attr) {
    case VTERM_ATTR_BOLD: flag(AT_BOLD); break;
    case VTERM_ATTR_ITALIC: flag(AT_ITALIC); break;
    case VTERM_ATTR_BLINK: flag(AT_BLINK); break;
    case VTERM_ATTR_REVERSE: flag(AT_REVERSE); break;
    case VTERM_ATTR_STRIKE: flag(AT_STRIKE); break;
    case VTERM_ATTR_UNDERLINE: a = (uint16_t)((a & ~AT_UNDER) | ((val->number & 3) << AT_UNDER_SHIFT)); break;
    case VTERM_ATTR_FONT: a = (uint16_t)((a & ~AT_FONT) | ((val->number & 15) << AT_FONT_SHIFT)); break;
    case VTERM_ATTR_FOREGROUND: s->pen.fg = color_of(val->color); break;
    case VTERM_ATTR_BACKGROUND: s->pen.bg = color_of(val->color); break;
    default: break;
    }
    return 1;
}

int settermprop(VTermProp prop, VTermValue *val, void *user)
{
    tsr_store *s = me(user);
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE: s->cursor_visible = val->boolean; break;
    case VTERM_PROP_CURSORBLINK: s->cursor_blink = val->boolean; break;
    case VTERM_PROP_CURSORSHAPE: s->cursor_shape = val->number; break;
    case VTERM_PROP_REVERSE: s->reverse = val->boolean; break;
    case VTERM_PROP_MOUSE: s->mouse = val->number; break;
    case VTERM_PROP_ALTSCREEN: {
        int alt = val->boolean ? 1 : 0;
        if (alt == s->alt) break;
        s->alt = alt;
        s->bottom_scrolls = false;
        s->last = false;
        if (alt) clear_screen(s, 1, erased_cell(s));
        break;
    }
    default: break;
    }
    return 1;
}

int bell(void *) { return 1; }

// The rows around the cursor stay: when the terminal gets lower, the rows
// above the cursor go first, as they scroll off a terminal's top.
int resize(int rows, int cols, VTermPos *delta, void *user)
{
    tsr_store *s = me(user);
    s->bottom_scrolls = false;
    s->last = false;
    int shift = s->cur_row >= rows ? s->cur_row - rows + 1 : 0;
    const tsr_cell b = blank_cell(tsr_color{COL_DEFAULT, 0, 0, 0});
    int keep_cols = cols < s->cols ? cols : s->cols;
    for (int k = 0; k < 2; k++) {
        tsr_cell *cells = new tsr_cell[(size_t)rows * (size_t)cols];
        uint8_t *wide = new uint8_t[(size_t)rows]();
        for (int r = 0; r < rows; r++) {
            tsr_cell *to = cells + (size_t)r * (size_t)cols;
            for (int c = 0; c < cols; c++) to[c] = b;
            int old = r + shift;
            if (old >= s->rows) continue;
            int from_row = s->rowmap[k][old];
            std::memcpy(to, s->cells[k] + (size_t)from_row * (size_t)s->cols, sizeof(tsr_cell) * (size_t)keep_cols);
            // A wide character cut by the new right edge is gone.
            if (to[keep_cols - 1].width == 2 && keep_cols < s->cols) to[keep_cols - 1] = b;
            wide[r] = s->wide[k][from_row];
        }
        delete[] s->cells[k];
        delete[] s->wide[k];
        delete[] s->rowmap[k];
        s->cells[k] = cells;
        s->wide[k] = wide;
        s->rowmap[k] = new int[(size_t)rows];
        for (int r = 0; r < rows; r++) s->rowmap[k][r] = r;
    }
    delete[] s->rowmap_spare;
    s->rowmap_spare = new int[(size_t)rows];
    s->rows = rows;
    s->cols = cols;
    delta->row = -shift;
    return 1;
}
// A line made double-width shows only its left half: the rest goes, as
// on libvterm's own screen.
int setlineinfo(int row, const VTermLineInfo *now, const VTermLineInfo *before, void *user)
{
    tsr_store *s = me(user);
    bool changed = now->doublewidth != before->doublewidth || now->doubleheight != before->doubleheight;
    if (changed && now->doublewidth) erase_cells(s, VTermRect{row, row + 1, s->cols / 2, s->cols});
    return 1;
}

const VTermStateCallbacks callbacks = {
    putglyph, movecursor, scrollrect, moverect, erase, initpen, setpenattr, settermprop, bell, resize, setlineinfo,
};

// The store answers nothing: the real terminal sees the same queries and
// answers them. Only the probes of store_modes are kept.
void answer(const char *bytes, size_t n, void *user)
{
    tsr_store *s = me(user);
    if (s->answers) s->answers->append(bytes, n);
}

void clear_screen(tsr_store *s, int k, const tsr_cell &b)
{
    tsr_cell *c = s->cells[k];
    for (size_t i = 0, n = (size_t)s->rows * (size_t)s->cols; i < n; i++) c[i] = b;
    std::memset(s->wide[k], 0, (size_t)s->rows);
}

// After a reset: libvterm has reset its modes and, for RIS, erased the
// screen it was on; the terminal is back on its main screen, cleared,
// with no reverse video and no mouse.
void after_reset(tsr_store *s, bool hard)
{
    s->reverse = 0;
    s->mouse = VTERM_PROP_MOUSE_NONE;
    s->cursor_visible = 1;
    s->bottom_scrolls = false;  // the scroll region is the whole screen again
    if (!hard) return;
    s->last = false;
    const tsr_cell b = blank_cell(tsr_color{COL_DEFAULT, 0, 0, 0});
    clear_screen(s, 0, b);
    clear_screen(s, 1, b);
    s->alt = 0;
}

void to_vterm(const char *bytes, size_t n, void *vt) { vterm_input_write(static_cast<VTerm *>(vt), bytes, n); }

// The filter has handed a reset on to libvterm.
void reset_seen(bool hard, void *store) { after_reset(me(store), hard); }

void pen_seen(void *store) { pen_extra(me(store)); }

// Whether libvterm takes this character as a combining one: asked of a
// screen of its own (within one piece of text it joins it to the glyph
// before).
bool combines(tsr_store *s, uint32_t cp)
{
    if (!s->probe) {
        s->probe = vterm_new(1, 4);
        vterm_set_utf8(s->probe, 1);
        vterm_screen_reset(vterm_obtain_screen(s->probe), 1);
    }
    char ch[4];
    size_t n = cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    for (size_t i = n - 1; i > 0; i--, cp >>= 6) ch[i] = (char)(0x80 | (cp & 0x3f));
    ch[0] = (char)((0xf00u >> n) | cp);
    vterm_input_write(s->probe, "\x1b[H\x1b[Ka", 7);
    vterm_input_write(s->probe, ch, n);
    VTermScreenCell c;
    vterm_screen_get_cell(vterm_obtain_screen(s->probe), VTermPos{0, 0}, &c);
    return c.chars[0] == 'a' && c.chars[1] != 0;
}

// The filter's mark: libvterm's classes, probed a block of 256 code points
// at a time, the first time text from the block comes.
__attribute__((noinline)) bool probe_block(tsr_store *s, uint32_t block)
{
    uint8_t bits[32] = {};
    bool any = false;
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t cp = block << 8 | i;
        if (cp < 0x300 || (cp >= 0xd800 && cp <= 0xdfff) || cp == 0xfffe || cp == 0xffff || !combines(s, cp)) continue;
        bits[i >> 3] = (uint8_t)(bits[i >> 3] | 1u << (i & 7));
        any = true;
    }
    // Runs of 64 without a mark the filter passes by without asking.
    for (uint32_t q = 0; q < 4; q++) {
        uint32_t run = block << 2 | q;
        if (!bits[q * 8] && !bits[q * 8 + 1] && !bits[q * 8 + 2] && !bits[q * 8 + 3] && !bits[q * 8 + 4] &&
            !bits[q * 8 + 5] && !bits[q * 8 + 6] && !bits[q * 8 + 7])
            s->filter.unmarked[run >> 3] = (uint8_t)(s->filter.unmarked[run >> 3] | 1u << (run & 7));
    }
    if (!any) {
        s->mark_block[block] = 1;
        return false;
    }
    auto *grown = new uint8_t[s->mark_blocks + 1][32];
    if (s->mark_blocks) std::memcpy(grown, s->mark_bits, sizeof grown[0] * (size_t)s->mark_blocks);
    std::memcpy(grown[s->mark_blocks], bits, sizeof bits);
    delete[] s->mark_bits;
    s->mark_bits = grown;
    s->mark_block[block] = (uint16_t)(2 + s->mark_blocks++);
    return true;
}

bool is_mark(uint32_t cp, void *store)
{
    tsr_store *s = me(store);
    uint32_t block = cp >> 8;
    if (block >= sizeof s->mark_block / sizeof s->mark_block[0]) return false;
    uint16_t k = s->mark_block[block];
    if (k == 1) return false;
    if (k == 0 && !probe_block(s, block)) return false;
    k = s->mark_block[block];
    return s->mark_bits[k - 2][(cp & 0xff) >> 3] >> (cp & 7) & 1;
}

// A combining character joins the glyph libvterm put last, where the
// cursor has not moved on since: it stands just after that glyph, or still
// on it with a wrap pending after the end of the row. Anywhere else it
// goes (libvterm would draw it as a glyph of its own), and so do the marks
// past a cell's ST_CHARS, as libvterm drops them. libvterm never sees
// marks, so this one rule holds however the reads cut the text.
void join_mark(const uint8_t *, size_t, uint32_t cp, void *store)
{
    tsr_store *s = me(store);
    if (!s->last) return;
    VTermPos pos;
    vterm_state_get_cursorpos(s->state, &pos);
    if (pos.row != s->last_row) return;
    if (pos.col != s->last_col + s->last_width) {
        const VTermLineInfo *li = vterm_state_get_lineinfo(s->state, pos.row);
        int width = li && li->doublewidth ? s->cols / 2 : s->cols;
        if (pos.col != s->last_col || s->last_col + s->last_width < width) return;
    }
    tsr_cell *c = cell_at(s, s->last_row, s->last_col);
    int i = 0;
    while (i < ST_CHARS && c->ch[i]) i++;
    if (i == 0 || i >= ST_CHARS) return;
    c->ch[i] = cp;
    if (s->last_nmarks < ST_CHARS - 1) s->last_marks[s->last_nmarks++] = cp;
}

}  // namespace

const VTermStateCallbacks *store_callbacks(void) { return &callbacks; }

bool cell_equal(const tsr_cell &a, const tsr_cell &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void store_init(tsr_store *s, int rows, int cols)
{
    cols = std::max(cols, (int)MIN_COLS);
    std::memset(s, 0, sizeof *s);
    s->rows = rows;
    s->cols = cols;
    const tsr_cell b = blank_cell(tsr_color{COL_DEFAULT, 0, 0, 0});
    for (int k = 0; k < 2; k++) {
        s->cells[k] = new tsr_cell[(size_t)rows * (size_t)cols];
        s->wide[k] = new uint8_t[(size_t)rows]();
        s->rowmap[k] = new int[(size_t)rows];
        for (int r = 0; r < rows; r++) s->rowmap[k][r] = r;
        clear_screen(s, k, b);
    }
    s->rowmap_spare = new int[(size_t)rows];
    s->cursor_visible = 1;
    s->cursor_blink = 1;
    s->cursor_shape = VTERM_PROP_CURSORSHAPE_BLOCK;
    s->vt = vterm_new(rows, cols);
    vterm_set_utf8(s->vt, 1);
    vterm_output_set_callback(s->vt, answer, s);
    s->state = vterm_obtain_state(s->vt);
    vterm_state_set_callbacks(s->state, &callbacks, s);
    vterm_state_reset(s->state, 1);
    filter_init(&s->filter, to_vterm, s->vt);
    s->filter.reset = reset_seen;
    s->filter.reset_arg = s;
    s->filter.pen = pen_seen;
    s->filter.pen_arg = s;
    s->filter.mark = is_mark;
    s->filter.joins = join_mark;
    s->filter.joins_arg = s;
}

void store_free(tsr_store *s)
{
    if (s->vt) vterm_free(s->vt);
    s->vt = nullptr;
    if (s->probe) vterm_free(s->probe);
    s->probe = nullptr;
    delete[] s->mark_bits;
    s->mark_bits = nullptr;
    s->mark_blocks = 0;
    for (int k = 0; k < 2; k++) {
        delete[] s->cells[k];
        delete[] s->wide[k];
        delete[] s->rowmap[k];
        s->cells[k] = nullptr;
        s->wide[k] = nullptr;
        s->rowmap[k] = nullptr;
    }
    delete[] s->rowmap_spare;
    s->rowmap_spare = nullptr;
}

void store_write(tsr_store *s, const char *bytes, size_t n)
{
    // The filter tells of each reset as libvterm takes it (reset_seen).
    filter_write(&s->filter, bytes, n);
    // New margins (past a small screen, where libvterm then scrolls
    // nothing at all): the last line feed's scroll tells no more.
    if (s->filter.margins) s->bottom_scrolls = s->filter.margins = false;
    // libvterm does not always tell where its cursor ends: a restore of the
    // saved cursor that its origin mode then takes back is reported as the
    // move there only.
    VTermPos pos;
    vterm_state_get_cursorpos(s->state, &pos);
    movecursor(pos, pos, 1, s);
}

void store_resize(tsr_store *s, int rows, int cols)
{
    if (rows < 1 || cols < 1) return;
    cols = std::max(cols, (int)MIN_COLS);
    if (rows == s->rows && cols == s->cols) return;
    s->last = false;
    if (rows >= s->rows && cols >= s->cols) {
        vterm_set_size(s->vt, rows, cols);
        return;
    }
    // libvterm 0.1.4 leaves its scroll region's top and left margin, and
    // the saved cursor, where they were: past a smaller screen they break
    // its next scroll. The margins go, as on xterm, the cursor stays, and
    // the next restore of the saved cursor is brought inside (the filter).
    // Between the filter's writes libvterm's parser is never inside a
    // sequence, so these go in as they are.
    char seq[48];
    int n = std::snprintf(seq, sizeof seq, "\x1b[r\x1b[s\x1b[%d;%dH", s->cur_row + 1, s->cur_col + 1);
    vterm_input_write(s->vt, seq, (size_t)n);
    vterm_set_size(s->vt, rows, cols);
    s->filter.restore_clamp = true;
}

const tsr_cell *store_row(const tsr_store *s, int row)
{
    return &s->cells[s->alt][(size_t)s->rowmap[s->alt][row] * (size_t)s->cols];
}

tsr_modes store_modes(tsr_store *s)
{
    std::string out;
    tsr_modes m;
    s->answers = &out;
    vterm_keyboard_key(s->vt, VTERM_KEY_UP, VTERM_MOD_NONE);
    m.app_cursor = out == "\x1bOA";
    out.clear();
    vterm_keyboard_key(s->vt, VTERM_KEY_KP_0, VTERM_MOD_NONE);
    m.app_keypad = out != "0";
    out.clear();
    vterm_keyboard_start_paste(s->vt);
    m.paste = !out.empty();
    vterm_keyboard_end_paste(s->vt);
    s->answers = nullptr;
    return m;
}

std::string store_ask(tsr_store *s, const char *query)
{
    std::string out;
    s->answers = &out;
    vterm_input_write(s->vt, query, std::strlen(query));
    s->answers = nullptr;
    return out;
}

size_t store_skippable(const tsr_store *s, const char *bytes, size_t n, std::string *pens, size_t *simple)
{
    if (simple) *simple = 0;
    // On the last row, at the bottom of the scroll region (a line feed there
    // was seen to scroll it, and the cursor has not jumped since), every
    // line feed scrolls the region; as many of them as the screen has rows
    // replace whatever the lines before them left in it, and the rows above
    // it are the same either way.
    if (!s->bottom_scrolls || s->cur_row != s->rows - 1 || s->rows > ST_MAX_ROWS) return 0;
    const size_t need = (size_t)s->rows;
    // The plain lines at the start, as the filter reads them; none while it
    // is inside a sequence or a string (whose end a pass would skip).
    size_t i = filter_plain(&s->filter, bytes, n);
    if (simple) *simple = i;
    // The end (after its CR LF) of the line that `need` more line ends
    // follow, counted back from the last.
    size_t cut = 0, after = 0;
    for (size_t at = i; at >= 2;) {
        const char *lf = static_cast<const char *>(memrchr(bytes + 1, '\n', at - 1));
        if (!lf) break;
        at = (size_t)(lf - bytes);
        if (bytes[at - 1] != '\r') continue;
        if (after++ == need) {
            cut = at + 1;
            break;
        }
    }
    if (!cut) return 0;
    for (const char *e = bytes; (e = static_cast<const char *>(std::memchr(e, 0x1B, cut - (size_t)(e - bytes))));) {
        const char *m = e + 2;
        while (*m != 'm') m++;
        // A pen that starts from the reset (ESC [ m, ESC [ 0 m, ESC [ 0 ; ...)
        // makes every pen before it moot.
        if (m == e + 2 || (e[2] == '0' && (e[3] == ';' || e[3] == 'm'))) pens->clear();
        pens->append(e, (size_t)(m + 1 - e));
        e = m + 1;
    }
    return cut;
}
