// Frames drawn on a terminal must make it show the store's screen, however
// the output arrived and whatever was drawn over it in between.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "test_seed.h"
#include "tsr_store.h"
#include "tsr_view.h"
#include "vterm_ref.h"

namespace {

// First cell where the terminal does not show rows, or "".
std::string shows(VtermRef &t, const tsr_cell *const *rows, int cur_row, int cur_col, int nrows = ST_ROWS,
                  int ncols = ST_COLS)
{
    for (int row = 0; row < nrows; row++)
        for (int col = 0; col < ncols; col++) {
            const tsr_cell &c = rows[row][col];
            if (c.width == 0) continue;
            VTermScreenCell v;
            vterm_screen_get_cell(t.screen, VTermPos{row, col}, &v);
            std::string at = "row " + std::to_string(row) + " col " + std::to_string(col) + ": ";
            uint32_t first = c.ch[0] ? c.ch[0] : ' ';
            uint32_t got = v.chars[0] ? v.chars[0] : ' ';
            if (got != first) return at + "char " + std::to_string(got) + " for " + std::to_string(first);
            for (int i = 1; i < ST_CHARS && c.ch[i - 1]; i++)
                if (v.chars[i] != c.ch[i]) return at + "combining";
            if (v.width != c.width) return at + "width";
            tsr_color bg = vterm_ref_color(v.bg, false);
            if (std::memcmp(&bg, &c.bg, sizeof bg)) return at + "background";
            if (c.ch[0] == 0) continue;
            tsr_color fg = vterm_ref_color(v.fg, true);
            if (std::memcmp(&fg, &c.fg, sizeof fg)) return at + "foreground";
            int a = c.attr;
            if (!!(a & AT_BOLD) != v.attrs.bold || !!(a & AT_ITALIC) != v.attrs.italic ||
                !!(a & AT_BLINK) != v.attrs.blink || !!(a & AT_REVERSE) != v.attrs.reverse ||
                !!(a & AT_STRIKE) != v.attrs.strike || ((a & AT_UNDER) >> AT_UNDER_SHIFT) != v.attrs.underline)
                return at + "attributes";
        }
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(t.vt), &pos);
    if (pos.row != cur_row || pos.col != cur_col) return "cursor";
    return "";
}

struct Frame {
    tsr_store *s;
    const tsr_cell *rows[64];
    explicit Frame(tsr_store *st) : s(st)
    {
        for (int r = 0; r < st->rows; r++) rows[r] = store_row(st, r);
    }
};

const char *pieces[] = {
    "word ",
    "\r\n",
    "\x1b[31m",
    "\x1b[0m",
    "\x1b[1;44m",
    "\x1b[38;5;123m",
    "\x1b[48;2;9;8;7m",
    "\x1b[4;7;9m",
    "\x1b[H",
    "\x1b[12;40H",
    "\x1b[K",
    "\x1b[2J",
    "\x1b[3L",
    "\x1b[2M",
    "\x1b[4@",
    "\x1b[3P",
    "\x1b[5X",
    "\x1b[3;20r",
    "\x1b[r",
    "\x1bM",
    "\x1b[2S",
    "\xe4\xb8\xad",
    "e\xcc\x81",
    "\t",
    "\x1b[?1049h",
    "\x1b[?1049l",
    "\x1b[25;75H",
    "\x1b[5C",
    "\x1b[79G\xe4\xb8\xad",
    "\x1b[21m",
    "\xe2\x94\x80\xe2\x94\x82",
    "\x1b[3;4m",
};

void draw(tsr_view &v, VtermRef &t, tsr_store &s)
{
    Frame f(&s);
    view_frame(&v, f.rows, s.cur_row, s.cur_col, s.cursor_visible);
    t.write(v.out);
    v.out.clear();
}

}  // namespace

TEST(View, FramesKeepAnyTerminalShowingTheStore)
{
    for (int cols : {80, 100}) {
        int rows = cols == 80 ? 25 : 30;
        unsigned seed = test_seed((unsigned)cols);
        SCOPED_TRACE(seed_note(seed));
        std::mt19937 rng(seed);
        tsr_store s;
        store_init(&s, rows, cols);
        tsr_view v;
        view_init(&v, rows, cols);
        VtermRef t(rows, cols);
        for (int frame = 0; frame < 200; frame++) {
            std::string out;
            for (int i = 0, n = (int)(rng() % 30); i < n; i++) out += pieces[rng() % (sizeof pieces / sizeof *pieces)];
            store_write(&s, out.data(), out.size());
            draw(v, t, s);
            Frame f(&s);
            std::string d = shows(t, f.rows, s.cur_row, s.cur_col, rows, cols);
            ASSERT_EQ(d, "") << cols << " columns, frame " << frame;
        }
        store_free(&s);
    }
}

