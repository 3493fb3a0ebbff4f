// termframe's frames played into libvterm, for each kind of terminal: after
// every frame the terminal shows exactly the video memory (glyphs, colours,
// bold, blink, reverse, the cursor), whatever came before (changed cells,
// windows cleared, rows moved up or down, text typed); beyond the PC's
// screen it stays blank; and a frame with nothing changed sends nothing.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

#include <vterm.h>

#include <curses.h>
#include <term.h>

#include "cp437.h"
#include "pc.h"
#include "termcolor.h"
#include "termframe.h"
#include "test_seed.h"

namespace {

struct Vt {
    VTerm *vt;
    VTermScreen *vs;
    bool visible = true;
    Vt(int rows, int cols)
    {
        vt = vterm_new(rows, cols);
        vterm_set_utf8(vt, 1);
        vs = vterm_obtain_screen(vt);
        static VTermScreenCallbacks hooks = {};
        hooks.settermprop = [](VTermProp p, VTermValue *v, void *user) {
            if (p == VTERM_PROP_CURSORVISIBLE) static_cast<Vt *>(user)->visible = v->boolean;
            return 1;
        };
        vterm_screen_set_callbacks(vs, &hooks, this);
        vterm_screen_reset(vs, 1);
    }
    ~Vt() { vterm_free(vt); }
    void feed(const std::string &s) { vterm_input_write(vt, s.data(), s.size()); }
};

bool is_index(const VTermColor &c, int idx) { return VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx == idx; }

// Where the terminal differs from the video memory, or "".
std::string mismatch(Vt &t, const std::vector<uint16_t> &vram, int rows, int cols, term_palette p)
{
    char buf[160];
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            VTermScreenCell v;
            vterm_screen_get_cell(t.vs, VTermPos{r, c}, &v);
            uint32_t got = v.chars[0] ? v.chars[0] : ' ';
            bool outside = r >= PC_ROWS || c >= PC_COLS;
            if (outside) {
                bool black = VTERM_COLOR_IS_DEFAULT_BG(&v.bg) || is_index(v.bg, 0);
                if (got != ' ' || !black) {
                    std::snprintf(buf, sizeof buf, "beyond the screen at %d,%d: U+%04X", r, c, got);
                    return buf;
                }
                continue;
            }
            uint16_t cell = vram[(size_t)r * PC_COLS + (size_t)c];
            uint32_t u = cp437_to_unicode((uint8_t)cell);
            if (wcwidth((wchar_t)u) != 1) u = '?';
            term_style s = term_style_of((uint8_t)(cell >> 8), p);
            bool colours = p == TP_MONO
                ? VTERM_COLOR_IS_DEFAULT_FG(&v.fg) && VTERM_COLOR_IS_DEFAULT_BG(&v.bg)
                : is_index(v.fg, term_pair_fg(s.pair, p)) && is_index(v.bg, term_pair_bg(s.pair, p));
            // A blank's bold and blink do not show.
            bool blank = u == ' ';
            bool attrs = (blank || (v.attrs.bold != 0) == s.bold) && (blank || (v.attrs.blink != 0) == s.blink) &&
                (v.attrs.reverse != 0) == s.reverse;
            if (got != u || !colours || !attrs) {
                std::snprintf(buf, sizeof buf, "at %d,%d: U+%04X bold %d blink %d rev %d, wanted cell %04X", r, c, got,
                              v.attrs.bold, v.attrs.blink, v.attrs.reverse, cell);
                return buf;
            }
        }
    return "";
}

struct Step {
    std::vector<uint16_t> vram;
    int cur_row, cur_col, shape;
};

// A run of screens as programs make them: cells changed here and there,
// windows cleared, rows moved, a line typed.
std::vector<Step> screens(std::mt19937 &rng, int count)
{
    const uint8_t attrs[] = {0x07, 0x1E, 0x1F, 0x70, 0x00, 0x4F, 0x9E, 0x87, 0x3B, 0x0F, 0x17, 0xF0};
    const uint8_t chars[] = {' ', 0, 'a', 'Z', '0', 0xFF, 0xC4, 0xB3, 0xDA, 0xDB, 0x01, 0x1A, 0x7F, 0xE1, 0x82};
    auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
    auto attr = [&] { return pick(4) ? attrs[pick(sizeof attrs)] : (uint8_t)pick(256); };
    auto ch = [&] { return chars[pick(sizeof chars)]; };
    std::vector<uint16_t> v(PC_CELLS);
    for (auto &c : v) c = (uint16_t)(ch() | attr() << 8);
    std::vector<Step> out;
    for (int i = 0; i < count; i++) {
        switch (pick(4)) {
        case 0:
            for (int k = pick(30); k >= 0; k--) v[(size_t)pick(PC_CELLS)] = (uint16_t)(ch() | attr() << 8);
            break;
        case 1: {  // a window cleared
            int top = pick(PC_ROWS), left = pick(PC_COLS), a = attr(), c = pick(2) ? ' ' : 0;
            int bot = top + pick(PC_ROWS - top), right = left + pick(PC_COLS - left);
            for (int r = top; r <= bot; r++)
                for (int x = left; x <= right; x++) v[(size_t)(r * PC_COLS + x)] = (uint16_t)(c | a << 8);
            break;
        }
        case 2: {  // rows moved by n within top..bot, one row new
            int top = pick(PC_ROWS - 1), bot = top + 1 + pick(PC_ROWS - 1 - top);
            int n = 1 + pick(bot - top), up = pick(2);
            std::vector<uint16_t> old(v);
            for (int r = top; r <= bot; r++) {
                int from = up ? r + n : r - n;
                for (int x = 0; x < PC_COLS; x++)
                    v[(size_t)(r * PC_COLS + x)] =
                        from >= top && from <= bot ? old[(size_t)(from * PC_COLS + x)] : (uint16_t)(ch() | attr() << 8);
            }
            break;
        }
        default: {  // typed
            int r = pick(PC_ROWS), x = pick(PC_COLS), a = attr();
            for (int k = pick(10); k >= 0 && x < PC_COLS; k--, x++)
                v[(size_t)(r * PC_COLS + x)] = (uint16_t)(('a' + pick(26)) | a << 8);
            break;
        }
        }
        out.push_back({v, pick(PC_ROWS), pick(PC_COLS), pick(3)});
    }
    return out;
}

