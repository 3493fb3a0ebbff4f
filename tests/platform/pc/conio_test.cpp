// The console runtime on the headless PC: 1-based coordinates, column first.
#include <gtest/gtest.h>

#include <vector>

#include "conio.h"
#include "dos.h"
#include "headless.h"

namespace {

// A different cell at every place (0-based row and column).
uint16_t cell(int row, int col) { return (uint16_t)((row * 7 + col) % 256 << 8 | (row * 80 + col) % 251); }

// The pattern replaces the blank screen that the reset leaves, so that a cell wrongly moved or
// overwritten shows up. Tests compare against cell(), which is 0-based, while the conio calls are
// 1-based.
struct Conio : ::testing::Test {
    void SetUp() override
    {
        headless_reset();
        for (int i = 0; i < PC_CELLS; i++) pc_vram[i] = cell(i / PC_COLS, i % PC_COLS);
    }
};

// Returns a copy, so a snapshot taken before a call stays as it was while pc_vram changes.
std::vector<uint16_t> screen() { return std::vector<uint16_t>(pc_vram, pc_vram + PC_CELLS); }

TEST_F(Conio, GettextReadsColumnFirstOneBased)
{
    // Three columns by two rows at two bytes a cell, 12 bytes.
    uint8_t buf[3 * 2 * 2];
    ASSERT_EQ(gettext(10, 4, 12, 5, buf), 1);  // columns 10-12 of rows 4-5
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 3; c++) {
            // Column 10 and row 4 counted from 1 are column 9 and row 3 counted from 0.
            uint16_t want = cell(3 + r, 9 + c);
            // The buffer has the layout of video memory: the character first, then the attribute,
            // with rows packed at the rectangle's own width.
            EXPECT_EQ(buf[(r * 3 + c) * 2], want & 0xFF) << r << "," << c;
            EXPECT_EQ(buf[(r * 3 + c) * 2 + 1], want >> 8) << r << "," << c;
        }
}

TEST_F(Conio, PuttextAndMovetextWriteOnlyTheTarget)
{
    // Whole screen round trip.
    static uint8_t whole[4000];
    ASSERT_EQ(gettext(1, 1, 80, 25, whole), 1);
    std::vector<uint16_t> start = screen();
    // Clears the screen first, so that puttext has to restore every cell rather than find it
    // already there.
    for (auto &c : pc_vram) c = 0;
    ASSERT_EQ(puttext(1, 1, 80, 25, whole), 1);
    EXPECT_EQ(screen(), start);

    // Moves, overlapping either way, and to the screen's far corner.
    const struct {
        // The first two targets overlap their source down-right and up-left, so one fixed copying
        // order would overwrite cells not yet read in one of them. The last puts a 3 by 2 block at
        // columns 78-80, rows 24-25, the exact limit.
        int left, top, right, bottom, dl, dt;
    } moves[] = {{5, 5, 20, 10, 7, 6}, {5, 5, 20, 10, 3, 4}, {1, 1, 80, 24, 1, 2}, {1, 1, 3, 2, 78, 24}};
    for (const auto &m : moves) {
        // The previous move changed the screen, so the pattern is laid again before each one.
        SetUp();
        ASSERT_EQ(movetext(m.left, m.top, m.right, m.bottom, m.dl, m.dt), 1);
        int w = m.right - m.left + 1, h = m.bottom - m.top + 1;
        int wrong = 0;
        for (int row = 1; row <= 25; row++)
            for (int col = 1; col <= 80; col++) {
                bool inside = col >= m.dl && col < m.dl + w && row >= m.dt && row < m.dt + h;
                // Maps a target cell back to its source and to 0-based indices. In the first move,
                // column 7, row 6 comes from column 5, row 5, which is cell(4, 4). Cells outside
                // the target must be untouched, even those of the source.
                uint16_t want = inside ? cell(row - m.dt + m.top - 1, col - m.dl + m.left - 1) : cell(row - 1, col - 1);
                if (pc_vram[(row - 1) * 80 + col - 1] != want && wrong++ < 3)
                    ADD_FAILURE() << "move " << m.left << "," << m.top << " to " << m.dl << "," << m.dt << ": col "
                                  << col << " row " << row;
            }
    }
}

