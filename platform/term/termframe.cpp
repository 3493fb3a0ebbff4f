// Frames for the terminal front end: PC cells for the frame writer, in
// terminfo's strings.
#include "termframe.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include <curses.h>
#include <term.h>

#include "cp437.h"
#include "pc.h"

namespace {

// A PC cell as the writer keeps it: character | canonical attribute << 8.
const uint32_t UNKNOWN = 0x10000;  // never equal to a PC cell
uint32_t blank_cell;

// The terminal's strings: raw for tiparm, expanded (padding done) in the
// writer's record.
const char *raw_str[FT_PARAMS];
const char *setaf, *setab, *setf, *setb;
std::string bold_on, blink_on, rev_on;
frame_terminal caps;
enum term_palette palette;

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

std::string terminfo_param(int cap, int a, int b)
{
    return cap == FT_CUP || cap == FT_CSR ? param2(raw_str[cap], a, b) : param(raw_str[cap], a);
}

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

uint32_t pc_cell(const void *c)
{
    uint32_t v;
    std::memcpy(&v, c, sizeof v);
    return v;
}

int attr_of(const void *c) { return (int)(pc_cell(c) >> 8 & 0xFF); }

int pc_width(const void *) { return 1; }

// A blank that an erase in its pen draws as it looks: the erase keeps
// only the colours (bold does not show on a blank; a blinking one is
// written, so that the cell is the same however it came).
bool pc_erasable(const void *c)
{
    if (glyph[pc_cell(c) & 0xFF] != " ") return false;
    const pen_style &s = style[attr_of(c)];
    return !s.blink && !s.rev;
}

bool pc_plain_bg(const void *c) { return style[attr_of(c)].bg <= 0; }

bool pc_same_pen(const void *a, const void *b) { return attr_of(a) == attr_of(b); }

void pc_glyph(const void *c, std::string &out) { out += glyph[pc_cell(c) & 0xFF]; }

bool pc_standout(const void *c)
{
    const pen_style &s = style[attr_of(c)];
    return s.bold || s.blink || s.rev;
}

std::string colour(const char *af, const char *f, int c)
{
    if (af) return param(af, c);
    return param(f, term_curses_colour(c));  // setf counts in the PC's order
}

void pc_pen(const void *from_cell, const void *to_cell, std::string &out)
{
    const pen_style &to = style[attr_of(to_cell)];
    const pen_style unknown = {-2, -2, false, false, false};
    pen_style from = from_cell ? style[attr_of(from_cell)] : unknown;
    if (!from_cell || (from.bold && !to.bold) || (from.blink && !to.blink) || (from.rev && !to.rev)) {
        // Only sgr0 turns an attribute off; it may take the colours with it.
        out += caps.sgr0;
        from = unknown;
    }
    if (to.bold && !from.bold) out += bold_on;
    if (to.blink && !from.blink) out += blink_on;
    if (to.rev && !from.rev) out += rev_on;
    if (to.fg >= 0 && to.fg != from.fg) out += colour(setaf, setf, to.fg);
    if (to.bg >= 0 && to.bg != from.bg) out += colour(setab, setb, to.bg);
}

const frame_ops pc_cells = {sizeof(uint32_t), &UNKNOWN,    &blank_cell, pc_width, pc_erasable,
                            pc_plain_bg,      pc_same_pen, pc_glyph,    pc_pen,   pc_standout};

// The video memory's rows as the writer's cells.
uint32_t cells_now[PC_CELLS];

}  // namespace

enum term_palette tf_palette(void) { return palette; }

void tf_init(term_frame *f, enum term_palette want, int rows, int cols)
{
    static const char *const names[FT_PARAMS] = {"cup", "hpa", "vpa",  "cuf", "cub", "cuu",
                                                 "cud", "csr", "indn", "rin", "ech", "ich"};
    for (int i = 0; i < FT_PARAMS; i++) {
        raw_str[i] = raw_cap(names[i]);
        caps.has[i] = raw_str[i] != nullptr;
    }
    caps.param = terminfo_param;
    setaf = raw_cap("setaf");
    setab = raw_cap("setab");
    setf = raw_cap("setf");
    setb = raw_cap("setb");
    struct {
        std::string *to;
        const char *name;
    } fixed[] = {{&caps.cuf1, "cuf1"}, {&caps.cub1, "cub1"},   {&caps.cuu1, "cuu1"},   {&caps.cud1, "cud1"},
                 {&caps.cr, "cr"},     {&caps.el, "el"},       {&caps.clear, "clear"}, {&caps.ind, "ind"},
                 {&caps.ri, "ri"},     {&caps.sgr0, "sgr0"},   {&bold_on, "bold"},     {&blink_on, "blink"},
                 {&rev_on, "rev"},     {&caps.civis, "civis"}, {&caps.cnorm, "cnorm"}, {&caps.cvvis, "cvvis"},
                 {&caps.rmam, "rmam"}, {&caps.smam, "smam"},   {&caps.ich1, "ich1"},   {&caps.smir, "smir"},
                 {&caps.rmir, "rmir"}};
    for (auto &x : fixed) *x.to = expand(raw_cap(x.name));
    bool bce = tigetflag("bce") > 0;
    caps.am = tigetflag("am") > 0;
    caps.xenl = tigetflag("xenl") > 0;
    caps.msgr = tigetflag("msgr") > 0;
    caps.hide_while_drawing = false;
    if (!(setaf && setab) && !(setf && setb)) want = TP_MONO;
    palette = want;
    // Without colours an erase shows as any other blank.
    caps.erase_in_pen = bce || palette == TP_MONO;
    load_styles(palette);
    blank_cell = canon(0x0720);
    for (int c = 0; c < 256; c++) {
        uint32_t u = cp437_to_unicode((uint8_t)c);
        glyph[c].clear();
        utf8_put(glyph[c], wcwidth((wchar_t)u) == 1 ? u : '?');  // one this locale cannot show in one cell
    }
    fw_init(f, &pc_cells, &caps, rows, cols, PC_ROWS, PC_COLS);
}

void tf_resize(term_frame *f, int rows, int cols) { fw_resize(f, rows, cols, PC_ROWS, PC_COLS); }

void tf_draw(term_frame *f, const uint16_t *cells, int rows, int cur_row, int cur_col, int shape)
{
    const void *row[PC_ROWS];
    if (rows > PC_ROWS) rows = PC_ROWS;
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < PC_COLS; c++) cells_now[r * PC_COLS + c] = canon(cells[r * PC_COLS + c]);
        row[r] = &cells_now[r * PC_COLS];
    }
    fw_draw(f, row, rows, cur_row, cur_col, shape);
}

std::string tf_string(const char *name) { return expand(raw_cap(name)); }

void tf_jump(term_frame *f, int row, int col) { fw_jump(f, row, col); }

void tf_message(term_frame *f, const char *const *text, int count)
{
    fw_clear(f);
    for (int i = 0; i < count && i < f->rows; i++) {
        f->out += terminfo_param(FT_CUP, i, 0);
        f->out.append(text[i], std::min(std::strlen(text[i]), (size_t)f->cols));
    }
    if (f->shape != 0) f->out += caps.civis;
    f->shape = 0;
    f->valid = false;
}