TEST(View, RedrawAfterAnotherScreenSendsOnlyWhatDiffers)
{
    tsr_store s;
    store_init(&s);
    std::string out = "\x1b[1;33;44mtitle\x1b[0m\r\n$ ls\r\nfile \xe4\xb8\xad\r\n$ ";
    store_write(&s, out.data(), out.size());
    tsr_view v;
    view_init(&v);
    VtermRef t(25, 80);
    draw(v, t, s);

    // Something else drawn over rows 10 to 12 (a dialog), then the session again.
    tsr_cell box;
    std::memset(&box, 0, sizeof box);
    box.ch[0] = 0x2550;
    box.width = 1;
    box.bg = {COL_INDEXED, 4, 0, 0};
    tsr_cell rows_other[3][ST_COLS];
    const tsr_cell *rows[ST_ROWS];
    for (int r = 0; r < ST_ROWS; r++) rows[r] = store_row(&s, r);
    for (int r = 0; r < 3; r++) {
        std::memcpy(rows_other[r], rows[10 + r], sizeof rows_other[r]);
        for (int c = 3; c < 40; c++) rows_other[r][c] = box;
        rows[10 + r] = rows_other[r];
    }
    view_frame(&v, rows, 11, 5, true);
    t.write(v.out);
    v.out.clear();
    EXPECT_EQ(shows(t, rows, 11, 5), "");

    draw(v, t, s);
    Frame f(&s);
    EXPECT_EQ(shows(t, f.rows, s.cur_row, s.cur_col), "");
    // The redraw went only to the three rows of the dialog and the cursor.
    view_frame(&v, rows, 11, 5, true);
    v.out.clear();
    view_frame(&v, f.rows, s.cur_row, s.cur_col, true);
    const std::string &redraw = v.out;
    for (size_t at = redraw.find("\x1b["); at != std::string::npos; at = redraw.find("\x1b[", at + 1)) {
        size_t end = redraw.find_first_not_of("0123456789;", at + 2);
        if (end == std::string::npos || redraw[end] != 'H') continue;
        int row = std::atoi(redraw.c_str() + at + 2);
        EXPECT_TRUE((row >= 11 && row <= 13) || row == s.cur_row + 1) << "moved to row " << row;
    }
    EXPECT_LT(redraw.size(), 3u * 80u);
    store_free(&s);
}

TEST(View, PenSequences)
{
    struct {
        tsr_color fg, bg;
        uint16_t attr;
        const char *sgr;
    } cases[] = {
        {{COL_DEFAULT, 0, 0, 0}, {COL_DEFAULT, 0, 0, 0}, 0, "\x1b[0m"},
        {{COL_INDEXED, 1, 0, 0}, {COL_INDEXED, 4, 0, 0}, AT_BOLD, "\x1b[0;1;31;44m"},
        {{COL_INDEXED, 14, 0, 0}, {COL_INDEXED, 9, 0, 0}, AT_BLINK, "\x1b[0;5;96;101m"},
        {{COL_INDEXED, 200, 0, 0}, {COL_RGB, 1, 2, 3}, 2 << AT_UNDER_SHIFT, "\x1b[0;21;38;5;200;48;2;1;2;3m"},
        {{COL_DEFAULT, 0, 0, 0}, {COL_DEFAULT, 0, 0, 0}, AT_ITALIC | AT_REVERSE | AT_STRIKE, "\x1b[0;3;7;9m"},
        {{COL_INDEXED, 2, 0, 0},
         {COL_DEFAULT, 0, 0, 0},
         AT_BOLD | AT_FAINT | AT_CONCEAL | AT_OVERLINE,
         "\x1b[0;1;2;8;53;32m"},
    };
    for (auto &c : cases) {
        tsr_cell cell;
        std::memset(&cell, 0, sizeof cell);
        cell.fg = c.fg;
        cell.bg = c.bg;
        cell.attr = c.attr;
        EXPECT_EQ(view_sgr(cell), c.sgr);
    }
}

