// The phone list on the headless screen: boxes, rows, the bar, scrolling
// round the ring, the Enter sequence and the screen given back.
#include <cstring>

#include "conio.h"
#include "fixture.h"
#include "headless.h"
#include "pc.h"

namespace pbtest {
namespace {

using Browser = PhoneBook;
using Names = std::vector<std::string>;

// The name field begins at column 11, and 40 columns stop short of the area code at column 53.
// text_at drops trailing blanks, so the result can be compared with a plain name.
std::string row_name(int row) { return text_at(row, 11, 40); }

Names rows(int first, int n)
{
    Names r;
    for (int i = 0; i < n; i++) r.push_back(row_name(first + i));
    return r;
}

// The row of the highlight bar (text columns 11-68 in 0x30, column 69
// not), -1 without one, -2 for anything else.
int bar_row()
{
    int found = -1;
    for (int row = 0; row < 25; row++) {
        // Column 11 picks the candidate rows; the rest of the width is checked only for those.
        if (headless_attr(row, 11) != 0x30) continue;
        for (int col = 11; col <= 68; col++)
            if (headless_attr(row, col) != 0x30) return -2;
        // Column 69 catches a bar drawn one column too wide, and an earlier hit in found catches a
        // second bar.
        if (headless_attr(row, 69) == 0x30 || found != -1) return -2;
        found = row;
    }
    return found;
}

// The bar is on a list row, and that row shows thisphone.
::testing::AssertionResult bar_on_current()
{
    // Without a proper bar this is -1 or -2, which matches no screen row, so the comparison with
    // thisline fails before the row is read.
    int row = bar_row();
    if (row != thisline) return ::testing::AssertionFailure() << "bar on " << row << ", thisline " << thisline;
    // botline is the row of the bottom frame, so the last entry row is one above it: three entries
    // use rows 5 to 7 with botline at 8.
    if (row < homeline || row > botline - 1)
        return ::testing::AssertionFailure() << "bar on " << row << " outside rows " << homeline << "-" << botline - 1;
    if (row_name(row) != trimmed(thisphone->name))
        return ::testing::AssertionFailure()
            << "bar shows " << row_name(row) << ", thisphone is " << trimmed(thisphone->name);
    return ::testing::AssertionSuccess();
}

// Runs showlist: at the i-th wait look(i), then keys[i]; Esc after the last.
void browse_keys(const std::vector<uint16_t> &keys, std::function<void(size_t)> look)
{
    // n keys make n + 1 steps. look(i) sees the screen after the first i keys: with {K_DOWN},
    // look(0) sees the opening screen and look(1) the result of Down, and then Esc is sent.
    std::vector<std::function<void()>> s;
    for (size_t i = 0; i <= keys.size(); i++)
        s.push_back([=] {
            look(i);
            key(i < keys.size() ? keys[i] : (uint16_t)K_ESC);
        });
    // The script has to be in place before showlist is called, since the keys reach it from the
    // script while it runs. showlist has returned by the end of this function, so callers' lambdas
    // may capture locals by reference.
    script(s);
    EXPECT_EQ(showlist(), 0);
}

TEST_F(Browser, ThreeEntriesScrollRoundTheRingBothWays)
{
    load(records({"A", "B", "C"}));
    // One state more than there are keys, indexed by look's i. The bar moves until it reaches an
    // edge of the box; after that the names move under it, as the third Down does with the bar
    // staying on row 7.
    struct State {
        Names shown;
        int bar;
    } states[] = {
        // clang-format off
        {{"A", "B", "C"}, 5},  // at the start
        // Down x3
        {{"A", "B", "C"}, 6}, {{"A", "B", "C"}, 7}, {{"B", "C", "A"}, 7},
        // Up x3
        {{"B", "C", "A"}, 6}, {{"B", "C", "A"}, 5}, {{"A", "B", "C"}, 5},
        // clang-format on
    };
    // A mark beside the text of row 6 travels with a block move of the
    // rows; redrawing them would leave it where it was.
    auto mark = [](int row) { return headless_char(row, 69) == 'M'; };
    browse_keys({K_DOWN, K_DOWN, K_DOWN, K_UP, K_UP, K_UP}, [&](size_t i) {
        EXPECT_EQ(rows(5, 3), states[i].shown) << i;
        EXPECT_EQ(bar_row(), states[i].bar) << i;
        EXPECT_TRUE(bar_on_current()) << i;
        EXPECT_EQ(headless_char(8, 10), 0xC8);
        // The high byte is the attribute and the low byte the character. Column 69 lies just right
        // of the bar, so the mark does not upset bar_row. It is set after two Downs, just before
        // the first scroll moves row 6 to row 5.
        if (i == 2) pc_vram[6 * 80 + 69] = 0x1E00 | 'M';
        if (i == 3) {
            EXPECT_TRUE(mark(5) && !mark(6));
        }
        if (i == 6) {
            EXPECT_TRUE(mark(6));  // moved down from row 5
        }
    });
}

TEST_F(Browser, TheListBoxHasARowPerEntryUpToFifteenThenFourteen)
{
    // frame is 5 plus the rows shown, so 3 entries put it on row 8. Fifteen rows reach row 20,
    // where the header box starts; from 16 entries on the list shows 14 rows and scrolls.
    struct Case {
        int entries, frame, shown;
    } cases[] = {{0, 5, 0}, {1, 6, 1}, {3, 8, 3}, {14, 19, 14}, {15, 20, 15}, {16, 19, 14}, {40, 19, 14}};
    for (const Case &c : cases) {
        load(numbered(c.entries));
        browse_keys({}, [&](size_t) {
            EXPECT_EQ(botline, c.frame) << c.entries;
            EXPECT_EQ(headless_char(4, 10), 0xC9);
            // At 15 the header box's frame covers the list's bottom frame.
            EXPECT_EQ(headless_char(c.frame, 10), c.frame == 20 ? 0xC9 : 0xC8) << c.entries;
            for (int i = 0; i < c.shown; i++) EXPECT_EQ(row_name(5 + i), entry(i)) << c.entries;
            // Attribute 0 marks cells nothing was drawn on, so a box taller than its entries would
            // show here.
            for (int row = c.frame + 1; row < 20; row++) EXPECT_EQ(headless_attr(row, 10), 0) << c.entries;
            EXPECT_EQ(bar_row(), c.entries ? 5 : -1);
        });
        freering();
    }
}

TEST_F(Browser, TheHeaderNamesTheColumnsOfEveryRow)
{
    // The blank area code must keep its three columns, or the number after it would shift left.
    // The last field decides the mark: 'y' shows as [*] and 'n' as [ ].
    write_file(record("Far away", "617", "555-1234", 'y') + record("Next door", "   ", "555-9876", 'n'));
    ASSERT_EQ(loadfile(), 0);
    browse_keys({}, [](size_t) {
        EXPECT_EQ(headless_row(21, 11, 58), "NAME                                      A/C  Phone#  L/D");
        EXPECT_EQ(headless_row(21, 53, 3), "A/C");
        EXPECT_EQ(headless_row(21, 58, 6), "Phone#");
        EXPECT_EQ(headless_row(21, 66, 3), "L/D");
        EXPECT_EQ(headless_row(5, 11, 58), "Far away                                  617  555-1234[*]");
        EXPECT_EQ(headless_row(6, 11, 58), "Next door                                      555-9876[ ]");
        EXPECT_EQ(text_at(1, 11, 58), "       Up or down arrow to scroll, return to select,");
        EXPECT_EQ(text_at(2, 11, 58), "                     escape to end.");
        // Rows 0, 4 and 20 hold the top right corners of the three boxes, rows 3 and 22 the bottom
        // ones of the help and header boxes. The list's own bottom row depends on the number of
        // entries and is not in this loop.
        for (int row : {0, 3, 4, 20, 22})
            EXPECT_EQ(headless_char(row, 70), row == 0 || row == 4 || row == 20 ? 0xBB : 0xBC);
        for (int row : {10, 24}) EXPECT_EQ(headless_attr(row, 5), 0);  // outside the boxes
        EXPECT_EQ(headless_attr(23, 40), 0);
    });
}

TEST_F(Browser, AWrongKeySaysSoAndTheNextGoodKeyPutsTheHelpBack)
{
    load(records({"A", "B", "C"}));
    const std::string invalid = "          Invalid key -- Up or down arrow to scroll, ";
    const std::string normal = "       Up or down arrow to scroll, return to select,";
    struct State {
        std::string help;
        // A wrong key takes the bar away but not the position: the Right after x moves from row 5
        // to 6, and the Left after F1 moves back to 5. Right and Left thus act as Down and Up.
        int bar;
    } states[] = {{normal, 5}, {invalid, -1}, {normal, 6}, {invalid, -1}, {normal, 5}};
    browse_keys({0x2D78 /* x */, K_RIGHT, K_F1, K_LEFT}, [&](size_t i) {
        EXPECT_EQ(headless_row(1, 11, (int)states[i].help.size()), states[i].help) << i;
        EXPECT_EQ(bar_row(), states[i].bar) << i;
        if (states[i].help == invalid) {
            EXPECT_EQ(headless_row(2, 11, 47), "               return to select, escape to end.");
        }
    });
}

TEST_F(Browser, CtrlBreakIsAWrongKeyAndTheKeyAfterItStaysItself)
{
    // P after Ctrl-Break is a wrong key, not the scan code of Down.
    load(records({"A", "B", "C"}));
    // The P has 0x50 as its low byte. Taken for Down, it would put the bar on row 6 at the third
    // look and row 7 at the last; here the bar stays away and the real Down moves it from 5 to 6.
    const int bars[] = {5, -1, -1, 6};
    browse_keys({0x0000, 0x1950, K_DOWN}, [&](size_t i) { EXPECT_EQ(bar_row(), bars[i]) << i; });
}

TEST_F(Browser, AfterInsertOrDeleteTheBarShowsTheCurrentEntry)
{
    // A deletion makes the next entry current, an insertion the new one. In the first case five
    // Downs show entries 1, 2, 3, 4, 0 with the bar on 0; deleting it leaves 2, 3, 4, 1 with the
    // bar on 1, now on row 8.
    enum Op { DEL, INS };
    struct Case {
        const char *what;
        int entries, downs;
        Op op;
        int bar;
        std::string first, last;
        int frame;
    } cases[] = {
        {"delete, bar scrolled to the last row, box shrinks", 5, 5, DEL, 8, entry(2), entry(1), 9},
        {"delete on the last row, box shrinks", 5, 4, DEL, 8, entry(1), entry(0), 9},
        {"insert on the last row of a full box", 16, 13, INS, 18, entry(1), "New 1", 19},
        {"insert on the first row at the start", 3, 0, INS, 6, entry(0), entry(2), 9},
        {"delete on the first row", 3, 0, DEL, 5, entry(1), entry(2), 7},
        {"delete from 15: the box keeps 15 rows and wraps", 15, 0, DEL, 5, entry(1), entry(1), 20},
    };
    for (const Case &c : cases) {
        load(numbered(c.entries));
        // The hook stands in for what Enter runs, so it has to be set for this case before the
        // keys are played.
        exec2_does = [&] { c.op == DEL ? del_rec() : callins(); };
        std::vector<uint16_t> keys(c.downs, K_DOWN);
        keys.push_back(K_ENTER);
        browse_keys(keys, [&](size_t i) {
            // Only the look after Enter counts; the earlier ones are on the way to the starting
            // position.
            if (i < keys.size()) return;
            EXPECT_TRUE(bar_on_current()) << c.what;
            EXPECT_EQ(bar_row(), c.bar) << c.what;
            EXPECT_EQ(row_name(5), c.first) << c.what;
            EXPECT_EQ(row_name(botline - 1), c.last) << c.what;
            EXPECT_EQ(botline, c.frame) << c.what;
            EXPECT_TRUE(ring_ok()) << c.what;
        });
        EXPECT_EQ(read_file(), records(ring_names())) << c.what;
        freering();
        callins_made = 0;
    }
}

TEST_F(Browser, DeletingFromTwentyDownToTenKeepsCountAndBarRight)
{
    load(numbered(20));
    exec2_does = [] { del_rec(); };
    // Between deletions the bar goes to the first row, to the last row,
    // past it (scrolling) and back up.
    const std::vector<std::vector<uint16_t>> moves = {{},
                                                      std::vector<uint16_t>(13, K_DOWN),
                                                      {K_DOWN, K_DOWN},
                                                      {K_UP},
                                                      {K_UP, K_UP, K_UP},
                                                      std::vector<uint16_t>(20, K_DOWN),
                                                      {},
                                                      {K_UP},
                                                      {K_DOWN, K_DOWN, K_DOWN, K_DOWN},
                                                      {}};
    std::vector<uint16_t> keys;
    // Ten groups, each closed by Enter, make ten deletions and bring the count from 20 to 10.
    for (const auto &m : moves) {
        keys.insert(keys.end(), m.begin(), m.end());
        keys.push_back(K_ENTER);
    }
    browse_keys(keys, [&](size_t) {
        EXPECT_TRUE(bar_on_current()) << phonecount;
        // At 15 entries the box still has 14 rows, because it came down from a longer list; a list
        // loaded with 15 would get 15 rows.
        int rows = phonecount < 14 ? phonecount : 14;
        EXPECT_EQ(botline, 5 + rows) << phonecount;
        EXPECT_EQ(headless_char(5 + rows, 10), 0xC8) << phonecount;
        for (int row = 6 + rows; row < 20; row++) EXPECT_EQ(headless_attr(row, 10), 0) << phonecount;
    });
    EXPECT_EQ(phonecount, 10);
    EXPECT_TRUE(ring_ok());
    EXPECT_EQ(read_file(), records(ring_names()));
}

TEST_F(Browser, AnEmptyPhoneBookHasNoBarUntilAnEntryIsInserted)
{
    load("");
    exec2_does = [] { callins(); };
    // Up and Down on an empty list leave the normal help in place, so they do not count as wrong
    // keys. Enter still runs the hook, which adds the first entry, and the bottom frame moves from
    // row 5 to 6.
    browse_keys({K_DOWN, K_UP, K_ENTER}, [](size_t i) {
        if (i < 3) {
            EXPECT_EQ(bar_row(), -1) << i;
            EXPECT_EQ(headless_char(5, 10), 0xC8);
            EXPECT_EQ(headless_row(1, 11, 10), "       Up ");
        } else {
            EXPECT_TRUE(bar_on_current());
            EXPECT_EQ(row_name(5), "New 1");
            EXPECT_EQ(headless_char(6, 10), 0xC8);
        }
    });
    EXPECT_EQ(read_file(), records({"New 1"}));
}

TEST_F(Browser, EnterRewritesTheFileAndRedrawsEvenWhenNothingChanged)
{
    load(records({"A", "B", "C"}));
    // The hook damages both the file and the screen. Column 30 lies inside the names and the help
    // text, so a row that was not redrawn would show a '#'.
    exec2_does = [this] {
        write_file("spoilt");
        for (int row = 0; row < 25; row++) pc_vram[row * 80 + 30] = 0x0700 | '#';
    };
    browse_keys({K_DOWN, K_ENTER}, [this](size_t i) {
        if (i < 2) return;
        EXPECT_EQ(read_file(), records({"A", "B", "C"}));
        EXPECT_EQ(rows(5, 3), (Names{"A", "B", "C"}));
        EXPECT_EQ(text_at(1, 11, 58), "       Up or down arrow to scroll, return to select,");
        EXPECT_EQ(bar_row(), 6);
        EXPECT_EQ(headless_char(21, 30), '#');  // the header box is not redrawn
    });
}

TEST_F(Browser, EscGivesBackTheScreenCursorAndAttributeExactly)
{
    load(records({"A", "B", "C"}));
    // Neighbouring cells differ in character and attribute, and so do cells one row apart: 80 * 13
    // is 1040, which is 16 modulo 256. A screen put back shifted by a cell or a row would
    // therefore not match.
    for (int i = 0; i < PC_CELLS; i++) pc_vram[i] = (uint16_t)(((i * 13 + 5) & 0xFF) << 8 | ((i * 7 + 3) & 0xFF));
    const std::vector<uint16_t> before(pc_vram, pc_vram + PC_CELLS);
    textattr(0x4E);
    gotoxy(37, 12);
    _setcursortype(_NOCURSOR);
    browse_keys({K_DOWN, 0x2D78, K_ENTER, K_UP}, [](size_t) { EXPECT_FALSE(pc_cursor_visible()); });
    EXPECT_EQ(std::vector<uint16_t>(pc_vram, pc_vram + PC_CELLS), before);
    text_info ti;
    gettextinfo(&ti);
    EXPECT_EQ(ti.attribute, 0x4E);
    EXPECT_EQ(ti.curx, 37);
    EXPECT_EQ(ti.cury, 12);
    EXPECT_EQ(ti.currmode, 3);
    // The cursor was hidden before the run, yet it is visible afterwards: it is switched on at the
    // end, not put back as it was.
    EXPECT_TRUE(pc_cursor_visible());
}

// The resident pick list runs the same core with its own hooks.
struct Picked {
    // enter takes no arguments, so its counter, its limit and the last name picked live in static
    // members, which the test sets before the run.
    static int calls, ended_on;
    static std::string name;
    static int enter()
    {
        name = trimmed(thisphone->name);
        // With ended_on at 2 the first Enter returns BROWSE_ON and the list goes on; the second
        // returns BROWSE_END.
        return ++calls < ended_on ? BROWSE_ON : BROWSE_END;
    }
};
int Picked::calls, Picked::ended_on;
std::string Picked::name;

TEST_F(Browser, TheCoreRunsWithoutSavingTheScreenAndEndsFromEnter)
{
    load(records({"A", "B", "C"}));
    // browse_ops holds the addresses of the first entry and the count, so both must be variables
    // that outlive the browse call.
    phone_base *first = phonelist;
    int16_t count = phonecount;
    const browse_ops ops = {10, 4, &first, &count, 0, browse_box, Picked::enter};
    Picked::calls = 0;
    Picked::ended_on = 2;
    textattr(0x07);
    int bar_after_first = 0;
    // There is no Esc in this script: the second Enter has to end the run. The bar is read just
    // before it, which shows that the list was still up after the first.
    script({[] { key(K_DOWN); }, [] { key(K_ENTER); },
            [&] {
                bar_after_first = bar_row();
                key(K_ENTER);
            }});
    EXPECT_EQ(browse(&ops), 0);
    EXPECT_EQ(Picked::calls, 2);
    EXPECT_EQ(Picked::name, "B");
    EXPECT_EQ(bar_after_first, 6);
    EXPECT_EQ(headless_row(21, 11, 4), "NAME");  // the list stays for the caller to cover
    EXPECT_TRUE(pc_cursor_visible());

    // A null first entry with a count of zero must be accepted: Down and Up find nothing to move
    // to, and the bottom frame lies on row 5, directly under the top one.
    phone_base *none = nullptr;
    int16_t zero = 0;
    const browse_ops empty = {10, 4, &none, &zero, 0, browse_box, Picked::enter};
    script({[] { key(K_DOWN); }, [] { key(K_UP); },
            [] {
                EXPECT_EQ(bar_row(), -1);
                key(K_ESC);
            }});
    EXPECT_EQ(browse(&empty), 0);
    EXPECT_EQ(botline, 5);
}

}  // namespace
}  // namespace pbtest
