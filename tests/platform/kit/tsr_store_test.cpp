// The session's screen store against libvterm's own screen layer: the same
// output must give the same cells, cursor and modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "store_check.h"
#include "test_seed.h"
#include "tsr_store.h"
#include "vterm_ref.h"

namespace {

std::string show(const tsr_color &c)
{
    return std::to_string(c.kind) + ":" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// First difference between the store and the oracle, or "". A terminal
// that was drawn on shows an erased cell as a blank of its background.
std::string compare(tsr_store &s, VtermRef &o, bool drawn = false)
{
    for (int row = 0; row < ST_ROWS; row++) {
        const tsr_cell *line = store_row(&s, row);
        for (int col = 0; col < ST_COLS; col++) {
            VTermScreenCell v;
            vterm_screen_get_cell(o.screen, VTermPos{row, col}, &v);
            const tsr_cell &c = line[col];
            std::string at = "row " + std::to_string(row) + " col " + std::to_string(col) + ": ";
            if (c.width == 0) {
                if (col == 0 || line[col - 1].width != 2) return at + "stray continuation";
                continue;
            }
            if (drawn && c.ch[0] == 0 && (v.chars[0] == ' ' || v.chars[0] == 0)) v.chars[0] = 0;
            for (int i = 0; i < ST_CHARS; i++) {
                uint32_t want = v.chars[i] == (uint32_t)-1 ? 0 : v.chars[i];
                if (c.ch[i] != want) return at + "char " + std::to_string(c.ch[i]) + " != " + std::to_string(want);
                if (!want) break;
            }
            if (c.width != v.width) return at + "width";
            tsr_color bg = vterm_ref_color(v.bg, false);
            if (std::memcmp(&bg, &c.bg, sizeof bg)) return at + "bg " + show(c.bg) + " != " + show(bg);
            if (c.ch[0] == 0) continue;  // an erased cell shows only its background
            tsr_color fg = vterm_ref_color(v.fg, true);
            if (std::memcmp(&fg, &c.fg, sizeof fg)) return at + "fg " + show(c.fg) + " != " + show(fg);
            int a = c.attr;
            if (!!(a & AT_BOLD) != v.attrs.bold || !!(a & AT_ITALIC) != v.attrs.italic ||
                !!(a & AT_BLINK) != v.attrs.blink || !!(a & AT_REVERSE) != v.attrs.reverse ||
                !!(a & AT_STRIKE) != v.attrs.strike || ((a & AT_UNDER) >> AT_UNDER_SHIFT) != v.attrs.underline)
                return at + "attributes";
        }
    }
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(o.vt), &pos);
    if (pos.row != s.cur_row || pos.col != s.cur_col) return "cursor";
    return "";
}

struct Case {
    const char *name;
    std::string output;
};

const Case cases[] = {
    {"text, line ends and wrapping", "hello\r\nworld " + std::string(100, 'x') + "\r\nend"},
    {"scrolling the whole screen",
     [] {
         std::string s;
         for (int i = 0; i < 60; i++) s += "line " + std::to_string(i) + "\r\n";
         return s;
     }()},
    {"scroll region, reverse index, insert and delete lines",
     "a\r\nb\r\nc\r\nd\r\ne\r\nf\x1b[2;5r\x1b[5;1H\n\n\nX\x1b[2;1H\x1bM\x1bMY\x1b[3;1H\x1b[2L\x1b[1M\x1b[r\x1b[3S\x1b[2T"},
    {"left and right margins", "\x1b[?69h\x1b[5;20s\x1b[1;1H" + std::string(200, 'm') + "\x1b[3;1H\x1b[2L\x1b[?69l"},
    {"insert, delete and erase characters", "abcdefghij\x1b[1;3H\x1b[2@XY\x1b[3P\x1b[2X\r\n0123456789\x1b[5G\x1b[1K"},
    {"erase display and line with a background",
     "\x1b[41mfilled\x1b[2J\x1b[44;1;4m\x1b[3;3Htext\x1b[K\x1b[5;1H\x1b[1J\x1b[0m\x1b[10;10H\x1b[42m\x1b[J"},
    {"colours: 16, 256 and direct",
     "\x1b[31ma\x1b[91mb\x1b[38;5;200mc\x1b[48;5;17md\x1b[38;2;10;200;30me\x1b[48;2;1;2;3mf\x1b[39;49mg\x1b[0m"},
    {"attributes", "\x1b[1mb\x1b[3mi\x1b[4mu\x1b[21md\x1b[5mk\x1b[7mr\x1b[9ms\x1b[22;23;24;25;27;29mn"},
    {"wide and combining characters", "\xe4\xb8\xad\xe6\x96\x87 e\xcc\x81 a\xcc\x81\xcc\x82\r\n\x1b[79G\xe4\xb8\xad|"},
    {"alternate screen and back", "main screen\x1b[?1049h\x1b[5;5Halt text\x1b[?1049lafter"},
    {"alternate screen kept while shown", "main\x1b[?1049h\x1b[2;2Hon the alternate\x1b[H\x1b[2Ktop"},
    {"tabs, backspace, save and restore the cursor", "a\tb\tc\x08\x08Z\0337\x1b[10;10Hq\0338w\r\n\x1b[3g\tT"},
    {"screen alignment pattern", "\x1b#8"},
    {"a restored cursor that origin mode takes back", "\x1b[?6h\x1b[22;22r\x1b[?1049l\x1b[?1047l"},
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class StoreCase : public ::testing::TestWithParam<Case> {};

TEST_P(StoreCase, MatchesLibvtermScreen)
{
    tsr_store s;
    store_init(&s);
    VtermRef o;
    // Fed in two pieces split mid-sequence, as reads split them.
    const std::string &out = GetParam().output;
    size_t half = out.size() / 2;
    store_write(&s, out.data(), half);
    store_write(&s, out.data() + half, out.size() - half);
    o.write(out);
    EXPECT_EQ(compare(s, o), "") << GetParam().name;
    store_free(&s);
}

INSTANTIATE_TEST_SUITE_P(Output, StoreCase, ::testing::ValuesIn(cases));

// Faint, conceal and overline, which libvterm's screen does not show: the
// store keeps them in its cells (per cell, of FILTER_FAINT 1, CONCEAL 2,
// OVERLINE 4) and everything else as libvterm has it, however the writes
// cut the output.
struct Extra {
    const char *name;
    std::string output;
    const char *want;  // the extras of row 0's first cells, one digit each
};

const Extra extras[] = {
    {"faint, with bold, and 22 ending both", "\x1b[2ma\x1b[1mb\x1b[22mc\x1b[1md", "1100"},
    {"conceal and 28", "\x1b[8ma\x1b[31mb\x1b[28mc", "220"},
    {"overline and 55", "\x1b[53ma\x1b[4mb\x1b[55mc", "440"},
    {"all three, in one with colours", "\x1b[1;2;31;8;44;53ma\x1b[22;39mb\x1b[28;55mc", "760"},
    {"SGR 0, an empty SGR and an empty first argument", "\x1b[2;8;53ma\x1b[0mb\x1b[2;8mc\x1b[md\x1b[53;31me\x1b[;2mf",
     "703041"},
    {"colour arguments are colours", "\x1b[38;5;2ma\x1b[48;5;8mb\x1b[38;2;2;8;53mc\x1b[38:2:2:8:53md\x1b[48;5;2;53me",
     "00004"},
    {"colon forms and sub-parameters", "\x1b[38:2::2:8:53;8ma\x1b[0;38:5:8;2mb\x1b[0;2:1mc\x1b[4:2;53md\x1b[0:2me",
     "21150"},
    {"more than 16 arguments, split",
     "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;2;38;5;8;53ma\x1b[0;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;8mb", "52"},
    {"saved and restored with the cursor",
     "\x1b[2m\x1b"
     "7\x1b[0;53m\x1b[1;2Hb\x1b"
     "8a",
     "14"},
    {"saved with 1048 and 1049", "\x1b[8m\x1b[?1048h\x1b[0mb\x1b[?1048la\x1b[53m\x1b[?1049h\x1b[0mx\x1b[?1049lc", "26"},
    {"DECSTR and RIS reset them",
     "\x1b[2;8;53m\x1b[!pa\x1b[2;8;53m\x1b"
     "cb",
     "00"},
    {"a reset leaves the pen saved with the cursor, as libvterm does",
     "\x1b[53;32m\x1b"
     "7\x1b[!p\x1b"
     "8a",
     "4"},
    {"erased cells keep the background only", "\x1b[2;8;53;41m\x1b[2J\x1b[Ha\x1b[3X", "7000"},
};

void PrintTo(const Extra &c, std::ostream *os) { *os << c.name; }

class StoreExtra : public ::testing::TestWithParam<Extra> {};

TEST_P(StoreExtra, KeptInTheCells)
{
    const Extra &c = GetParam();
    // libvterm takes the output as the filter hands it on (it breaks on
    // more than 16 arguments).
    VtermRef o;
    tsr_filter f;
    filter_init(
        &f, [](const char *b, size_t n, void *ref) { static_cast<VtermRef *>(ref)->write(std::string(b, n)); }, &o);
    filter_write(&f, c.output.data(), c.output.size());
    for (size_t cut = 0; cut <= c.output.size(); cut++) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        tsr_store s;
        store_init(&s);
        store_write(&s, c.output.data(), cut);
        store_write(&s, c.output.data() + cut, c.output.size() - cut);
        std::string got;
        for (size_t col = 0; col < std::strlen(c.want); col++)
            got += (char)('0' + ((store_row(&s, 0)[col].attr & AT_EXTRA) >> AT_EXTRA_SHIFT));
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(compare(s, o), "");
        store_free(&s);
    }
}

INSTANTIATE_TEST_SUITE_P(FaintConcealOverline, StoreExtra, ::testing::ValuesIn(extras));

// DECSTR puts the pen back to normal rendition, as terminals do (libvterm
// 0.1.4 keeps its own).
TEST(Store, SoftResetPutsThePenBack)
{
    tsr_store s;
    store_init(&s);
    const std::string out = "\x1b[1;4;31;44;2;8;53m\x1b[!pa";
    store_write(&s, out.data(), out.size());
    tsr_cell want;
    std::memset(&want, 0, sizeof want);
    want.ch[0] = 'a';
    want.width = 1;
    EXPECT_TRUE(cell_equal(store_row(&s, 0)[0], want)) << store_row(&s, 0)[0].attr;
    store_free(&s);
}

// Random mixes of text, colours, motion, scrolling and erasing.
TEST(Store, RandomOutputMatchesLibvtermScreen)
{
    static const char *pieces[] = {
        "word ",
        "\r\n",
        "\n",
        "\x1b[31m",
        "\x1b[0m",
        "\x1b[1;44m",
        "\x1b[38;5;123m",
        "\x1b[48;2;9;8;7m",
        "\x1b[H",
        "\x1b[12;40H",
        "\x1b[K",
        "\x1b[1K",
        "\x1b[J",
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
        "\x1b[T",
        "\xe4\xb8\xad",
        "e\xcc\x81",
        "\t",
        "\b",
        "\x1b[?1049h",
        "\x1b[?1049l",
        "\x1b[25;75H",
        "\x1b[A",
        "\x1b[5C",
        "\x1b[?25l",
        "\x1b[?25h",
    };
    unsigned seed = test_seed(5);
    SCOPED_TRACE(seed_note(seed));
    std::mt19937 rng(seed);
    for (int round = 0; round < 20; round++) {
        tsr_store s;
        store_init(&s);
        VtermRef o;
        std::string out;
        for (int i = 0; i < 400; i++) out += pieces[rng() % (sizeof pieces / sizeof *pieces)];
        store_write(&s, out.data(), out.size());
        o.write(out);
        std::string d = compare(s, o);
        EXPECT_EQ(d, "") << "round " << round;
        store_free(&s);
        if (!d.empty()) break;
    }
}

TEST(Store, ModesAndPropertiesFollowTheProgram)
{
    tsr_store s;
    store_init(&s);
    tsr_modes m = store_modes(&s);
    EXPECT_FALSE(m.app_cursor || m.app_keypad || m.paste);
    std::string on = "\x1b[?1h\x1b=\x1b[?2004h\x1b[?1002h\x1b[?25l\x1b[4 q";
    store_write(&s, on.data(), on.size());
    m = store_modes(&s);
    EXPECT_TRUE(m.app_cursor && m.app_keypad && m.paste);
    EXPECT_EQ(s.mouse, VTERM_PROP_MOUSE_DRAG);
    EXPECT_FALSE(s.cursor_visible);
    EXPECT_EQ(s.cursor_shape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
    EXPECT_FALSE(s.cursor_blink);
    std::string off = "\x1b[?1l\x1b>\x1b[?2004l\x1b[?1002l";
    store_write(&s, off.data(), off.size());
    m = store_modes(&s);
    EXPECT_FALSE(m.app_cursor || m.app_keypad || m.paste);
    EXPECT_EQ(s.mouse, VTERM_PROP_MOUSE_NONE);
    store_free(&s);
}

// Output that broke the store or libvterm under it: each leaves the store
// whole, and what libvterm parses soundly afterwards still shows.
struct Hostile {
    const char *name;
    std::string output;
    const char *next;  // the write after it
};

const Hostile hostile[] = {
    {"C1 control in UTF-8 at column 0, then an erase",
     "\x1b[1;1H\xc2\x85\x1b[K\xc2\x9b"
     "5C\x1bH",
     ""},
    {"17 parameters", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1m", ""},
    {"true-colour theme in sub-parameters", "\x1b[38:2:59:66:97;48:2:36:40:59;58:2:224:175:104;4:3m", ""},
    {"DA reply of 17 parameters", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28;29;30;31;32;33c", ""},
    {"40 separators in a mode", "\x1b[?" + std::string(40, ';') + "h", ""},
    {"status request libvterm answers wrongly", "\x1bP$q\"p\x1b\\", ""},
    {"an argument of 20 digits", "\x1b[99999999999999999999m\x1b[99999999999999999999C", ""},
    {"a repeat before any character", "\x1b[b\x1b[5b", ""},
    {"a repeat after a C1 control", "\xc2\x85\x1b[5b", ""},
    {"a repeat after the alignment pattern", "\x1b#8\x1b[b", ""},
    {"a wide character pushed into the last column", "\x1b[1;79H\xe4\xb8\xad\r\x1b[@\x1b[2@", ""},
    {"a wide character cut by an erase", "\xe4\xb8\xad\r\x1b[X\x1b[3;1H\xe4\xb8\xad\x1b[2G\x1b[K", ""},
    {"an OSC split between writes", "\x1b]0;a\x01b\x1b", "\\"},
};

void PrintTo(const Hostile &c, std::ostream *os) { *os << c.name; }

class StoreHostile : public ::testing::TestWithParam<Hostile> {};

TEST_P(StoreHostile, LeavesTheStoreWhole)
{
    tsr_store s;
    store_init(&s);
    std::string out = GetParam().output;
    // Whole, and byte by byte as the slowest reads would bring it.
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 0) store_write(&s, out.data(), out.size());
        else
            for (char c : out) store_write(&s, &c, 1);
        EXPECT_EQ(store_check(s), "") << "pass " << pass;
    }
    std::string after = std::string(GetParam().next) + "\x1b[0m\x1b[H\x1b[2Jok";
    store_write(&s, after.data(), after.size());
    EXPECT_EQ(store_check(s), "");
    const tsr_cell *row = store_row(&s, 0);
    EXPECT_EQ(row[0].ch[0], (uint32_t)'o');
    EXPECT_EQ(row[1].ch[0], (uint32_t)'k');
    EXPECT_EQ(s.cur_row, 0);
    EXPECT_EQ(s.cur_col, 2);
    store_free(&s);
}

INSTANTIATE_TEST_SUITE_P(Output, StoreHostile, ::testing::ValuesIn(hostile));

// A terminal made smaller than a program's scroll region, margins and
// saved cursor: libvterm 0.1.4 keeps them past the screen's edge and broke
// at the next scroll or restore.
TEST(Store, ShrinkingPastScrollRegionAndSavedCursor)
{
    const char *const before[] = {"\x1b[20;25r\x1b[25;75H\0337", "\x1b[?69h\x1b[60;70s\x1b[25;r\x1b[?1048h"};
    const char *const after[] = {"\n\n\n\x1bMx", "\0338x\n\x1b[L", "\x1b[?1048ly\n\n", "\x1b[2Sz\x1b[T"};
    for (const char *b : before)
        for (const char *a : after) {
            tsr_store s;
            store_init(&s);
            store_write(&s, b, std::strlen(b));
            store_resize(&s, 10, 40);
            store_write(&s, a, std::strlen(a));
            EXPECT_EQ(store_check(s), "") << b << " then " << a;
            store_resize(&s, 2, 2);
            store_write(&s, a, std::strlen(a));
            EXPECT_EQ(store_check(s), "") << b << " then " << a;
            store_free(&s);
        }
}

// A one-column terminal: libvterm's double-width line there is no column
// wide, and its cursor went to column -1.
TEST(Store, OneColumnTerminal)
{
    tsr_store s;
    store_init(&s);
    store_resize(&s, 10, 1);
    std::string out = "x\x1bH\x1b[3;1H\x1b#6ab\x1b#6\x1b[5;5H";
    store_write(&s, out.data(), out.size());
    VTermPos p;
    vterm_state_get_cursorpos(s.state, &p);
    EXPECT_GE(p.col, 0);
    EXPECT_EQ(store_check(s), "");
    store_free(&s);
}

// libvterm's calls as a broken libvterm might make them: nothing outside
// the screen is touched, and the store stays whole.
TEST(Store, CallsFromLibvtermAreBounded)
{
    const VTermStateCallbacks *cb = store_callbacks();
    tsr_store s;
    store_init(&s);
    std::string wide = "\x1b[1;1H" + std::string(10, 'x') + "\xe4\xb8\xad\xe4\xb8\xad" + "\x1b[25;79H\xe4\xb8\xad";
    store_write(&s, wide.data(), wide.size());
    const int big = 1 << 30;
    VTermRect rects[] = {
        {0, 1, -1, 80},         {0, 1, -5, -1}, {-3, 2, 0, 80},  {24, 30, 0, 80}, {0, 25, 79, 200},
        {-big, big, -big, big}, {5, 2, 0, 80},  {0, 25, 40, 10}, {0, 25, 11, 12},
    };
    uint32_t chars[] = {'a', 0};
    VTermGlyphInfo glyph = {};
    glyph.chars = chars;
    for (const VTermRect &r : rects) {
        std::string at = std::to_string(r.start_row) + ".." + std::to_string(r.end_row) + " x " +
            std::to_string(r.start_col) + ".." + std::to_string(r.end_col);
        cb->erase(r, 0, &s);
        EXPECT_EQ(store_check(s), "") << "erase " << at;
        for (int d : {-1, 1, -big, big}) {
            cb->scrollrect(r, d, 0, &s);
            EXPECT_EQ(store_check(s), "") << "scroll " << d << " " << at;
            VTermRect to = {r.start_row + d % 7, r.end_row + d % 7, r.start_col - d % 3, r.end_col - d % 3};
            cb->moverect(to, r, &s);
            EXPECT_EQ(store_check(s), "") << "move " << d << " " << at;
        }
        for (int w : {-1, 0, 1, 2, 3}) {
            glyph.width = w;
            cb->putglyph(&glyph, VTermPos{r.start_row, r.start_col}, &s);
            cb->putglyph(&glyph, VTermPos{r.end_row - 1, r.end_col - 1}, &s);
            EXPECT_EQ(store_check(s), "") << "glyph of width " << w << " at " << at;
        }
        cb->movecursor(VTermPos{r.start_row, r.start_col}, VTermPos{0, 0}, 1, &s);
        EXPECT_EQ(store_check(s), "") << "cursor at " << at;
        store_write(&s, wide.data(), wide.size());
    }
    store_free(&s);
}

// libvterm resets its own state on RIS and DECSTR but tells the store
// nothing of the screen, reverse video or mouse: the store follows them
// itself, a reset split between writes too.
TEST(Store, ResetsPutTheModesBack)
{
    struct {
        const char *name;
        std::vector<std::string> writes;
        bool alt;
    } cases[] = {
        {"RIS", {"x\x1b[?5h\x1b[?1000h\x1b[?25l\x1b[?1049hon alt\033c"}, false},
        {"RIS split", {"\x1b[?5h\x1b[?1002h\x1b[?1049h\x1b", "c"}, false},
        {"DECSTR", {"\x1b[?5h\x1b[?1003h\x1b[?25l\x1b[!p"}, false},
        {"DECSTR split, on the alternate screen", {"\x1b[?1049h\x1b[?5h\x1b[?1000h\x1b[", "!", "p"}, true},
        {"RIS ending a title", {"\x1b[?5h\x1b[?1000h\x1b]0;title\x1b", "c"}, false},
        {"DECSTR with an argument", {"\x1b[?5h\x1b[?1000h\x1b[1!p"}, false},
    };
    for (auto &c : cases) {
        tsr_store s;
        store_init(&s);
        for (const std::string &w : c.writes) store_write(&s, w.data(), w.size());
        EXPECT_EQ(s.reverse, 0) << c.name;
        EXPECT_EQ(s.mouse, VTERM_PROP_MOUSE_NONE) << c.name;
        EXPECT_EQ(s.cursor_visible, 1) << c.name;
        EXPECT_EQ(s.alt, c.alt ? 1 : 0) << c.name;
        EXPECT_FALSE(store_modes(&s).paste) << c.name;
        EXPECT_EQ(store_row(&s, 0)[0].ch[0], 0u) << c.name;
        store_free(&s);
    }
    // Not a reset: ESC c's bytes apart, or other sequences ending in p.
    tsr_store s;
    store_init(&s);
    std::string o = "\x1b[?5h\x1b[?1000hc\x1b[1p\x1b[!x";
    store_write(&s, o.data(), o.size());
    EXPECT_EQ(s.reverse, 1);
    EXPECT_EQ(s.mouse, VTERM_PROP_MOUSE_CLICK);
    store_free(&s);
}

// A new size keeps the rows around the cursor, as a terminal keeps them.
TEST(Store, ResizeKeepsTheRowsAroundTheCursor)
{
    tsr_store s;
    store_init(&s, 30, 100);
    std::string o;
    for (int i = 1; i <= 30; i++) o += "line " + std::to_string(i) + (i < 30 ? "\r\n" : "");
    o += "\x1b[1;97H\xe4\xb8\xad";
    store_write(&s, o.data(), o.size());
    store_resize(&s, 20, 98);
    EXPECT_EQ(s.rows, 20);
    EXPECT_EQ(s.cols, 98);
    // The cursor was on the top row (after the wide character).
    EXPECT_EQ(s.cur_row, 0);
    EXPECT_EQ(store_row(&s, 0)[0].ch[0], (uint32_t)'l');
    EXPECT_EQ(store_row(&s, 0)[96].width, 2);
    store_write(&s, "\x1b[30;1H", 7);  // to the last row, 20
    store_resize(&s, 10, 98);
    EXPECT_EQ(s.cur_row, 9);
    std::string last;
    for (int c = 0; c < 7; c++) last += (char)store_row(&s, 9)[c].ch[0];
    EXPECT_EQ(last, "line 20");
    store_resize(&s, 12, 40);
    EXPECT_EQ(store_row(&s, 9)[0].ch[0], (uint32_t)'l');
    EXPECT_EQ(store_row(&s, 11)[0].ch[0], 0u);
    store_write(&s, "\x1b[12;40Hz", 9);
    EXPECT_EQ(store_row(&s, 11)[39].ch[0], (uint32_t)'z');
    store_free(&s);
}

// A store that is behind leaves lines of text unparsed that the lines
// after them scroll off: it ends with the cells, cursor and pen of one that
// parsed every byte, whatever screen, scroll region or cursor it started
// from.
TEST(Store, LinesPassedWhenBehindLeaveTheSameScreen)
{
    static const char *words[] = {"word ",
                                  "\x1b[1;31m",
                                  "\x1b[0m",
                                  "\x1b[38;5;200m",
                                  "\x1b[48:2::1:2:3m",
                                  "\t",
                                  "\xe4\xb8\xad",
                                  "e\xcc\x81",
                                  "caf\xc3\xa9 ",
                                  "\x1b[7mrev\x1b[27m",
                                  "x\b",
                                  "\a",
                                  "\x1b[m",
                                  "\x1b[0;4;33m",
                                  "\x1b[01m",
                                  "\x1b[0:3m",
                                  "\xf0\x9f\x98\x80",
                                  "\xc2\xa0"};
    // Now and then what no line may be passed over: C1 in UTF-8, invalid
    // UTF-8, a cut character, a cursor move.
    static const char *breakers[] = {"\xc2\x85", "\xc2\x9b\x32\x41", "\xff", "\xe4\xb8", "\x1b[2A", "\x1b[Hx\x1b[99B"};
    struct {
        const char *name;
        int rows, cols;
        const char *start;
    } cases[] = {
        {"full screen, cursor at the bottom", 25, 80, "\x1b[25;1H"},
        {"cursor at the top, then at the bottom", 25, 80, "\x1b[H"},
        {"below a scroll region: nothing passed", 24, 80, "\x1b[5;20r\x1b[24;1H"},
        {"at the bottom of a scroll region", 30, 100, "\x1b[2;30r\x1b[30;1H"},
        {"above a scroll region", 25, 80, "\x1b[10;25r\x1b[1;1H"},
        {"the alternate screen", 25, 80, "\x1b[?1049h\x1b[25;1H"},
        // libvterm keeps the left and right margins set before DECLRMM and
        // scrolls between them once it is on: no line leaves the screen.
        {"margins of one column: nothing passed", 1, 17, "a\r\n\x1b[?69l\x1b[1;1s\x1b[?69h\x1b[;r"},
        // Margins set after the last scroll, past the screen's edge, where
        // libvterm scrolls nothing.
        {"margins past the edge: nothing passed", 1, 2, "a\r\n\x1b[?69h\x1b[5;s\x1b[5;5H"},
    };
    for (auto &c : cases) {
        unsigned seed = test_seed(7);
        SCOPED_TRACE(seed_note(seed));
        std::mt19937 rng(seed);
        std::string out = c.start;
        for (int line = 0; line < 400; line++) {
            for (int w = 0, n = (int)(rng() % 20); w < n; w++) out += words[rng() % (sizeof words / sizeof *words)];
            if (rng() % 40 == 0) out += breakers[rng() % (sizeof breakers / sizeof *breakers)];
            out += rng() % 8 ? "\r\n" : "\n";
        }
        tsr_store all, behind;
        store_init(&all, c.rows, c.cols);
        store_init(&behind, c.rows, c.cols);
        store_write(&all, out.data(), out.size());
        // As the parser does: at each line's start, what may be passed is.
        size_t at = std::strlen(c.start), passed = 0;
        store_write(&behind, out.data(), at);
        bool line_start = true;  // the flood starts a line, after whatever the start set
        while (at < out.size()) {
            std::string pens;
            size_t cut = line_start ? store_skippable(&behind, out.data() + at, out.size() - at, &pens) : 0;
            if (cut) {
                store_write(&behind, pens.data(), pens.size());
                at += cut;
                passed += cut;
                continue;
            }
            size_t end = out.find("\r\n", at);
            end = end == std::string::npos ? out.size() : end + 2;
            store_write(&behind, out.data() + at, end - at);
            line_start = end >= 2 && out.compare(end - 2, 2, "\r\n") == 0;
            at = end;
        }
        EXPECT_EQ(store_check(behind), "") << c.name;
        for (int r = 0; r < c.rows; r++)
            ASSERT_EQ(std::memcmp(store_row(&all, r), store_row(&behind, r), sizeof(tsr_cell) * (size_t)c.cols), 0)
                << c.name << ", row " << r;
        EXPECT_EQ(all.cur_row, behind.cur_row) << c.name;
        EXPECT_EQ(all.cur_col, behind.cur_col) << c.name;
        EXPECT_TRUE(cell_equal(all.pen, behind.pen)) << c.name;
        bool none = std::string(c.name).find("nothing passed") != std::string::npos;
        EXPECT_EQ(passed == 0, none) << c.name << ": " << passed << " bytes passed";
        store_free(&all);
        store_free(&behind);
    }
}

// A string (OSC, DCS, APC) open across line ends holds lines that are no
// text: nothing inside it is passed, nor its end; the lines after it are.
TEST(Store, LinesPassedNeverInsideAString)
{
    struct {
        const char *name, *open, *end;
    } cases[] = {
        {"OSC ended by BEL", "\x1b]0;", "\a"},
        {"OSC ended by ST", "\x1b]2;", "\x1b\\"},
        {"DCS", "\x1bP+q", "\x1b\\"},
        {"APC", "\x1b_Ga=T;", "\x1b\\"},
    };
    for (auto &c : cases) {
        std::string out = "\x1b[25;1H";
        for (int i = 0; i < 3; i++) out += "scroll\r\n";
        out += c.open;
        for (int i = 0; i < 100; i++) out += "in " + std::to_string(i) + "\r\n";
        out += c.end;
        for (int i = 0; i < 100; i++) out += "after " + std::to_string(i) + "\r\n";
        out += "call (212) 555-0199";
        tsr_store all, behind;
        store_init(&all, 25, 80);
        store_init(&behind, 25, 80);
        store_write(&all, out.data(), out.size());
        // As the parser does: what may be passed is, else up to a line's end.
        size_t at = 0, passed_inside = 0, passed = 0;
        const size_t end_at = out.find(c.end, out.find(c.open) + 1);
        while (at < out.size()) {
            std::string pens;
            size_t cut = store_skippable(&behind, out.data() + at, out.size() - at, &pens);
            if (cut) {
                if (at <= end_at) passed_inside += cut;
                passed += cut;
                store_write(&behind, pens.data(), pens.size());
                at += cut;
                continue;
            }
            size_t end = out.find("\r\n", at);
            end = end == std::string::npos ? out.size() : end + 2;
            store_write(&behind, out.data() + at, end - at);
            at = end;
        }
        EXPECT_EQ(passed_inside, 0u) << c.name;
        EXPECT_GT(passed, 0u) << c.name << ": the lines after it";
        for (int r = 0; r < 25; r++)
            ASSERT_EQ(std::memcmp(store_row(&all, r), store_row(&behind, r), sizeof(tsr_cell) * 80), 0)
                << c.name << ", row " << r;
        std::string last;
        for (int col = 0; col < 19; col++) last += (char)store_row(&behind, 24)[col].ch[0];
        EXPECT_EQ(last, "call (212) 555-0199") << c.name;
        store_free(&all);
        store_free(&behind);
    }
}

// The pens of the lines passed: those before a reset are dropped, the
// others kept in order, whatever follows the reset's 0.
TEST(Store, LinesPassedKeepThePensAfterTheLastReset)
{
    struct {
        const char *name;
        const char *before, *after;  // pens around the lines passed
    } cases[] = {
        {"bold after a colour", "\x1b[31m", "\x1b[01m"},
        {"reset and a colour in one", "\x1b[1;4m", "\x1b[0;33m"},
        {"bare reset, then a colour", "\x1b[7m", "\x1b[m\x1b[32m"},
        {"sub-parameters after a 0", "\x1b[38;5;200m", "\x1b[0:3m"},
    };
    for (auto &c : cases) {
        std::string out = "\x1b[25;1H";
        for (int i = 0; i < 3; i++) out += "scroll\r\n";
        std::string lines = c.before;
        for (int i = 0; i < 30; i++) lines += "line\r\n";
        lines += c.after;
        for (int i = 0; i < 30; i++) lines += "more\r\n";
        tsr_store all, behind;
        store_init(&all, 25, 80);
        store_init(&behind, 25, 80);
        store_write(&all, out.data(), out.size());
        store_write(&all, lines.data(), lines.size());
        store_write(&behind, out.data(), out.size());
        std::string pens;
        size_t cut = store_skippable(&behind, lines.data(), lines.size(), &pens);
        ASSERT_GT(cut, 0u) << c.name;
        store_write(&behind, pens.data(), pens.size());
        store_write(&behind, lines.data() + cut, lines.size() - cut);
        EXPECT_TRUE(cell_equal(all.pen, behind.pen)) << c.name << ": pens kept " << pens;
        store_free(&all);
        store_free(&behind);
    }
}

}  // namespace

// Strings a terminal never shows (kitty's graphics are APC) stay off the
// store's screen, whoever ends them and however the writes cut them: the
// pop-up finds no number in them.
TEST(Store, StringsStayOffTheScreen)
{
    struct {
        const char *name, *open;
    } kinds[] = {{"APC", "\x1b_Gf=100,a=T;"}, {"PM", "\x1b^"}, {"SOS", "\x1bX"}, {"OSC", "\x1b]0;"}, {"DCS", "\x1bPq"}};
    for (const auto &k : kinds) {
        for (size_t cut : {(size_t)0, (size_t)1, (size_t)5}) {
            SCOPED_TRACE(std::string(k.name) + ", cut at " + std::to_string(cut));
            tsr_store s;
            store_init(&s);
            std::string out = std::string("\x1b[H\x1b[2J") + k.open + "CALL 555-1234 NOW\x1b\\hello\r\n";
            size_t at = cut ? 7 + cut : out.size();
            store_write(&s, out.data(), at);
            store_write(&s, out.data() + at, out.size() - at);
            std::string row;
            for (int col = 0; col < 10; col++)
                row += store_row(&s, 0)[col].ch[0] ? (char)store_row(&s, 0)[col].ch[0] : ' ';
            EXPECT_EQ(row, "hello     ");
            store_free(&s);
        }
    }
}

// The same output reads the same however the reads cut it: a character
// held across a read must end as it ends within one. Each case was once a
// screen that differed with the cut, and a number offered that the
// terminal did not show.
TEST(Store, SameScreenHoweverTheReadsCutTheOutput)
{
    // clang-format off
    const std::string cases[] = {
        std::string("\xce\x00\xb5xxxxxxx39\x1b[1G  \x1b[3G555-012\x1b[11G \r\n", 28),
        std::string("\xe4\x00", 2),
        std::string("\xb6\xce\x00\xb5\xff\xff ", 7),
        std::string("\xe4\xb8\x7f\xad|", 5),        // DEL inside a character
        std::string("\xf0\x9f\x00\x98\x80|", 6),    // NUL inside a four-byte one
        std::string("\xc3\x1b[Cx", 5),              // an escape cuts it
        std::string("\xe4\xb8\r\xadx", 5),          // so does a control
        std::string(80, 'x') + "\xcc\x81\xcc\x82|",  // combining after the last column
        "\x1b[1;79H\xe4\xb8\xad\xcc\x81\r\n",             // after a wide one there
        std::string(80, 'x') + "\x01\xcc\x81|",          // a control between
        "\x1b(0\xce\x89\xce\x89\xc2\xa4xq\r\n",                 // line drawing in G0
        "\xae\xe3\x80\xae\xe3\x82\x99x",                     // marks libvterm counts as wide
        // Combining characters that start a piece of text libvterm is given
        // after a glyph in the last column, the glyph then repeated.
        "\x1b[1;80H\xcf\x9a\xe2\x80\x8d\x1b[5b",             // a joiner
        "\x1b[1;80H\xad\xd9\x8d\xd9\x8d\x1b[3b",             // two Arabic marks after U+FFFD
        "a\xd9\x8d\xd9\x89\x1b[1;80H\xd9\x89\xcc\x88\x1b[99b",  // a mark there after others
        "\x1b[1;79H\xe3\x81\x82\xcc\x82\x1b[b",                 // after a wide one at the end
    };
    // clang-format on
    auto screen = [](tsr_store &s) {
        std::string cells;
        for (int row = 0; row < 3; row++) cells.append((const char *)store_row(&s, row), sizeof(tsr_cell) * ST_COLS);
        return cells + std::to_string(s.cur_row) + "," + std::to_string(s.cur_col);
    };
    for (const std::string &out : cases) {
        tsr_store whole;
        store_init(&whole);
        store_write(&whole, out.data(), out.size());
        const std::string want = screen(whole);
        store_free(&whole);
        // Cut once anywhere, and byte by byte (cut 0).
        for (size_t cut = 0; cut < out.size(); cut++) {
            SCOPED_TRACE("output of " + std::to_string(out.size()) + " bytes cut at " + std::to_string(cut));
            tsr_store s;
            store_init(&s);
            if (cut) {
                store_write(&s, out.data(), cut);
                store_write(&s, out.data() + cut, out.size() - cut);
            } else {
                for (char c : out) store_write(&s, &c, 1);
            }
            EXPECT_EQ(screen(s), want);
            EXPECT_EQ(store_check(s), "");
            store_free(&s);
        }
    }
}

// A combining character joins the glyph put last while the cursor has not
// moved on since (just after it, or still on it at the end of the row);
// anywhere else it is dropped, never drawn as a glyph of its own.
TEST(Store, CombiningCharactersJoinTheGlyphBeforeOrGo)
{
    struct Mark {
        const char *name;
        std::string output;
        int col;                      // of row 0
        std::vector<uint32_t> chars;  // that cell's
        int cursor;                   // column
    };
    // clang-format off
    const Mark marks[] = {
        {"after a glyph",                 "e\xcc\x81",                     0,  {'e', 0x301},          1},
        {"two after the last column",     "\x1b[80Gx\xcc\x81\xcc\x82",       79, {'x', 0x301, 0x302},   79},
        {"after a wide one at the end",   "\x1b[79G\xe4\xb8\xad\xcc\x81",     78, {0x4e2d, 0x301},       78},
        {"no glyph before: gone",         "\xe2\x83\x97\xcc\x81x",            0,  {'x'},                 1},
        {"after a move: gone",            "a\x1b[5G\xcc\x81x",               4,  {'x'},                 5},
        {"the cursor moved back: gone",   "ab\x1b[D\xcc\x81",                1,  {'b'},                 1},
        {"the glyph erased: gone",        "a\x1b[1K\xcc\x81",                0,  {},                    1},
        {"the glyph scrolled away: gone", "a\x1b[S\xcc\x81",                 0,  {},                    1},
        {"repeated with the glyph",       "e\xcc\x81\x1b[2b\xcc\x82",           2,  {'e', 0x301, 0x302},   3},
        {"past the cell's room: gone",
         "a\xcc\x80\xcc\x81\xcc\x82\xcc\x83\xcc\x84\xcc\x85\xcc\x86", 0, {'a', 0x300, 0x301, 0x302, 0x303, 0x304}, 1},
    };
    // clang-format on
    for (const Mark &m : marks) {
        tsr_store s;
        store_init(&s);
        for (char c : m.output) store_write(&s, &c, 1);
        std::vector<uint32_t> got;
        const tsr_cell &c = store_row(&s, 0)[m.col];
        for (int i = 0; i < ST_CHARS && c.ch[i]; i++) got.push_back(c.ch[i]);
        EXPECT_EQ(got, m.chars) << m.name;
        EXPECT_EQ(s.cur_col, m.cursor) << m.name;
        EXPECT_EQ(s.cur_row, 0) << m.name;
        store_free(&s);
    }
}