// The palette termframe falls back to is the one the terminal shows.
term_palette palette_for(term_palette wanted) { return tf_palette() == TP_MONO ? TP_MONO : wanted; }

TEST(TermFrame, EveryFrameShowsTheVideoMemoryOnEachKindOfTerminal)
{
    std::setlocale(LC_CTYPE, "C.UTF-8");
    const unsigned seed = test_seed(std::random_device{}());
    const struct {
        const char *term;
        term_palette palette;
    } terms[] = {{"xterm-256color", TP_16}, {"xterm", TP_8}, {"linux", TP_8}, {"screen", TP_8}, {"vt100", TP_MONO}};
    const struct {
        int rows, cols;
    } sizes[] = {{25, 80}, {24, 80}, {30, 100}};
    for (const auto &t : terms) {
        int err = 0;
        if (setupterm(t.term, -1, &err) != OK) {
            ADD_FAILURE() << "no terminfo entry for " << t.term;
            continue;
        }
        for (const auto &z : sizes) {
            SCOPED_TRACE(std::string(t.term) + " " + std::to_string(z.cols) + "x" + std::to_string(z.rows) + " " +
                         seed_note(seed));
            std::mt19937 rng(seed);
            Vt vt(z.rows, z.cols);
            term_frame f;
            tf_init(&f, t.palette, z.rows, z.cols);
            term_palette p = palette_for(t.palette);
            int shown = z.rows < PC_ROWS ? z.rows : PC_ROWS;
            const char *civis = tigetstr("civis");
            bool can_hide = civis && civis != (const char *)-1;
            int i = 0;
            for (const Step &s : screens(rng, 150)) {
                if (++i % 50 == 0) tf_resize(&f, z.rows, z.cols);  // drawn afresh now and then
                tf_draw(&f, s.vram.data(), shown, s.cur_row, s.cur_col, s.shape);
                vt.feed(f.out);
                f.out.clear();
                std::string bad = mismatch(vt, s.vram, z.rows, z.cols, p);
                ASSERT_EQ(bad, "") << "frame " << i;
                if (s.cur_row < shown) {
                    VTermPos pos;
                    vterm_state_get_cursorpos(vterm_obtain_state(vt.vt), &pos);
                    ASSERT_TRUE(pos.row == s.cur_row && pos.col == s.cur_col)
                        << "frame " << i << ": cursor " << pos.row << "," << pos.col << " wanted " << s.cur_row << ","
                        << s.cur_col;
                }
                // libvterm does not take xterm's cvvis, two modes in one
                // sequence; a vt100 cannot hide its cursor.
                if (s.shape != 2 && can_hide) {
                    ASSERT_EQ(vt.visible, s.shape != 0) << "frame " << i;
                }
                tf_draw(&f, s.vram.data(), shown, s.cur_row, s.cur_col, s.shape);
                ASSERT_EQ(f.out, "") << "frame " << i << " again";
            }
        }
        del_curterm(cur_term);
    }
}

// A terminal that scrolls when its last cell is written (am without
// xenl) and cannot turn its margin off: the bottom-right cell goes in one
// to the left and its neighbour is inserted before it. (libvterm never
// scrolls there, so only the frame that writes nothing else in the last
// column is played into it.)
TEST(TermFrame, BottomRightCellOfATerminalThatWouldScrollIsInserted)
{
    std::setlocale(LC_CTYPE, "C.UTF-8");
    // A directory of its own, removed however the test ends.
    std::string tmpl = ::testing::TempDir() + "/termframe.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    struct Gone {
        std::string dir;
        ~Gone() { (void)!std::system(("rm -rf '" + dir + "'").c_str()); }
    } gone{tmpl};
    const std::string dir = tmpl + "/terminfo";
    const std::string src = tmpl + "/entry.src";
    {
        FILE *f = std::fopen(src.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("scrolls-at-corner|xterm without xenl and rmam,\n\txenl@, rmam@, smam@, use=xterm-256color,\n", f);
        std::fclose(f);
    }
    if (std::system(("tic -x -o '" + dir + "' '" + src + "' 2>/dev/null").c_str()) != 0) GTEST_SKIP() << "no tic";
    setenv("TERMINFO", dir.c_str(), 1);
    int err = 0;
    ASSERT_EQ(setupterm("scrolls-at-corner", -1, &err), OK);
    unsetenv("TERMINFO");
    Vt vt(25, 80);
    term_frame f;
    tf_init(&f, TP_16, 25, 80);
    std::vector<uint16_t> v(PC_CELLS, 0x0720);
    tf_draw(&f, v.data(), 25, 0, 0, 1);
    v[PC_CELLS - 1] = 0x1E41;  // 'A'
    v[PC_CELLS - 2] = 0x4F42;  // B
    tf_draw(&f, v.data(), 25, 0, 0, 1);
    vt.feed(f.out);
    EXPECT_EQ(mismatch(vt, v, 25, 80, TP_16), "");
    EXPECT_EQ(f.out.find("\x1b[?7l"), std::string::npos) << "no margin to turn off";
    del_curterm(cur_term);
}

}  // namespace