// Faint, conceal and overline come back when the session is drawn again
// over what covered it, and in the pen left for the program. libvterm's
// screen does not show them: a store stands for the terminal.
TEST(View, RedrawKeepsFaintConcealAndOverline)
{
    tsr_store s, term;
    store_init(&s);
    store_init(&term);
    std::string out = "\x1b[?1049h\x1b[H\x1b[2;31mfaint\x1b[0m \x1b[8msecret\x1b[28m \x1b[53;1;44mover\x1b[0m\r\n"
                      "\x1b[2;8;53mall\x1b[m plain \x1b[2;8;53m";  // the pen left on all three
    store_write(&s, out.data(), out.size());
    tsr_view v;
    view_init(&v);
    auto draw_on = [&](const tsr_cell *const *rows) {
        view_frame(&v, rows, s.cur_row, s.cur_col, true);
        store_write(&term, v.out.data(), v.out.size());
        v.out.clear();
    };
    Frame f(&s);
    draw_on(f.rows);
    tsr_cell box[2][ST_COLS];
    const tsr_cell *covered[ST_ROWS];
    for (int r = 0; r < ST_ROWS; r++) covered[r] = f.rows[r];
    for (int r = 0; r < 2; r++) {
        for (int c = 0; c < ST_COLS; c++) {
            std::memset(&box[r][c], 0, sizeof box[r][c]);
            box[r][c].ch[0] = 0x2550;
            box[r][c].width = 1;
        }
        covered[r] = box[r];
    }
    draw_on(covered);
    draw_on(f.rows);
    view_pen(&v, s.pen);
    store_write(&term, v.out.data(), v.out.size());
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < ST_COLS; c++) {
            const tsr_cell &want = f.rows[r][c], &got = store_row(&term, r)[c];
            if (want.ch[0]) EXPECT_TRUE(cell_equal(want, got)) << "row " << r << " col " << c;
            else
                EXPECT_TRUE((got.ch[0] == 0 || got.ch[0] == ' ') && !(got.attr & AT_EXTRA))
                    << "row " << r << " col " << c;
        }
    EXPECT_EQ(store_row(&term, 0)[0].attr & AT_EXTRA, AT_FAINT);
    EXPECT_EQ(store_row(&term, 0)[6].attr & AT_EXTRA, AT_CONCEAL);
    EXPECT_EQ(store_row(&term, 0)[13].attr & AT_EXTRA, AT_OVERLINE);
    EXPECT_EQ(store_row(&term, 1)[0].attr & AT_EXTRA, AT_EXTRA);
    EXPECT_EQ(term.pen.attr, s.pen.attr);
    store_free(&s);
    store_free(&term);
}

// Another program left the terminal with a pen of its own: the frame after
// the view is invalidated clears and draws in the store's colours, blanks
// included, not in what the terminal was left with.
TEST(View, InvalidatedViewDrawsNothingInTheTerminalsOldPen)
{
    tsr_store s;
    store_init(&s);
    std::string out = "\x1b[1;33;44mtitle\x1b[0m\r\nplain";
    store_write(&s, out.data(), out.size());
    tsr_view v;
    view_init(&v);
    VtermRef t(25, 80);
    draw(v, t, s);
    t.write("\x1b[H\x1b[2Jforeign\x1b[5;4;31;42m");
    view_invalidate(&v);
    draw(v, t, s);
    Frame f(&s);
    EXPECT_EQ(shows(t, f.rows, s.cur_row, s.cur_col), "");
    store_free(&s);
}

// The session's program keeps its own scroll region while the pop-up draws
// (the kit never sets one): frames move up and down only absolutely, as a
// relative move or a line feed would stop at the region's margin or scroll.
TEST(View, FramesHoldInTheProgramsScrollRegion)
{
    tsr_store s;
    store_init(&s);
    std::string out;
    for (int r = 0; r < 25; r++) out += "\x1b[" + std::to_string(r + 1) + ";" + std::to_string(r + 1) + "Hrow";
    store_write(&s, out.data(), out.size());
    tsr_view v;
    view_init(&v);
    VtermRef t(25, 80);
    t.write("\x1b[5;8r");
    draw(v, t, s);
    Frame f(&s);
    EXPECT_EQ(shows(t, f.rows, s.cur_row, s.cur_col), "");
    // A row at a time, the cursor going down through the region's margin.
    for (int r = 0; r < 25; r += 3) {
        out = "\x1b[" + std::to_string(r + 1) + ";2HX";
        store_write(&s, out.data(), out.size());
        draw(v, t, s);
        Frame g(&s);
        ASSERT_EQ(shows(t, g.rows, s.cur_row, s.cur_col), "") << "row " << r;
    }
    store_free(&s);
}
