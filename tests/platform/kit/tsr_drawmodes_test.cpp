// The pop-up over a program that left its drawing modes on: the dialog
// where it belongs however the program left origin mode, the margins,
// insert mode, auto-wrap and the character sets, and the program's modes
// in force again afterwards, on the main screen (the pop-up on the
// alternate one) and over a program on the alternate screen (the pop-up
// drawn over it and the program's rows drawn back).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <ostream>
#include <string>

#include "termharness.h"
#include "test_tmp.h"

#ifdef KITDEMO_PATH

namespace {

using termharness::Terminal;

// Rows 10 and 11 of the program's screen, under the dialog.
const std::string digits = "01234567890123456789012345678901234567890123456789012345678901234567890123456789";

struct Case {
    const char *name;
    const char *set;                  // printf's format: what the program leaves on
    const char *probe;                // written through the program's modes after the pop-up
    std::map<int, std::string> rows;  // then: each row as it starts
};

// clang-format off
const Case cases[] = {
    {"OriginAndScrollRegion", "\\033[?6h\\033[5;10r",
     "\\033[1;1HORG\\033[2;1HTWO\\033[6;1H\\nEND", {{3, ""}, {4, "TWO"}, {9, "END"}, {10, digits}}},
    {"LineDrawingInG0", "\\033(0", "\\033[20;1Hqqx", {{19, "\u2500\u2500\u2502"}}},
    {"LineDrawingInG1ShiftedOut", "\\033)0\\016", "\\033[20;1Hqqx", {{19, "\u2500\u2500\u2502"}}},
    {"LineDrawingInG2LockedShift", "\\033*0\\033n", "\\033[20;1Hqqx", {{19, "\u2500\u2500\u2502"}}},
    {"InsertMode", "\\033[4h", "\\033[20;1Habc\\033[20;1HX", {{19, "Xabc"}}},
    {"NoAutoWrap", "\\033[?7l", "\\033[20;77HABCDEF", {{19, std::string(76, ' ') + "ABCF"}, {20, ""}}},
    {"LeftAndRightMargins", "\\033[?69h\\033[10;20s", "\\033[20;1H0123456789012345678901234567890\\033[20;15H\\033[3@",
     {{19, "01234567890123   45601234567890"}}},
};
// clang-format on

// A directory of its own, gone after the session (whose copy would put
// its registration back in it meanwhile).
struct TempDir {
    std::string path;
    TempDir()
    {
        std::string tmpl = test_tmp("kitdraw.XXXXXX");
        path = mkdtemp(tmpl.data());
    }
    ~TempDir() { std::system(("rm -rf " + path).c_str()); }
};

struct Session {
    TempDir dir;
    Terminal t{80, 25};
    Session()
    {
        t.setenv("HOME", dir.path);
        t.setenv("SHELL", "/bin/sh");
        t.setenv("PS1", "$ ");
        t.unsetenv("ENV");
        t.setenv("XDG_RUNTIME_DIR", dir.path);
        t.chdir(dir.path);
    }
};

const char frame[] = "+------------------------------+";
const char dialog[] = "|  KITDEMO: press any key      |";

bool dialog_shown(const Terminal &t)
{
    return t.text(9, 3, 32) == frame && t.text(10, 3, 32) == dialog && t.text(11, 3, 32) == frame;
}

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class DrawModes : public ::testing::TestWithParam<std::tuple<Case, bool>> {};

TEST_P(DrawModes, PopUpDrawsItsOwnAndTheProgramsComeBack)
{
    const Case &c = std::get<0>(GetParam());
    bool alt = std::get<1>(GetParam());
    Session s;
    ASSERT_TRUE(s.t.start({KITDEMO_PATH}) && s.t.wait_for("kitdemo resident") && s.t.wait_for("$")) << s.t.dump();
    // The program clears the screen, leaves its modes on and waits.
    std::string set = std::string(alt ? "\\033[?1049h" : "") + "\\033[H\\033[2J\\033[11;1H" + digits + digits +
        "\\033[13;1HOUTSIDE" + c.set;
    s.t.type("printf '" + set + "'; read x; printf '" + c.probe + "'; read y\r");
    ASSERT_TRUE(s.t.wait_for("OUTSIDE")) << s.t.dump();
    s.t.settle();
    termharness::Screen before = s.t.screen();

    s.t.key("Alt-Shift-D");
    EXPECT_TRUE(s.t.wait_until([&] { return dialog_shown(s.t); }, 3000)) << s.t.dump();
    // Around the dialog, the program's screen.
    termharness::Screen up = s.t.screen();
    for (int r = 0; r < 25; r++) {
        bool in = r >= 9 && r <= 11;
        EXPECT_EQ(up.text(r, 0, in ? 3 : 80), before.text(r, 0, in ? 3 : 80)) << "row " << r << "\n" << up.dump();
        if (in) {
            EXPECT_EQ(up.text(r, 35, 45), before.text(r, 35, 45)) << "row " << r << "\n" << up.dump();
        }
    }
    s.t.send(" ");
    ASSERT_TRUE(s.t.wait_until([&] { return !s.t.screen().contains("KITDEMO"); })) << s.t.dump();
    s.t.settle();
    EXPECT_EQ(termharness::diff(before, s.t.screen()), "") << s.t.dump();

    s.t.send("\r");
    for (const auto &want : c.rows) {
        int row = want.first;
        const std::string &text = want.second;
        EXPECT_TRUE(s.t.wait_until([&] { return s.t.row(row) == text; }, 2000))
            << "row " << row << " should be \"" << text << "\"\n"
            << s.t.dump();
    }
    EXPECT_EQ(s.t.row(12), "OUTSIDE") << s.t.dump();
}

INSTANTIATE_TEST_SUITE_P(Session, DrawModes, ::testing::Combine(::testing::ValuesIn(cases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Case, bool>> &i) {
                             return std::string(std::get<0>(i.param).name) +
                                 (std::get<1>(i.param) ? "OverAlternateScreen" : "OverMainScreen");
                         });

}  // namespace

#endif
