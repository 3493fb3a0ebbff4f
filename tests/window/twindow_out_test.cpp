// Teletype output, scrolling, selection lists and the message windows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "window_fixture.h"

namespace {

using Output = WindowTest;

// Window row y, frame included, as its characters.
std::string wrow(WINDOW *w, int16_t y)
{
    // dget reads the window's own image and not the screen, so the row is right for a hidden or
    // covered window too. The low byte of a cell is its character.
    std::string s;
    for (int16_t x = 0; x < w->_ww; x++) s += (char)(dget(w, x, y) & 0xFF);
    return s;
}

std::string inner(WINDOW *w, int16_t y) { return wrow(w, y).substr(1, (size_t)w->_ww - 2); }

// The window's rectangle as video memory holds it, row by row. Unlike wrow this shows whatever
// lies on top, so a covering window has to go before the call.
std::vector<uint16_t> rect(WINDOW *w)
{
    std::vector<uint16_t> r;
    for (int y = 0; y < w->_wh; y++)
        for (int x = 0; x < w->_ww; x++) r.push_back(pc_vram[(w->_wy + y) * PC_COLS + w->_wx + x]);
    return r;
}

// Cells of the screen outside the window's rectangle are as in bg.
void expect_outside_unchanged(WINDOW *w, const std::vector<uint16_t> &bg)
{
    for (int y = 0; y < PC_ROWS; y++)
        for (int x = 0; x < PC_COLS; x++) {
            bool in = x >= w->_wx && x < w->_wx + w->_ww && y >= w->_wy && y < w->_wy + w->_wh;
            if (!in) {
                ASSERT_EQ(pc_vram[y * PC_COLS + x], bg[y * PC_COLS + x]) << x << ',' << y;
            }
        }
}

TEST_F(Output, CharactersGoToTheCursorAndAreClipped)
{
    WINDOW *w = establish_window(0, 0, 5, 10);
    display_window(w);
    wprintf(w, "abc");
    EXPECT_EQ(headless_row(1, 1, 3), "abc");
    EXPECT_EQ(w->_cr, 3);
    // Twelve characters meet eight columns: 0 to 7 are stored, 89AB are dropped without wrapping,
    // the right frame stays, and the cursor rests at 8, one past the last column.
    wprintf(w, "\n%s", "0123456789AB");
    EXPECT_EQ(inner(w, 2), "01234567");
    EXPECT_EQ(headless_char(2, 9), 0xB3);
    EXPECT_EQ(w->_cr, 8);
    wprintf(w, "\n%d\r", 42);  // CR is a character like any other
    EXPECT_EQ(inner(w, 3), std::string("42\r     "));
}

TEST_F(Output, LineFeedOnTheLastLineScrolls)
{
    WINDOW *w = establish_window(0, 0, 5, 10);
    display_window(w);
    // Three lines fit, so the third line feed scrolls and "1" is lost. The single line feed below
    // scrolls once more and leaves a blank last line.
    wprintf(w, "1\n2\n3\n4");
    EXPECT_EQ(inner(w, 1), "2       ");
    EXPECT_EQ(inner(w, 2), "3       ");
    EXPECT_EQ(inner(w, 3), "4       ");
    wputchar(w, '\n');
    EXPECT_EQ(w->_wsp, 2);
    EXPECT_EQ(w->_cr, 0);
    EXPECT_EQ(inner(w, 3), "        ");
    EXPECT_EQ(inner(w, 2), "4       ");
}

TEST_F(Output, TabsStopEveryFourColumns)
{
    struct Case {
        // Columns before and after the tab. The window holds columns 0 to 7, so from 6 the next
        // stop, 8, is just past the last column, and from 8 the cursor stays put.
        int16_t from, to;
    } cases[] = {{0, 4}, {1, 4}, {4, 8}, {6, 8}, {8, 8}};
    WINDOW *w = establish_window(0, 0, 3, 10);
    for (const Case &c : cases) {
        wcursor(w, 0, 0);
        wprintf(w, "xxxxxxxx");
        wcursor(w, c.from, 0);
        wputchar(w, '\t');
        EXPECT_EQ(w->_cr, c.to);
        std::string expect = std::string((size_t)c.from, 'x') + std::string((size_t)(c.to - c.from), ' ') +
            std::string((size_t)(8 - c.to), 'x');
        EXPECT_EQ(inner(w, 1), expect) << c.from;
        EXPECT_EQ(dget(w, 9, 1) & 0xFF, 0xB3);
    }
}

TEST_F(Output, WprintfCutsAtNinetyNineCharacters)
{
    WINDOW *w = establish_window(0, 0, 4, 80);
    // 78 + 1 + 50 makes 129 characters. The first 99 are the 78 a, the line feed and 20 b, so the
    // rest of the second line stays blank.
    std::string text = std::string(78, 'a') + "\n" + std::string(50, 'b');
    wprintf(w, "%s", text.c_str());
    EXPECT_EQ(inner(w, 1), std::string(78, 'a'));
    EXPECT_EQ(inner(w, 2), std::string(20, 'b') + std::string(58, ' '));
}

TEST_F(Output, WcursorMovesTheHardwareCursor)
{
    WINDOW *w = establish_window(10, 5, 6, 10);
    wcursor(w, 3, 2);
    int16_t x, y;
    curr_cursor(&x, &y);
    EXPECT_EQ(x, 14);
    EXPECT_EQ(y, 8);
    struct Case {
        int16_t x, y;
        bool taken;
    } cases[] = {{8, 0, true}, {0, 4, true}, {9, 0, false}, {0, 5, false}, {-1, 0, false}, {0, -1, false}};
    for (const Case &c : cases) {
        wcursor(w, 1, 1);
        wcursor(w, c.x, c.y);
        EXPECT_EQ(w->_cr, c.taken ? c.x : 1) << c.x << ',' << c.y;
        EXPECT_EQ(w->_wsp, c.taken ? c.y : 1) << c.x << ',' << c.y;
    }
}

// The cursor may stand on the bottom frame line: text there is dropped and
// a line feed brings it back to the last line, scrolling.
TEST_F(Output, CursorOnTheBottomFrameLine)
{
    fill_background(9);
    auto bg = screen();
    WINDOW *w = establish_window(20, 10, 5, 10);
    display_window(w);
    wprintf(w, "top\nmid\nlow");
    auto frame = wrow(w, 4);
    wcursor(w, 0, 3);
    wprintf(w, "abc\tx");
    EXPECT_EQ(wrow(w, 4), frame);
    wprintf(w, "\nnew");
    EXPECT_EQ(w->_wsp, 2);
    EXPECT_EQ(inner(w, 1), "mid     ");
    EXPECT_EQ(inner(w, 3), "new     ");
    EXPECT_EQ(wrow(w, 4), frame);
    expect_outside_unchanged(w, bg);
}

TEST_F(Output, TinyWindowsKeepEverythingInside)
{
    fill_background(4);
    auto bg = screen();
    struct Case {
        int16_t h, w;
    } cases[] = {{1, 1}, {2, 2}, {3, 2}, {2, 5}, {3, 3}, {4, 3}};
    for (const Case &c : cases) {
        // The table gives height before width. Windows two high or two wide have no interior, so
        // the output below has nowhere to go and must not land on the top frame or outside.
        WINDOW *w = establish_window(30, 10, c.h, c.w);
        display_window(w);
        auto frame_top = wrow(w, 0);
        for (int i = 0; i < 5; i++) {
            wprintf(w, "abcdef\tgh\n\n");
            scroll(w, KEY_UP);
            scroll(w, KEY_DOWN);
            wcursor(w, 0, (int16_t)(w->_wh - 2));
            wprintf(w, "zz\n");
        }
        EXPECT_GE(w->_wsp, 0);
        EXPECT_LE(w->_wsp, w->_wh < 3 ? 0 : w->_wh - 3);
        EXPECT_EQ(wrow(w, 0), frame_top);
        expect_outside_unchanged(w, bg);
        delete_window(w);
        ASSERT_EQ(screen(), bg);
    }
}

// Tabs, an overlong line, scrolling both ways and a cursor move in a fixed sequence. It ends with
// 9 at the start of the last line, which the caller checks.
void script(WINDOW *w)
{
    wprintf(w, "one\ttwo\nthree is longer than the window\n");
    wprintf(w, "a\tb\tc\n4\n5\n6\n7");
    scroll(w, KEY_DOWN);
    wcursor(w, 2, 0);
    wprintf(w, "up\n\n8");
    scroll(w, KEY_UP);
    wprintf(w, "\n9\t.");
}

// The same output gives the same picture whether the window is on top,
// hidden, covered, or below a hidden window.
TEST_F(Output, SamePictureShownHiddenAndCovered)
{
    for (int16_t h : {3, 6}) {
        std::vector<uint16_t> pictures[4];
        // 0 is shown alone, 1 is hidden while written, 2 lies under the shown window x, 3 lies
        // under x left hidden. Way 0 has to run first because the others are compared with its
        // picture.
        for (int how = 0; how < 4; how++) {
            headless_reset();
            WINDOW *w = establish_window(10, 5, h, 16);
            set_colors(w, WC_ALL, 1, 6, 8);
            if (how != 1) display_window(w);
            WINDOW *x = nullptr;
            if (how >= 2) {
                x = establish_window(18, 6, 4, 20);
                if (how == 2) display_window(x);
            }
            script(w);
            display_window(w);
            if (x) delete_window(x);
            pictures[how] = rect(w);
            if (how > 0) {
                EXPECT_EQ(pictures[how], pictures[0]) << "height " << h << " way " << how;
            }
            delete_window(w);
        }
        // Guards against four equal but empty pictures: for height 6 the index is 4 * 16 + 1 = 65,
        // the first interior cell of the last line.
        EXPECT_EQ((char)(pictures[0][(size_t)(h - 2) * 16 + 1] & 0xFF), '9');
    }
}

// start and result count lines from 1. Result 0 stands for Esc, 203 and 205 for the left and right
// arrows. The position of a character in hot gives its line, so 'b' in "abc" selects 2.
struct SelectCase {
    int16_t start;
    std::vector<uint16_t> keys;  // BIOS keystrokes
    const char *hot;
    int16_t result;
};

// BIOS words with the scan code in the high byte. With a low byte of 0, get_char returns the scan
// code plus 128: 0x4B is 75, so Left gives 203.
const uint16_t UP = 0x4800, DOWN = 0x5000, LEFT = 0x4B00, RIGHT = 0x4D00, ENTER = 0x1C0D, ESC = 0x011B;

TEST_F(Output, SelectionList)
{
    SelectCase cases[] = {
        {1, {UP, ENTER}, nullptr, 3},
        {3, {DOWN, ENTER}, nullptr, 1},
        {2, {ENTER}, nullptr, 2},
        {1, {DOWN, DOWN, UP, ENTER}, nullptr, 2},
        {2, {ESC}, nullptr, 0},
        {1, {LEFT}, nullptr, 203},
        {3, {RIGHT}, nullptr, 205},
        {1, {'b'}, "abc", 2},
        {3, {'B'}, "abc", 2},
        {1, {'c'}, "ABC", 3},
        {2, {'x', 0x3B00, ENTER}, "abc", 2},  // unknown keys are ignored
        {2, {'a', ENTER}, "", 2},
        {2, {'a', ENTER}, nullptr, 2},
        {9, {ENTER}, nullptr, 3},  // a start past the list starts on its last line
    };
    WINDOW *w = establish_window(0, 0, 6, 12);
    display_window(w);
    wprintf(w, "one\ntwo\nthree");
    auto before = screen();
    for (const SelectCase &c : cases) {
        // Queued ahead, as get_selection would otherwise wait. The empty queue checked afterwards
        // shows that the answer came with the last key and not before it.
        for (uint16_t k : c.keys) headless_key(k);
        EXPECT_EQ(get_selection(w, c.start, c.hot), c.result) << c.start << ' ' << c.keys.size();
        EXPECT_EQ(pc_key_count(), 0);
        EXPECT_EQ(screen(), before);  // no line left highlighted
    }
    WINDOW stranger{};
    headless_type("\r");
    EXPECT_EQ(get_selection(&stranger, 1, nullptr), 0);
    EXPECT_EQ(pc_key_count(), 1);
}

TEST_F(Output, SelectionBarShowsWhileAKeyIsAwaited)
{
    WINDOW *w = establish_window(0, 0, 6, 12);
    set_colors(w, WC_ALL, 1, 6, 8);
    set_colors(w, WC_ACCENT, 7, 0, 0);
    display_window(w);
    wprintf(w, "one\ntwo\nthree");
    // The hook is a plain function pointer, so the lambda cannot capture; it reaches lit because
    // lit is static. A static outlives the test, hence the clear.
    static std::vector<int> lit;
    lit.clear();
    headless_set_hook(
        [](void *) {
            for (int row = 1; row <= 3; row++)
                if (headless_attr(row, 1) == 0x70) lit.push_back(row);
            // The hook runs when a key is wanted and none is queued. It notes the lit row, then
            // sends Down, Down, Enter, which visits rows 2, 3 and, after wrapping, 1. Two rows lit
            // at once would add an entry to lit.
            headless_key(lit.size() < 3 ? DOWN : ENTER);
        },
        nullptr);
    EXPECT_EQ(get_selection(w, 2, nullptr), 1);
    EXPECT_EQ(lit, (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(headless_attr(2, 5), 0x1E);
    EXPECT_EQ(headless_attr(2, 10), 0x1E);
}

TEST_F(Output, ErrorWindowGeometry)
{
    struct Case {
        std::string text;
        // The width is the text plus 2, held between 10 and 80. The column is 50 unless the window
        // would pass the right edge: 40 characters need 42 columns, and 80 - 42 = 38.
        int16_t x, w;
    } cases[] = {
        {"Numbers only", 50, 14},
        {"ab", 50, 10},
        {"", 50, 10},
        {std::string(40, 'e'), 38, 42},
        {std::string(78, 'e'), 0, 80},
        {std::string(120, 'e'), 0, 80},
    };
    const char L = (char)0xC4;
    for (const Case &c : cases) {
        unsigned long beeps = headless_beeps();
        error_message(c.text.c_str());
        EXPECT_EQ(headless_beeps(), beeps + 1);
        ASSERT_NE(ewnd, nullptr);
        EXPECT_EQ(ewnd->_wx, c.x);
        EXPECT_EQ(ewnd->_wy, 22);
        EXPECT_EQ(ewnd->_ww, c.w);
        EXPECT_EQ(ewnd->_wh, 3);
        EXPECT_EQ(listtail, ewnd);
        std::string shown = c.text.substr(0, (size_t)c.w - 2);
        EXPECT_EQ(headless_row(23, c.x + 1, (int)shown.size()), shown);
        for (int col = c.x; col < c.x + c.w; col++)
            for (int row = 22; row <= 24; row++) ASSERT_EQ(headless_attr(row, col), 0x4E);
        int lead = (c.w - 2 - 8) / 2;
        EXPECT_EQ(headless_row(22, c.x + 1, lead + 8), std::string((size_t)lead, L) + " ERROR! ");
    }
    EXPECT_EQ(window_count(), 1);  // each message took the one before away
    clear_message();
    EXPECT_EQ(ewnd, nullptr);
    EXPECT_EQ(listtail, nullptr);
}

TEST_F(Output, NumbersOnlyTopLine)
{
    error_message("Numbers only");
    // A hex escape in a literal swallows the hex digits that follow it. The space and the N end
    // theirs here; a text starting with A to F would need a split literal.
    EXPECT_EQ(headless_row(22, 50, 14), "\xDA\xC4\xC4 ERROR! \xC4\xC4\xBF");
    EXPECT_EQ(headless_row(23, 50, 14), "\xB3Numbers only\xB3");
}

TEST_F(Output, InformationWindow)
{
    // The line feed counts towards the width: "abc\n" is 4 characters, and 2 for the frame make 6.
    info_message("abc\n", "de");
    ASSERT_NE(iwnd, nullptr);
    EXPECT_EQ(iwnd->_wx, 10);
    EXPECT_EQ(iwnd->_wy, 20);
    EXPECT_EQ(iwnd->_wh, 4);
    EXPECT_EQ(iwnd->_ww, 6);
    EXPECT_EQ(headless_row(20, 10, 6), "\xDA Inf\xBF");  // title cut at the corner
    EXPECT_EQ(headless_row(21, 11, 4), "abc ");
    EXPECT_EQ(headless_row(22, 11, 4), "de  ");
    EXPECT_EQ(headless_attr(21, 11), 0x1E);
    info_message("a much longer first line", "x");
    EXPECT_EQ(iwnd->_ww, 26);
    EXPECT_EQ(headless_row(20, 10, 26), "\xDA\xC4\xC4\xC4\xC4\xC4 Information \xC4\xC4\xC4\xC4\xC4\xC4\xBF");
    EXPECT_EQ(window_count(), 1);
    clear_info();
    EXPECT_EQ(iwnd, nullptr);
    EXPECT_EQ(listtail, nullptr);
}

TEST_F(Output, ClearingWithoutMessagesChangesNothing)
{
    // Same place and size as the "Numbers only" error window, so a clear that went by place, or
    // that took the top window, would show up here.
    WINDOW *w = establish_window(50, 22, 3, 14);
    display_window(w);
    auto before = screen();
    clear_message();
    clear_info();
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(listtail, w);
}

TEST_F(Output, MessageWindowsDeletedFromOutsideAreForgotten)
{
    error_message("x");
    info_message("y", "z");
    // Deletes both windows without going through clear_message or clear_info. The pointers must be
    // null afterwards, or the two calls below would work on deleted windows.
    close_all();
    EXPECT_EQ(ewnd, nullptr);
    EXPECT_EQ(iwnd, nullptr);
    clear_message();
    clear_info();
}

// Without memory no message window appears and no other window is
// recoloured or written; the bell still sounds for an error.
TEST_F(Output, MessagesWithoutMemoryTouchNoOtherWindow)
{
    // This is the top window and it lies across the place of the error window. Null stands for the
    // top window in calls such as display_window, so a failed creation passed on as null would
    // change this one.
    WINDOW *w = establish_window(40, 18, 7, 40);
    display_window(w);
    WINDOW saved = *w;
    auto before = screen();
    for (int left : {0, 1}) {
        allocs_left = left;
        unsigned long beeps = headless_beeps();
        error_message("Numbers only");
        EXPECT_EQ(headless_beeps(), beeps + 1);
        info_message("a", "b");
        EXPECT_EQ(ewnd, nullptr);
        EXPECT_EQ(iwnd, nullptr);
        EXPECT_EQ(std::memcmp(&saved, w, sizeof saved), 0);
        EXPECT_EQ(screen(), before);
        EXPECT_EQ(window_count(), 1);
    }
}

}  // namespace
