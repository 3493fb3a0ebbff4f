// PC attributes as terminal colours, for each kind of terminal.
#include <gtest/gtest.h>

#include "termcolor.h"

namespace {

// Checks how a PC attribute byte becomes a curses colour pair and the bold, blink and reverse
// flags. The palette is chosen from the terminal's numbers of colours and pairs, and each later
// test fixes a palette and compares styles with values worked out from the attribute's bits.
TEST(TermColor, PaletteByWhatTheTerminalOffers)
{
    // Both numbers must suffice: 16 colours with only 64 pairs fall back to 8, and 8 colours with
    // 63 pairs, one short of 8 x 8, to none.
    const struct {
        int colors, pairs;
        term_palette p;
    } cases[] = {{256, 65536, TP_16}, {16, 256, TP_16}, {16, 64, TP_8},   {8, 64, TP_8},
                 {8, 63, TP_MONO},    {0, 0, TP_MONO},  {-1, -1, TP_MONO}};
    for (const auto &c : cases) EXPECT_EQ(term_palette_of(c.colors, c.pairs), c.p) << c.colors << "/" << c.pairs;
}

TEST(TermColor, PcColoursInCursesOrder)
{
    // black blue green cyan red magenta brown lightgrey, then the bright ones
    const int curses[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    // Red and blue trade bits 0 and 2, the bright bit stays: 1 becomes 4, 9 becomes 12.
    for (int c = 0; c < 16; c++) EXPECT_EQ(term_curses_colour(c), curses[c]) << c;
}

TEST(TermColor, EveryAttributeGetsItsColoursBrightAndBlink)
{
    for (term_palette p : {TP_16, TP_8}) {
        for (int attr = 0; attr < 256; attr++) {
            term_style s = term_style_of((uint8_t)attr, p);
            // 0x9E gives foreground 14 and background 1; its top bit is blink and is masked off.
            const int fg = attr & 15, bg = attr >> 4 & 7;
            // Asserted, so that a pair out of range is not looked up below.
            ASSERT_GE(s.pair, 0);
            ASSERT_LT(s.pair, term_pair_count(p));
            EXPECT_EQ(term_pair_bg(s.pair, p), term_curses_colour(bg)) << attr;
            if (p == TP_16) {
                EXPECT_EQ(term_pair_fg(s.pair, p), term_curses_colour(fg)) << attr;
                EXPECT_FALSE(s.bold);
            } else {
                EXPECT_EQ(term_pair_fg(s.pair, p), term_curses_colour(fg & 7)) << attr;
                // Eight colours cannot hold the bright bit, so 14 is shown as 6 with bold.
                EXPECT_EQ(s.bold, (fg & 8) != 0) << attr;
            }
            EXPECT_EQ(s.blink, (attr & 0x80) != 0) << attr;
            EXPECT_FALSE(s.reverse);
        }
        EXPECT_EQ(term_style_of(0x00, p).pair, 0) << "pair 0 is black on black";
    }
}

TEST(TermColor, WithoutColoursBackgroundsShowReversed)
{
    const struct {
        uint8_t attr;
        bool bold, blink, reverse;
    } cases[] = {{0x07, false, false, false}, {0x0F, true, false, false}, {0x70, false, false, true},
                 {0x1E, true, false, true},   {0x9E, true, true, true},   {0x87, false, true, false}};
    // 0x1E has background 1, so it is reversed, and its bright foreground makes it bold; 0x87 has
    // a black background and only blinks.
    for (const auto &c : cases) {
        term_style s = term_style_of(c.attr, TP_MONO);
        EXPECT_EQ(s.pair, 0);
        EXPECT_EQ(s.bold, c.bold) << std::hex << (int)c.attr;
        EXPECT_EQ(s.blink, c.blink) << std::hex << (int)c.attr;
        EXPECT_EQ(s.reverse, c.reverse) << std::hex << (int)c.attr;
    }
}

}  // namespace
