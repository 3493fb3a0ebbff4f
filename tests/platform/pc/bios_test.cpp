// The video and keyboard BIOS on the headless PC.
#include <gtest/gtest.h>

#include <vector>

#include "dos.h"
#include "headless.h"

namespace {

// Each test starts from headless_reset, because the screen, cursor, key queue and port counts are
// shared by the whole process. Tests then go through call() for a BIOS function and check the
// result in pc_vram, in the returned registers or through the headless helpers.
struct Bios : ::testing::Test {
    void SetUp() override { headless_reset(); }
};

// Takes the registers by value and uses that copy for both input and output, so the caller's REGS
// stays unchanged and can be sent again. AH is always overwritten by the ah argument.
REGS call(int intno, uint8_t ah, REGS r = REGS{})
{
    r.h.ah = ah;
    int86(intno, &r, &r);
    return r;
}

// Function 2 takes the row in DH and the column in DL, both 0-based.
void set_cursor(int row, int col)
{
    REGS r{};
    r.h.dh = (uint8_t)row;
    r.h.dl = (uint8_t)col;
    call(0x10, 0x02, r);
}

// Every cell different: the row in the character, the column in the attribute.
void fill_pattern()
{
    // Row 2, column 5 becomes 0x0543. Characters run from 'A' to 'Y', so no pattern cell can equal
    // the blank 0x4E20 that the scroll test expects.
    for (int i = 0; i < PC_CELLS; i++) pc_vram[i] = (uint16_t)((i % PC_COLS) << 8 | ('A' + i / PC_COLS));
}

uint16_t pattern(int row, int col) { return (uint16_t)(col << 8 | ('A' + row)); }

TEST_F(Bios, WriteCharacterRepeatsWithoutMovingTheCursor)
{
    // Four copies from column 78 fill 78 and 79 of row 3, then 0 and 1 of row 4. Cell (4, 2) must
    // keep the reset attribute 0x07.
    set_cursor(3, 78);
    REGS r{};
    r.h.al = 'X';
    r.h.bl = 0x1E;
    r.x.cx = 4;
    call(0x10, 0x09, r);
    EXPECT_EQ(headless_row(3, 76, 4), "  XX");
    EXPECT_EQ(headless_row(4, 0, 3), "XX ");  // runs on into the next row
    EXPECT_EQ(headless_attr(4, 1), 0x1E);
    EXPECT_EQ(headless_attr(4, 2), 0x07);
    REGS pos = call(0x10, 0x03);
    EXPECT_EQ(pos.h.dh, 3);
    EXPECT_EQ(pos.h.dl, 78);

    // Never past the end of video memory.
    set_cursor(24, 79);
    // Character and attribute are still in r from the first call. Only one of the 500 copies fits,
    // and none may wrap backwards into column 78.
    r.x.cx = 500;
    call(0x10, 0x09, r);
    EXPECT_EQ(headless_char(24, 79), 'X');
    EXPECT_EQ(headless_char(24, 78), ' ');
}

TEST_F(Bios, ScrollAndBlankTouchExactlyTheRectangle)
{
    const struct {
        uint8_t ah, lines, top, left, bottom, right;
    } cases[] = {
        // clang-format off
        {0x06, 0, 5, 10, 9, 20},    // blank
        {0x07, 0, 5, 10, 9, 20},
        {0x06, 1, 5, 10, 9, 20},    // up one
        {0x06, 3, 5, 10, 9, 20},
        {0x07, 1, 5, 10, 9, 20},    // down one
        {0x07, 4, 5, 10, 9, 20},
        {0x06, 5, 5, 10, 9, 20},    // as many lines as rows blanks
        {0x07, 9, 5, 10, 9, 20},    // more than that too
        {0x06, 1, 0, 0, 24, 79},    // whole screen
        {0x07, 2, 0, 0, 24, 79},
        {0x06, 1, 12, 40, 12, 40},  // one cell
        {0x06, 1, 20, 70, 30, 90},  // reaching past the screen is cut at its edge
        // clang-format on
    };
    for (const auto &c : cases) {
        fill_pattern();
        REGS r{};
        r.h.al = c.lines;
        r.h.bh = 0x4E;
        r.h.ch = c.top;
        r.h.cl = c.left;
        r.h.dh = c.bottom;
        r.h.dl = c.right;
        call(0x10, c.ah, r);
        // The expected rectangle is cut as the BIOS must cut it: 20,70-30,90 becomes 20,70-24,79,
        // which is 5 rows high.
        const int bottom = c.bottom > 24 ? 24 : c.bottom, right = c.right > 79 ? 79 : c.right;
        const int height = bottom - c.top + 1;
        // A count of 0, or one not below the height, becomes the full height. Every source row
        // then falls outside the rectangle and all of it is expected blank.
        const int n = c.lines == 0 || c.lines >= height ? height : c.lines;
        int wrong = 0;
        for (int row = 0; row < PC_ROWS; row++)
            for (int col = 0; col < PC_COLS; col++) {
                uint16_t want = pattern(row, col);
                if (row >= c.top && row <= bottom && col >= c.left && col <= right) {
                    // Works backwards from each target row to its source. Scrolling rows 5-9 up by
                    // 3, row 5 takes row 8 and row 6 takes row 9, while row 7 would need row 10
                    // and so is blank.
                    int src = c.ah == 0x06 ? row + n : row - n;
                    // The blank is a space in the attribute passed in BH, not in the attribute the
                    // cells had.
                    want = src >= c.top && src <= bottom ? pattern(src, col) : 0x4E20;
                }
                // The count rises only on a mismatch, so a broken case reports at most three cells
                // instead of up to 2000.
                if (pc_vram[row * PC_COLS + col] != want && wrong++ < 3)
                    ADD_FAILURE() << "AH " << std::hex << (int)c.ah << " AL " << (int)c.lines << " rect " << std::dec
                                  << (int)c.top << "," << (int)c.left << "-" << (int)c.bottom << "," << (int)c.right
                                  << ": cell " << row << "," << col;
            }
    }
}

TEST_F(Bios, CursorPositionAndShapeReadBack)
{
    // Bit 0x20 in the start line hides the cursor, as in the third case. The value must still read
    // back unchanged.
    const struct {
        uint8_t row, col, start, end;
    } cases[] = {{0, 0, 6, 7}, {24, 79, 0, 7}, {12, 40, 0x20, 0}, {7, 3, 11, 12}};
    for (const auto &c : cases) {
        set_cursor(c.row, c.col);
        REGS shape{};
        shape.h.ch = c.start;
        shape.h.cl = c.end;
        call(0x10, 0x01, shape);
        REGS r = call(0x10, 0x03);
        EXPECT_EQ(r.h.dh, c.row);
        EXPECT_EQ(r.h.dl, c.col);
        EXPECT_EQ(r.h.ch, c.start);
        EXPECT_EQ(r.h.cl, c.end);
        EXPECT_EQ(pc_cursor_visible(), !(c.start & 0x20)) << (int)c.start;
    }
}

TEST_F(Bios, VideoModeAndMemory)
{
    REGS r = call(0x10, 0x0F);
    EXPECT_EQ(r.h.al, 3);
    EXPECT_EQ(r.h.ah, 80);
    EXPECT_EQ(r.h.bh, 0);

    // Video memory as the BIOS writes it: character then attribute, row by row.
    set_cursor(2, 5);
    REGS w{};
    w.h.al = 'Q';
    w.h.bl = 0x70;
    w.x.cx = 1;
    call(0x10, 0x09, w);
    // Two bytes a cell, so row 2, column 5 is at offset 330.
    const uint16_t off = (2 * 80 + 5) * 2;
    EXPECT_EQ(peekb(0xB800, off), 'Q');
    EXPECT_EQ(peekb(0xB800, off + 1), 0x70);
    // A word read has the character in the low byte and the attribute in the high byte: 'Q' is
    // 0x51.
    EXPECT_EQ(peek(0xB800, off), 0x7051);
    // Offset 3998 is the last cell, 1999 * 2.
    poke(0xB800, 3998, 0x1E41);
    EXPECT_EQ(headless_char(24, 79), 'A');
    EXPECT_EQ(headless_attr(24, 79), 0x1E);
    pokeb(0xB800, 4000, 'Z');  // past the screen: ignored
    poke(0x1234, 0, 0xFFFF);   // not video memory
    EXPECT_EQ(peek(0x1234, 0), 0);
    // Cell 0 is still the reset blank, so the write at offset 4000 did not wrap round to the
    // start.
    EXPECT_EQ(peek(0xB800, 0), 0x0720);

    // The status port: bit 0 changes on every read, and reads are counted.
    uint8_t a = inportb(0x3DA), b = inportb(0x3DA);
    EXPECT_NE(a & 1, b & 1);
    EXPECT_EQ(pc_port_reads(0x3DA), 2u);
}

TEST_F(Bios, KeyboardLooksTakesAndGivesFlags)
{
    // The zero flag set means that no key is waiting.
    REGS r = call(0x16, 0x01);
    EXPECT_TRUE(r.x.flags & FLAG_ZERO) << "no key yet";

    headless_key(0x2000, KF_ALT | KF_LSHIFT);
    headless_key(0x4800, 0);
    for (int i = 0; i < 2; i++) {  // looking twice takes nothing
        REGS in{};
        // The flag goes in set, so the test passes only if the call clears it itself.
        in.x.flags = FLAG_ZERO;
        r = call(0x16, 0x01, in);
        EXPECT_FALSE(r.x.flags & FLAG_ZERO);
        EXPECT_EQ(r.x.ax, 0x2000);
    }
    EXPECT_EQ(pc_key_count(), 2);

    r = call(0x16, 0x00);
    EXPECT_EQ(r.x.ax, 0x2000);
    // The shift state follows the key just taken: Alt and left Shift with the first, none with the
    // second.
    EXPECT_EQ(call(0x16, 0x02).h.al, KF_ALT | KF_LSHIFT);
    r = call(0x16, 0x00);
    EXPECT_EQ(r.x.ax, 0x4800);
    EXPECT_EQ(call(0x16, 0x02).h.al, 0);
    EXPECT_EQ(pc_key_count(), 0);
    EXPECT_TRUE(call(0x16, 0x01).x.flags & FLAG_ZERO);
}

TEST_F(Bios, KeyboardWaitAsksTheFrontEndAndTheIdleCallWaitsForAKey)
{
    // Static because a lambda without captures can't reach a local variable. It is set separately
    // below since the initial value applies only once per process.
    static int waits;
    waits = 0;
    headless_set_hook(
        [](void *) {
            if (++waits == 3) headless_key(0x1C0D);
        },
        nullptr);
    call(0x28, 0x00);  // idle: returns once a key is there, without taking it
    EXPECT_EQ(waits, 3);
    EXPECT_EQ(pc_key_count(), 1);
    unsigned long shown = headless_presents();
    EXPECT_EQ(call(0x16, 0x00).x.ax, 0x1C0D);
    // Puts the counter one short, so the next hook call supplies a key. Left at 3, the hook would
    // not deliver again and the wait on the empty queue would not end.
    waits = 2;
    EXPECT_EQ(call(0x16, 0x00).x.ax, 0x1C0D);
    EXPECT_GT(headless_presents(), shown) << "the screen is shown before a wait";
}

}  // namespace
