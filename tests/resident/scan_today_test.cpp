// Numbers as written today on saved screens, beside the written forms of
// old: reading order, one offer where two readings overlap (the longer),
// a number wrapped at the row end or inside box lines, what is dialed with
// which prefix; and screen text full of digits where only the old forms'
// own readings are offered.
#include <sstream>

#include "conio.h"
#include "dial.h"
#include "fixture.h"
#include "headless.h"
#include "pc.h"
#include "popup.h"
#include "telnum.h"
#include "telnum_corpus.h"

namespace poptest {
namespace {

struct Text {
    int row, col;
    std::string text;
};

struct Case {
    const char *what;
    std::vector<Text> screen;
    std::vector<std::string> answers;  // to the "Found:" dialogs in turn, then "n"
    std::vector<std::string> seen;     // texts offered, "LIST" for the list
    std::string number;                // dialed after the prefix, "" for none
    int local;                         // prefix and localcall of the call
};

// clang-format off
const Case cases[] = {
    {"international writing of a home number: its national number, long distance",
     {{2, 4, "Call +1 212 555 0199 now"}}, {"y"}, {"+1 212 555 0199"}, "2125550199", 0},
    {"another country's number: the local prefix and 011",
     {{2, 4, "+44 20 7946 0958"}}, {"y"}, {"+44 20 7946 0958"}, "011442079460958", 1},
    {"the long-distance 1 in front: one offer, the longer reading",
     {{0, 0, "1-800-555-0199"}}, {"y"}, {"1-800-555-0199"}, "8005550199", 0},
    {"+1 in front of a parenthesised number: the longer reading",
     {{0, 0, "+1 (212) 555-0199"}}, {"y"}, {"+1 (212) 555-0199"}, "2125550199", 0},
    {"written the old way: as long either way, the old reading with its text",
     {{0, 0, "(212) 555-0199"}}, {"y"}, {"(212) 555-0199 "}, "(212) 555-0199 ", 0},
    {"both kinds in reading order, each offered once",
     {{1, 0, "212.555.0199"}, {1, 30, "555-1234"}, {3, 0, "(212) 987-6543"}, {3, 40, "+49 30 901820"}},
     {"n", "n", "n", "y"},
     {"212.555.0199", "555-1234", "(212) 987-6543 ", "+49 30 901820"}, "0114930901820", 1},
    {"wrapped at the right edge", {{4, 71, "+44 20 79"}, {5, 0, "46 0958"}},
     {"y"}, {"+44 20 7946 0958"}, "011442079460958", 1},
    {"inside box lines",
     {{6, 10, "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF"},
      {7, 10, "\xB3+1.212.555.0199\xB3"}},
     {"y"}, {"+1.212.555.0199"}, "2125550199", 0},
    {"declined: the next, then the list",
     {{0, 0, "+1 212 555 0199"}, {9, 9, "tel:+33 1 42 68 53 00"}},
     {"n", "n"}, {"+1 212 555 0199", "+33 1 42 68 53 00", "LIST"}, "", 0},
};
// clang-format on

struct ScanToday : Popup {};

TEST_F(ScanToday, ScreensOfferBothKindsInReadingOrder)
{
    ASSERT_EQ(telnum_set_home("US"), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        headless_reset();
        dialed.clear();
        for (const Text &t : c.screen) put(t.row, t.col, t.text);
        read_settings();
        localcall = 1;
        std::vector<std::string> seen;
        answer(c.answers, &seen);
        popup_session(nullptr, 0);
        EXPECT_EQ(seen, c.seen);
        if (c.number.empty()) {
            EXPECT_TRUE(dialed.empty());
        } else if (dialed.size() != 1) {
            ADD_FAILURE() << dialed.size() << " calls dialed";
        } else {
            EXPECT_EQ(dialed[0].number, c.number);
            EXPECT_EQ(dialed[0].prefix, c.local ? LOCAL_PREFIX : LONG_PREFIX);
            EXPECT_EQ(dialed[0].localcall, c.local);
        }
    }
}

// The whole corpus on screens of 25 rows, every offer declined: what is
// offered is only what the old forms read by their own rules.
TEST_F(ScanToday, DigitsThatAreNoNumbersOfferNothingNew)
{
    for (const char *home : {"US", "GB"}) {
        ASSERT_EQ(telnum_set_home(home), 0);
        const size_t n = std::size(corpus::no_numbers);
        for (size_t first = 0; first < n; first += 25) {
            headless_reset();
            std::vector<std::string> expected;
            for (size_t i = first; i < n && i < first + 25; i++) {
                std::string line = std::string(corpus::no_numbers[i].text).substr(0, 80);
                put((int)(i - first), 0, line);
                std::stringstream written(corpus::no_numbers[i].written);
                for (std::string one; std::getline(written, one, '|');) expected.push_back(one);
            }
            expected.push_back("LIST");
            read_settings();
            std::vector<std::string> seen;
            answer({}, &seen);
            popup_session(nullptr, 0);
            EXPECT_EQ(seen, expected) << home << ", lines from " << first;
        }
    }
}

}  // namespace
}  // namespace poptest