TEST_F(Conio, RectanglesOffTheScreenAreRefused)
{
    // The first four step over one screen edge each; the last two have left beyond right and top
    // beyond bottom.
    const struct {
        int left, top, right, bottom;
    } bad[] = {{0, 1, 5, 5}, {1, 0, 5, 5}, {1, 1, 81, 5}, {1, 1, 5, 26}, {6, 1, 5, 5}, {1, 6, 5, 5}};
    static uint8_t buf[4000];
    std::vector<uint16_t> start = screen();
    for (const auto &b : bad) {
        EXPECT_EQ(gettext(b.left, b.top, b.right, b.bottom, buf), 0);
        EXPECT_EQ(puttext(b.left, b.top, b.right, b.bottom, buf), 0);
        EXPECT_EQ(movetext(b.left, b.top, b.right, b.bottom, 1, 1), 0);
    }
    // Ten columns from 72 end at 81, and below, ten rows from 17 end at 26. Both are one too far,
    // and nothing may be written in part.
    EXPECT_EQ(movetext(1, 1, 10, 10, 72, 1), 0) << "the target would run off the right edge";
    EXPECT_EQ(movetext(1, 1, 10, 10, 1, 17), 0) << "the target would run off the bottom";
    EXPECT_EQ(screen(), start);
}

TEST_F(Conio, ColoursAndTextInfo)
{
    textattr(0x4E);
    // Only bits 0x70 survive from the old attribute: 0x4E keeps 0x40 and gains 0x8E, giving 0xCE.
    textcolor(YELLOW | BLINK);
    text_info ti;
    gettextinfo(&ti);
    EXPECT_EQ(ti.attribute, 0xCE) << "textcolor keeps the background";
    // A colour without BLINK clears the blink bit, giving 0x41. The background then changes that
    // to 0x31.
    textcolor(BLUE);
    textbackground(CYAN);
    gettextinfo(&ti);
    EXPECT_EQ(ti.attribute, 0x31) << "textbackground keeps the foreground";
    textcolor(WHITE | BLINK);
    // The attribute is 0xBF before this; only the background 3 is replaced by 2.
    textbackground(GREEN);
    gettextinfo(&ti);
    EXPECT_EQ(ti.attribute, 0xAF) << "and the blink bit";

    gotoxy(17, 9);
    gettextinfo(&ti);
    EXPECT_EQ(ti.curx, 17);
    EXPECT_EQ(ti.cury, 9);
    // The BIOS keeps the cursor 0-based, one less than conio reports for the full-screen window.
    EXPECT_EQ(pc_bios.cur_col, 16);
    EXPECT_EQ(pc_bios.cur_row, 8);
    EXPECT_EQ(ti.currmode, 3);
    EXPECT_EQ(ti.screenwidth, 80);
    EXPECT_EQ(ti.screenheight, 25);
    gotoxy(81, 9);  // off the screen: the cursor stays
    gotoxy(1, 26);
    gotoxy(0, 1);
    EXPECT_EQ(wherex(), 17);
    EXPECT_EQ(wherey(), 9);
}

TEST_F(Conio, TextmodeResetsTheWindowAndKeepsTheScreenInTheSameMode)
{
    std::vector<uint16_t> start = screen();
    window(10, 5, 30, 8);
    // Counted from the window's corner: column 10 + 2 - 1 = 11 and row 5 + 2 - 1 = 6, which the
    // BIOS holds as 10 and 5.
    gotoxy(2, 2);
    EXPECT_EQ(pc_bios.cur_col, 10);
    EXPECT_EQ(pc_bios.cur_row, 5);
    textmode(C80);
    text_info ti;
    gettextinfo(&ti);
    EXPECT_EQ(ti.winleft, 1);
    EXPECT_EQ(ti.wintop, 1);
    EXPECT_EQ(ti.winright, 80);
    EXPECT_EQ(ti.winbottom, 25);
    EXPECT_EQ(screen(), start) << "the mode in use is not set again";

    textmode(MONO);
    gettextinfo(&ti);
    EXPECT_EQ(ti.currmode, 7);
    EXPECT_EQ(headless_row(0), std::string(80, ' ')) << "another mode clears the screen";
    // Goes back to the mode in use before MONO, which is 3.
    textmode(LASTMODE);
    gettextinfo(&ti);
    EXPECT_EQ(ti.currmode, 3);
}

