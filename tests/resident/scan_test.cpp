// Numbers found on saved screens: what is offered, in what order, and what
// is dialed with which prefix; declining goes on down the screen and then
// to the phone list; the user's screen and cursor come back every time.
#include <cstring>

#include "conio.h"
#include "dial.h"
#include "fixture.h"
#include "headless.h"
#include "pc.h"
#include "popup.h"

namespace poptest {
namespace {

// Rows and columns count from 0 on the 25 by 80 screen, so the 14 characters put at 24, 66 end in
// column 79, the last cell.
struct Text {
    int row, col;
    std::string text;
};

// One saved screen and the whole conversation over it. Where number is empty, seen ends in "LIST",
// because each offer was declined or there was none. The answers may be fewer than the offers.
struct Case {
    const char *what;
    std::vector<Text> screen;
    std::vector<std::string> answers;  // to the "Found:" dialogs in turn, then "n"
    std::vector<std::string> seen;     // number texts offered, "LIST" for the list
    std::string number;                // dialed, "" for none
    int local;                         // prefix and localcall of the call
};

// Frame rows of 18 cells: a corner, 16 line pieces, a corner. The row between them in the table
// matches with 8 characters of number, 8 blanks and two sides. It is written as two literals
// because a hex escape takes in all the hex digits that follow it, and \xBA would swallow the 555.
const std::string DBL_TOP = "\xC9" + std::string(16, '\xCD') + "\xBB";
const std::string DBL_BOT = "\xC8" + std::string(16, '\xCD') + "\xBC";

// An offer with an area code also takes the blank after its last digit when there is one and the
// text has room: the 14 characters of (555) 123-4567 are offered as 15, while 5 + 10 + 8 = 23
// characters leave no room for it. Local numbers get no such blank. With 20 blanks inside, 5 + 20
// + 8 = 33 characters are too many, and the number is not offered even by its local part.
const Case cases[] = {
    // clang-format off
    {"local number in the top-left cell", {{0, 0, "555-1234"}}, {"y"}, {"555-1234"}, "555-1234", 1},
    {"area code in parentheses, a blank after",
     {{3, 20, "(555) 123-4567"}}, {"Y"}, {"(555) 123-4567 "}, "(555) 123-4567 ", 0},
    {"a letter after the last digit is in the stretch, not the text",
     {{3, 20, "(555)123-4567x"}}, {"y"}, {"(555)123-4567"}, "(555)123-4567", 0},
    {"area code and slash", {{7, 0, "555/123-4567,"}}, {"y"}, {"555/123-4567"}, "555/123-4567", 0},
    {"area code and slash with blanks", {{7, 0, "555 / 123-4567."}}, {"y"}, {"555 / 123-4567"}, "555 / 123-4567", 0},
    {"area code and dashes", {{8, 2, "555-123-4567;"}}, {"y"}, {"555-123-4567"}, "555-123-4567", 0},
    {"area code and dashes with blanks",
     {{8, 2, "555 - 123 - 4567"}}, {"y"}, {"555 - 123 - 4567 "}, "555 - 123 - 4567 ", 0},
    {"blank before the dash of a local number", {{9, 9, "555 -1234"}}, {"y"}, {"555 -1234"}, "555 -1234", 1},
    {"a fifth digit is not looked at", {{9, 9, "555-12345"}}, {"y"}, {"555-1234"}, "555-1234", 1},
    {"no blanks around the dash after parentheses: the local part is found",
     {{2, 0, "(555) 123 - 4567"}}, {"y"}, {"123 - 4567"}, "123 - 4567", 1},
    {"no dash, or seven digits in a row: nothing, the list",
     {{2, 0, "(555) 123 4567"}, {4, 0, "5551234"}}, {}, {"LIST"}, "", 0},
    {"a leading 1 and dash: the local number after it", {{5, 5, "1-555-1234"}}, {"y"}, {"555-1234"}, "555-1234", 1},
    {"local number in a double frame",
     {{5, 10, DBL_TOP}, {6, 10, "\xBA" "555-1234        \xBA"}, {7, 10, DBL_BOT}}, {"y"}, {"555-1234"}, "555-1234", 1},
    {"area-code number against a frame line: the line is left out",
     {{6, 30, "\xB3(555) 123-4567\xB3"}}, {"y"}, {"(555) 123-4567"}, "(555) 123-4567", 0},
    {"area code at the end of a row, the number on the next",
     {{3, 75, "(555)"}, {4, 0, "123-4567"}}, {"y"}, {"(555)123-4567 "}, "(555)123-4567 ", 0},
    {"white space runs over the row end", {{3, 77, "555"}, {4, 0, " -1234"}}, {"y"}, {"555 -1234"}, "555 -1234", 1},
    {"declining goes on to the next number down the screen",
     {{1, 0, "555-1234"}, {12, 40, "555/123-4567"}}, {"n", "y"}, {"555-1234", "555/123-4567 "}, "555/123-4567 ", 0},
    {"declined with N, Enter, Esc and other keys, then the list",
     {{0, 0, "111-1111"}, {1, 0, "222-2222"}, {2, 0, "333-3333"}, {3, 0, "444-4444"}},
     {"N", "\r", "\x1b", "x"}, {"111-1111", "222-2222", "333-3333", "444-4444", "LIST"}, "", 0},
    {"a number right after a declined local number is offered whole",
     {{0, 0, "555-1234(555)123-4567"}}, {"n", "y"}, {"555-1234", "(555)123-4567 "}, "(555)123-4567 ", 0},
    {"a number one blank after a declined area-code number is offered whole",
     {{0, 0, "(555) 123-4567 (212) 987-6543"}}, {"n", "y"}, {"(555) 123-4567 ", "(212) 987-6543 "},
     "(212) 987-6543 ", 0},
    {"a number ending in the last cell of the screen",
     {{24, 66, "(555) 123-4567"}}, {"y"}, {"(555) 123-4567"}, "(555) 123-4567", 0},
    {"a form needing cells past the end of the screen", {{24, 73, "555-123"}}, {}, {"LIST"}, "", 0},
    {"23 characters: the blank after the digits does not fit and is left out",
     {{0, 0, "(555)          123-4567"}}, {"y"}, {"(555)          123-4567"}, "(555)          123-4567", 0},
    {"spread wider than 23 characters: passed over",
     {{0, 60, "555"}, {1, 20, "- 1234"}, {3, 0, "555-9876"}}, {}, {"555-9876", "LIST"}, "", 0},
    {"too wide for its text: passed over whole, its local part not offered alone",
     {{0, 0, "(555)" + std::string(20, ' ') + "123-4567"}, {2, 0, "555-9876"}}, {}, {"555-9876", "LIST"}, "", 0},
    {"too wide across a row end: passed over whole",
     {{0, 70, "555 -"}, {1, 20, "123 - 4567"}}, {}, {"LIST"}, "", 0},
    {"a blank screen goes straight to the list", {}, {}, {"LIST"}, "", 0},
    // clang-format on
};

struct Scan : Popup {};

TEST_F(Scan, ScreensOfferAndDialTheNumbersOnThem)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one fixture object, so the machine and the list of calls are emptied by
        // hand; a call left from an earlier row would spoil the count below.
        headless_reset();
        dialed.clear();
        for (const Text &t : c.screen) put(t.row, t.col, t.text);
        gotoxy(33, 17);
        // Whole cells are copied, character and attribute, once the screen is laid out and before
        // the session can draw on it.
        std::vector<uint16_t> before(pc_vram, pc_vram + PC_CELLS);
        read_settings();
        // Starting from 1 makes the long-distance rows tell: they expect 0 with the call, which
        // this value alone cannot give.
        localcall = 1;

