// The direct-screen helpers and the yes/no dialog on the headless PC.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "conio.h"
#include "dos.h"
#include "headless.h"
#include "pc.h"
#include "screen.h"

namespace {

// A cell is one word, the character in the low byte and the attribute in the high byte, at index
// row * 80 + column.
std::vector<uint16_t> screen() { return std::vector<uint16_t>(pc_vram, pc_vram + PC_CELLS); }

// The low 16 bits of each random number become a cell, so characters and attributes both vary and
// a stray write shows up. The same seed gives the same picture, which keeps the counts of changed
// cells steady.
void fill_random(unsigned seed)
{
    std::mt19937 rng(seed);
    for (auto &c : pc_vram) c = (uint16_t)rng();
}

// Function 02h of the video BIOS counts rows and columns from 0, unlike gotoxy. Clearing r first
// selects display page 0.
void cursor_at(int row, int col)
{
    REGS r{};
    r.h.ah = 0x02;
    r.h.dh = (uint8_t)row;
    r.h.dl = (uint8_t)col;
    int86(0x10, &r, &r);
}

struct Helpers : ::testing::Test {
    void SetUp() override
    {
        headless_reset();
        fill_random(1);
    }
    // The hook may point to an Answer in the body of the test just ended, so it must not stay set
    // for the next one.
    void TearDown() override { headless_set_hook(nullptr, nullptr); }
};

// Cells that changed from before, as "row,col" strings.
std::vector<std::string> changed(const std::vector<uint16_t> &before)
{
    // Index 635 gives "7,75", as 7 * 80 + 75 = 635. A cell rewritten with its old value does not
    // count.
    std::vector<std::string> out;
    for (int i = 0; i < PC_CELLS; i++)
        if (pc_vram[i] != before[i]) out.push_back(std::to_string(i / 80) + "," + std::to_string(i % 80));
    return out;
}

TEST_F(Helpers, WrchattAndCatsay)
{
    cursor_at(5, 10);
    wrchatt('#', 0x4E, 3);
    EXPECT_EQ(headless_row(5, 10, 3), "###");
    EXPECT_EQ(headless_attr(5, 12), 0x4E);
    EXPECT_EQ(pc_bios.cur_row, 5);
    EXPECT_EQ(pc_bios.cur_col, 10) << "wrchatt leaves the cursor";

    std::vector<uint16_t> before = screen();
    // Columns 75 to 79 take the five characters, so the text ends exactly at the row's edge and
    // the cursor column becomes 80 without wrapping to the next row.
    catsay(7, 75, "abcde", 0x1E);
    EXPECT_EQ(headless_row(7, 75, 5), "abcde");
    EXPECT_EQ(changed(before).size(), 5u);
    EXPECT_EQ(headless_attr(7, 79), 0x1E);
    EXPECT_EQ(pc_bios.cur_row, 7);
    EXPECT_EQ(pc_bios.cur_col, 80) << "the cursor stands after the last character";
}

TEST_F(Helpers, ClearBlanksTheRectangle)
{
    std::vector<uint16_t> before = screen();
    clear(3, 4, 5, 8, 0x70);
    // Both corners belong to the rectangle: rows 3 to 5 by columns 4 to 8 are 3 * 5 = 15 cells.
    EXPECT_EQ(changed(before).size(), 15u);
    EXPECT_EQ(pc_vram[3 * 80 + 4], 0x7020);
    EXPECT_EQ(pc_vram[5 * 80 + 8], 0x7020);
    // Attribute 0 is written as given, leaving 0x0020 in each cell.
    clear(0, 0, 24, 79, 0);
    for (int i = 0; i < PC_CELLS; i++) ASSERT_EQ(pc_vram[i], 0x0020) << i;
}

TEST_F(Helpers, DoubleboxDrawsTheFrameOnly)
{
    // An ordinary box, then one of two rows and one of two columns, which have no inside and reach
    // across the full width or height.
    const struct {
        int r1, c1, r2, c2;
    } boxes[] = {{2, 3, 8, 20}, {10, 0, 11, 79}, {0, 5, 24, 6}};
    for (const auto &b : boxes) {
        fill_random(2);
        std::vector<uint16_t> before = screen();
        doublebox(b.r1, b.c1, b.r2, b.c2, 0x1E);
        for (int row = 0; row < 25; row++)
            for (int col = 0; col < 80; col++) {
                bool top = row == b.r1, bottom = row == b.r2, left = col == b.c1, right = col == b.c2;
                bool in_rows = row >= b.r1 && row <= b.r2, in_cols = col >= b.c1 && col <= b.c2;
                // Stays -1 for a cell off the frame, which must then keep its old value, inside
                // the box as well as outside.
                int want = -1;
                // Corners are asked for first because a corner cell also meets the conditions for
                // the plain edges below.
                if (top && left) want = 0xC9;
                else if (top && right) want = 0xBB;
                else if (bottom && right) want = 0xBC;
                else if (bottom && left) want = 0xC8;
                else if ((top || bottom) && in_cols) want = 0xCD;
                else if ((left || right) && in_rows) want = 0xBA;
                uint16_t expect = want < 0 ? before[row * 80 + col] : (uint16_t)(0x1E00 | want);
                ASSERT_EQ(pc_vram[row * 80 + col], expect)
                    << "box " << b.r1 << "," << b.c1 << "-" << b.r2 << "," << b.c2 << " at " << row << "," << col;
            }
    }
}

TEST_F(Helpers, HiliteCoversScolUpToEndcol)
{
    std::vector<uint16_t> before = screen();
    // Row and columns count from 1 and the end column is left out, so this colors columns 12 to
    // 69, which are cells 11 to 68 of screen row 4.
    EXPECT_EQ(hilite(5, 12, 70), 0);
    for (int col = 1; col <= 80; col++) {
        uint16_t old = before[4 * 80 + col - 1], now = pc_vram[4 * 80 + col - 1];
        EXPECT_EQ(now & 0xFF, old & 0xFF) << "characters stay, column " << col;
        EXPECT_EQ(now >> 8, col >= 12 && col < 70 ? 0x30 : old >> 8) << "column " << col;
    }
    // Sets 0x1E and not the attributes from before hilite. With the end left out, column 80 keeps
    // its own.
    EXPECT_EQ(unhilite(5, 1, 80), 0);
    for (int col = 1; col < 80; col++) EXPECT_EQ(headless_attr(4, col - 1), 0x1E) << col;
    EXPECT_EQ(headless_attr(4, 79), before[4 * 80 + 79] >> 8);
}

// The dialog under test waits for a key; the hook looks at the open box
// once, then types the answer.
struct Answer {
    // A key is a BIOS key word, scan code in the high byte and character in the low: 0x1C0D is
    // Enter, 0x1559 is Y.
    explicit Answer(std::vector<uint16_t> k) : keys(std::move(k)) {}
    std::vector<uint16_t> keys;
    std::vector<uint16_t> shown;  // the screen while the dialog waited
    int cur_row = -1, cur_col = -1;
};

// Can run more than once during a single wait, so the first picture is kept and the keys are
// emptied after typing. Typed twice, they would leave keys over for the next read.
void answer_hook(void *arg)
{
    Answer *a = static_cast<Answer *>(arg);
    if (a->shown.empty()) {
        a->shown = screen();
        a->cur_row = pc_bios.cur_row;
        a->cur_col = pc_bios.cur_col;
    }
    for (uint16_t k : a->keys) headless_key(k);
    a->keys.clear();
}

// The hook keeps the address of a, so a has to live until another hook is set or the fixture
// removes this one.
int ask(Answer &a, const char *l1 = "Line one", const char *l2 = "Sure? (Y/N)", int row = 10, int col = 3)
{
    headless_set_hook(answer_hook, &a);
    return dialog(l1, l2, row, col);
}

TEST_F(Helpers, DialogBoxGeometryAndPrompt)
{
    // The longer line sets the width: from the left edge at column 3, 72 characters fill columns 4
    // to 75, then come a blank at 76 and the right edge at 77.
    const char *line = "Please delete records before attempting to add.  Hit any key to continue";
    ASSERT_EQ(std::string(line).size(), 72u);
    std::vector<uint16_t> before = screen();
    Answer a({0x1C0D});
    ask(a, "Short", line);
    // An empty picture means that the dialog never waited, and at would read past the end of it.
    ASSERT_FALSE(a.shown.empty());
    auto at = [&](int r, int c) { return a.shown[r * 80 + c]; };
    EXPECT_EQ(at(10, 3), 0x1EC9);
    EXPECT_EQ(at(10, 77), 0x1EBB) << "right edge at column 77";
    EXPECT_EQ(at(14, 77), 0x1EBC);
    EXPECT_EQ(at(14, 3), 0x1EC8);
    EXPECT_EQ(at(12, 77), 0x1EBA);
    EXPECT_EQ(at(12, 76), 0x1E20) << "one blank column before the edge";
    EXPECT_EQ(at(11, 4), 0x1E00 | 'S');
    EXPECT_EQ(at(11, 9), 0x1E20) << "the box is blanked first";
    EXPECT_EQ(at(12, 75), 0x1E00 | 'e');
    // 0x9E is the box's 0x1E with the top bit, 0x80, set for blinking.
    EXPECT_EQ(at(13, 4), 0x9E00 | '_') << "blinking prompt";
    EXPECT_EQ(at(13, 5), 0x1E20);
    EXPECT_EQ(a.cur_row, 13);
    EXPECT_EQ(a.cur_col, 5) << "the answer is echoed right of the prompt";
    // Nothing outside the box.
    for (int r = 0; r < 25; r++)
        for (int c = 0; c < 80; c++)
            if (r < 10 || r > 14 || c < 3 || c > 77) {
                ASSERT_EQ(at(r, c), before[r * 80 + c]) << r << "," << c;
            }
}

// getch hands out an extended key in two reads, first 0 and then the scan code. A dialog that
// stopped after the first would leave the scan code in place of the x.
TEST_F(Helpers, DialogAnswersYesOnlyForYAndy)
{
    const struct {
        uint16_t key;
        int yes;
    } keys[] = {
        // clang-format off
        {0x1559, 1}, {0x1579, 1}, {0x314E, 0}, {0x316E, 0}, {0x1C0D, 0}, {0x011B, 0},
        {0x0231, 0}, {0x3920, 0}, {0x3B00, 0}, {0x4800, 0},
        {0x1500, 0},  // Alt-Y is an extended key
        {0x0000, 0},  // Ctrl-Break: no character, scan code 0
        // clang-format on
    };
    for (const auto &k : keys) {
        Answer a({k.key, 0x2D78});  // and an x typed after it
        EXPECT_EQ(ask(a), k.yes) << std::hex << k.key;
        // An extended key is taken whole: the next read gets the x.
        EXPECT_EQ(getch(), 'x') << std::hex << k.key;
        // Nothing is left after the x, so the dialog used up its own key and no more.
        EXPECT_EQ(pc_key_count(), 0);
    }
}

TEST_F(Helpers, DialogPutsEverythingBack)
{
    const struct {
        uint8_t mode;
        uint8_t attr;
        int curx, cury;
    } cases[] = {{3, 0x4E, 17, 12}, {3, 0x07, 1, 1}, {7, 0x70, 80, 25}};
    for (const auto &c : cases) {
        headless_reset();
        if (c.mode != 3) textmode(c.mode);
        // Filled after the mode is set, since setting a text mode clears the screen; curx merely
        // serves as a seed here.
        fill_random(c.curx);
        // Row 12 counted from 1 is screen row 11, inside the box's rows 10 to 14.
        hilite(12, 5, 60);  // a list's bar under the box
        textattr(c.attr);
        gotoxy(c.curx, c.cury);
        _setcursortype(_NOCURSOR);
        // Taken last, when colors, cursor and bar are all in place, so it is the exact state the
        // dialog has to bring back.
        std::vector<uint16_t> before = screen();
        const pc_bios_state bios = pc_bios;
        Answer a({0x1559});
        EXPECT_EQ(ask(a), 1);
        // The message is built only on failure, when at least one cell differs, so the first entry
        // of changed exists.
        EXPECT_TRUE(screen() == before) << changed(before).size() << " cells differ, first " << changed(before)[0];
        text_info ti;
        gettextinfo(&ti);
        EXPECT_EQ(ti.attribute, c.attr);
        EXPECT_EQ(ti.currmode, c.mode);
        EXPECT_EQ(ti.curx, c.curx);
        EXPECT_EQ(ti.cury, c.cury);
        EXPECT_EQ(pc_bios.cur_start, bios.cur_start) << "cursor shape";
        EXPECT_EQ(pc_bios.cur_end, bios.cur_end);
    }
}

TEST_F(Helpers, FatalShowsTheMessageAndExitsWith255)
{
    // The exit happens in a child process, whose memory the test cannot see. The hook therefore
    // prints the two box lines to stderr for the pattern to match, before it types the key that
    // lets fatal go on.
    EXPECT_EXIT(
        {
            headless_set_hook(
                [](void *) {
                    std::fprintf(stderr, "[%s][%s]\n", headless_row(11, 4, 9).c_str(), headless_row(12, 4, 19).c_str());
                    headless_key(0x1C0D);
                },
                nullptr);
            fatal("Disk full");
        },
        ::testing::ExitedWithCode(255), "\\[Disk full\\]\\[hit any key to exit\\]");
}

// fatal ends through the platform's end (dos_exit), which a resident
// session sets to stop its threads and give the terminal back: a plain
// exit would meet the session's threads still running.
TEST_F(Helpers, FatalEndsThroughThePlatformsEndAfterTheKey)
{
    EXPECT_EXIT(
        {
            headless_set_hook([](void *) { headless_key(0x1C0D); }, nullptr);
            pc_exit_set([](int status) {
                std::fprintf(stderr, "end %d after %d keys\n", status, pc_key_count());
                // Leaves at once, without exit handlers or static destructors; the line above is
                // not lost because stderr is unbuffered.
                std::_Exit(9);
            });
            fatal("Disk full");
        },
        ::testing::ExitedWithCode(9), "end -1 after 0 keys");
}

}  // namespace