TEST_F(Conio, PutchWrapsAndScrollsInsideTheWindow)
{
    window(11, 3, 15, 4);  // 5 columns, 2 rows
    textattr(0x1E);
    cputs("abcdefgh");
    EXPECT_EQ(headless_row(2, 10, 5), "abcde");
    EXPECT_EQ(headless_row(3, 10, 3), "fgh");
    EXPECT_EQ(headless_attr(3, 12), 0x1E);
    // Position is relative to the window: after "fgh" the cursor is in its fourth column, second
    // row.
    EXPECT_EQ(wherex(), 4);
    EXPECT_EQ(wherey(), 2);
    // The cells directly left and right of the window, whose columns are 10-14 counted from 0.
    uint16_t left_of = pc_vram[2 * 80 + 9], right_of = pc_vram[2 * 80 + 15];
    cputs("\r\nxy");  // a new line at the bottom scrolls the window only
    EXPECT_EQ(headless_row(2, 10, 3), "fgh");
    // "fgh" covered only columns 10-12, so column 13 still held its pattern cell from row 3 and
    // the scroll carried it up with its attribute.
    EXPECT_EQ(pc_vram[2 * 80 + 13], cell(3, 13)) << "the cells moved up as they were";
    EXPECT_EQ(headless_row(3, 10, 5), "xy   ");
    EXPECT_EQ(headless_attr(3, 14), 0x1E) << "blank line in the current attribute";
    EXPECT_EQ(pc_vram[2 * 80 + 9], left_of);
    EXPECT_EQ(pc_vram[2 * 80 + 15], right_of);
    EXPECT_EQ(pc_vram[4 * 80 + 10], cell(4, 10));
    // Backspace only moves the cursor back, onto the 'y', which 'Z' then replaces.
    putch('\b');
    putch('Z');
    EXPECT_EQ(headless_row(3, 10, 2), "xZ");
    unsigned long beeps = headless_beeps();
    putch('\a');
    EXPECT_EQ(headless_beeps(), beeps + 1);
    EXPECT_EQ(headless_row(3, 10, 3), "xZ ");
}

TEST_F(Conio, ExtendedKeysReadAsZeroThenTheScanCode)
{
    headless_key(0x3B00);  // F1
    headless_key(0x1E61);  // a
    headless_key(0x5000);  // Down
    EXPECT_TRUE(kbhit());
    EXPECT_EQ(getch(), 0);
    EXPECT_TRUE(kbhit()) << "the scan code is still to come";
    EXPECT_EQ(getch(), 0x3B);
    EXPECT_EQ(getch(), 'a');
    // Puts the cursor on cell 0, where a wrong echo would be seen.
    gotoxy(1, 1);
    EXPECT_EQ(getche(), 0);
    EXPECT_EQ(getche(), 0x50);
    EXPECT_EQ(pc_vram[0], cell(0, 0)) << "getche echoes neither half of an extended key";
    EXPECT_FALSE(kbhit());
    headless_type("q");
    EXPECT_EQ(getche(), 'q');
    EXPECT_EQ(headless_char(0, 0), 'q');
    EXPECT_EQ(wherex(), 2);
    // Ctrl-Break, the keystroke 0000, is a key without a character too:
    // its scan code 0 follows, and the key after it stays a key.
    headless_key(0x0000);
    headless_key(0x1950);  // P, the scan code of Down
    EXPECT_EQ(getch(), 0);
    EXPECT_TRUE(kbhit());
    // A pending scan code can't be recognised by being nonzero: this call would then skip it and
    // return 'P' too early.
    EXPECT_EQ(getch(), 0);
    EXPECT_EQ(getch(), 'P');
}

TEST_F(Conio, CursorTypes)
{
    // The same type gives different scan lines by mode: solid is 0-7 in mode 3 but 0-12 in mode 7.
    // The mode must therefore be set before the cursor type.
    const struct {
        int type;
        uint8_t mode, start, end;
        bool visible;
    } cases[] = {
        {_NOCURSOR, 3, 0x20, 0, false}, {_SOLIDCURSOR, 3, 0, 7, true},    {_NORMALCURSOR, 3, 6, 7, true},
        {_SOLIDCURSOR, 7, 0, 12, true}, {_NORMALCURSOR, 7, 11, 12, true},
    };
    for (const auto &c : cases) {
        textmode(c.mode);
        _setcursortype(c.type);
        REGS r{};
        r.h.ah = 0x03;
        int86(0x10, &r, &r);
        EXPECT_EQ(r.h.ch, c.start) << c.type << " in mode " << (int)c.mode;
        EXPECT_EQ(r.h.cl, c.end) << c.type << " in mode " << (int)c.mode;
        EXPECT_EQ(pc_cursor_visible() != 0, c.visible);
    }
}

}  // namespace