        std::vector<std::string> seen;
        answer(c.answers, &seen);
        popup_session(nullptr, 0);

        // Comparing the lists whole checks order and count too, so an extra offer or a missing
        // "LIST" fails.
        EXPECT_EQ(seen, c.seen);
        if (c.number.empty()) {
            EXPECT_TRUE(dialed.empty());
        } else if (dialed.size() != 1) {
            // This failure does not end the test: later rows still run, and dialed[0] is not read
            // from an empty list.
            ADD_FAILURE() << dialed.size() << " calls dialed";
        } else {
            EXPECT_EQ(dialed[0].number, c.number);
            EXPECT_EQ(dialed[0].prefix, c.local ? LOCAL_PREFIX : LONG_PREFIX);
            EXPECT_EQ(dialed[0].localcall, c.local);
        }
        EXPECT_TRUE(std::equal(before.begin(), before.end(), pc_vram)) << "the screen is not as it was";
        EXPECT_EQ(wherex(), 33);
        EXPECT_EQ(wherey(), 17);
    }
}

// Any screen: a match covers cells on the screen only, its text is made of
// the kept characters and is never longer than 23.
TEST(MatchNumber, NeverPastTheScreenOrTheText)
{
    // Tab, \xB3 and x may stand on the screen but not in a number's text. The x can follow \xB3
    // directly because it is no hex digit and so ends the escape.
    const char alphabet[] = "0123456789()-/ \t\xB3x";
    // A fixed seed gives the same images in each run, so a failure can be repeated.
    unsigned seed = 12345;
    char image[2 * 64];
    for (int round = 0; round < 20000; round++) {
        // Gives 1 to 64 cells, which image can hold at two bytes each; the first round has 1 +
        // 12345 % 64 = 58.
        int ncells = 1 + (int)(seed % 64);
        for (int k = 0; k < ncells; k++) {
            seed = seed * 1103515245 + 12345;
            // The higher bits are used because the low bits of such a generator repeat after a few
            // steps. The - 1 keeps the string's closing zero out of the choice.
            image[2 * k] = alphabet[(seed >> 16) % (sizeof alphabet - 1)];
            image[2 * k + 1] = 0x07;
        }
        for (int k = 0; k < ncells; k++) {
            int len = 0;
            int kind = match_number(image, k, ncells, &len);
            if (kind == NUM_NONE) continue;
            ASSERT_TRUE(kind == NUM_AREA || kind == NUM_LOCAL);
            // The shortest form is three digits, a dash and four digits, 8 cells.
            ASSERT_GE(len, 8);
            ASSERT_LE(k + len, ncells);
            char text[NUMTEXT_MAX + 2];
            // The buffer holds the longest text, its closing zero and this mark, which shows a
            // write of one byte too many.
            text[NUMTEXT_MAX + 1] = '#';
            // Any result but 0 leaves the text unchecked, yet the mark after it is checked either
            // way.
            if (number_text(image, k, len, kind == NUM_AREA, text) == 0) {
                ASSERT_LE(std::strlen(text), (size_t)NUMTEXT_MAX);
                ASSERT_EQ(std::strspn(text, "0123456789()-/ "), std::strlen(text));
            }
            ASSERT_EQ(text[NUMTEXT_MAX + 1], '#');
        }
    }
}

}  // namespace
}  // namespace poptest
