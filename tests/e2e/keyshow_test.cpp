// keyshow in a real terminal: each key comes back as its BIOS keystroke,
// the F2 dialog gives the screen back as it was, a stop gives the terminal
// back until continued, and a terminal that is too small (narrower than 80
// or lower than 24) is refused before anything is drawn.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>

#include "test_regex.h"

#include "termharness.h"

using termharness::Screen;
using termharness::Terminal;

namespace {

#ifdef KEYSHOW_PATH
const char *const keyshow = KEYSHOW_PATH;
#else
const char *const keyshow = nullptr;
#endif

class Keyshow : public ::testing::Test {
  protected:
    Terminal t{100, 30};

    void SetUp() override
    {
        if (!keyshow) GTEST_SKIP() << "keyshow is not built";
        t.setenv("HOME", ::testing::TempDir());
        ASSERT_TRUE(t.start({keyshow})) << t.error();
        ASSERT_TRUE(t.wait_until([&] { return t.altscreen() && !t.screen().joined().empty(); })) << t.dump();
        ASSERT_TRUE(t.settle()) << t.dump();
    }

    // Presses a key and waits for its keystroke to appear; returns the row.
    int press(const char *key, const char *code)
    {
        t.key(key);
        EXPECT_TRUE(t.wait_for(code)) << key << " should show " << code << "\n" << t.dump();
        t.settle();
        return t.screen().find_row(code);
    }
};

}  // namespace

TEST_F(Keyshow, KeysShowTheirBiosKeystroke)
{
    struct Case {
        const char *key;
        const char *code;
    } cases[] = {
        {"Up", "4800"},        {"F1", "3B00"},       {"Esc", "011B"},    {"Enter", "1C0D"}, {"Tab", "0F09"},
        {"Backspace", "0E08"}, {"F3", "3D00"},       {"F5", "3F00"},     {"F10", "4400"},   {"Home", "4700"},
        {"End", "4F00"},       {"PgUp", "4900"},     {"PgDn", "5100"},   {"Ins", "5200"},   {"Del", "5300"},
        {"Down", "5000"},      {"Left", "4B00"},     {"Right", "4D00"},  {"Alt-x", "2D00"}, {"Shift-Tab", "0F00"},
        {"Ctrl-Left", "7300"}, {"Shift-F1", "5400"}, {"Alt-Up", "9800"}, {"q", "1071"},
    };
    for (const Case &c : cases) press(c.key, c.code);

    // The 80 x 25 screen sits at the top left; beyond it the terminal stays
    // blank (in its own background or black).
    Screen s = t.screen();
    for (int r = 0; r < s.rows; r++)
        for (int c = r < 25 ? 80 : 0; c < s.cols; c++) {
            const termharness::Cell &x = s.cell(r, c);
            ASSERT_TRUE(x.ch == " " && (x.bg.kind == termharness::Color::Default || x.bg.index == 0))
                << "row " << r << " col " << c << "\n"
                << s.dump();
        }
}

TEST_F(Keyshow, AltShiftDInOneWriteIsAltDWithAltAndLeftShift)
{
    int row = press("Alt-Shift-D", "2000");
    ASSERT_GE(row, 0);
    std::string line = t.row(row);
    EXPECT_NE(line.find("Alt"), std::string::npos) << line;
    EXPECT_TRUE(std::regex_search(line, std::regex("L(eft)? ?Shift", std::regex::icase))) << line;
}

TEST_F(Keyshow, DialogGivesTheScreenBackAsItWas)
{
    press("Up", "4800");
    for (const char *answer : {"n", "y"}) {
        Screen before = t.screen();
        t.key("F2");
        ASSERT_TRUE(t.wait_until([&] { return t.screen() != before; })) << t.dump();
        ASSERT_TRUE(t.settle());
        EXPECT_NE(t.screen().joined().find("Y/N"), std::string::npos) << t.dump();
        t.type(answer);
        EXPECT_TRUE(t.wait_until([&] { return t.screen() == before; })) << "answer " << answer << ":\n"
                                                                        << diff(before, t.screen()) << t.dump();
    }
}

TEST_F(Keyshow, EscTwiceQuitsAndPutsTheTerminalBack)
{
    t.keys({"Esc", "Esc"});
    termharness::Exit e = t.wait_exit();
    EXPECT_EQ(e.str(), "exit 0") << t.dump();
    EXPECT_FALSE(t.altscreen());
    EXPECT_TRUE(t.cursor().visible);
}

TEST(KeyshowSmallTerminal, RefusesBeforeDrawingAnything)
{
    if (!keyshow) GTEST_SKIP() << "keyshow is not built";
    struct Size {
        int cols, rows;
    } sizes[] = {{80, 23}, {79, 25}, {79, 24}, {40, 10}};
    for (const Size &z : sizes) {
        Terminal t(z.cols, z.rows);
        ASSERT_TRUE(t.start({keyshow})) << t.error();
        termharness::Exit e = t.wait_exit();
        EXPECT_TRUE(e.exited() && e.code != 0) << e.str();
        EXPECT_TRUE(std::regex_search(t.screen().joined(), std::regex("80 ?(x|×) ?24")))
            << z.cols << "x" << z.rows << "\n"
            << t.dump();
        EXPECT_EQ(t.output().find("\x1b[?1049h"), std::string::npos) << "alternate screen entered";
        EXPECT_FALSE(t.altscreen());
    }
}

// The size most terminals open at: the PC's 25th row is simply not shown.
TEST(KeyshowSmallTerminal, EightyByTwentyFourRuns)
{
    if (!keyshow) GTEST_SKIP() << "keyshow is not built";
    Terminal t(80, 24);
    ASSERT_TRUE(t.start({keyshow})) << t.error();
    ASSERT_TRUE(t.wait_until([&] { return t.altscreen() && !t.screen().joined().empty(); })) << t.dump();
    t.key("Up");
    EXPECT_TRUE(t.wait_for("4800")) << t.dump();
    t.keys({"Esc", "Esc"});
    EXPECT_EQ(t.wait_exit().str(), "exit 0") << t.dump();
}

// Eight colours, none, no alternate screen or cursor shapes, padding in
// the strings: the program runs and puts the terminal back; one that
// cannot place its cursor is refused with a message.
TEST(KeyshowOtherTerminals, RunOrAreRefused)
{
    if (!keyshow) GTEST_SKIP() << "keyshow is not built";
    const struct {
        const char *term;
        bool runs;
    } cases[] = {{"xterm", true}, {"vt100", true}, {"linux", true}, {"dumb", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.term);
        Terminal t(80, 25);
        t.setenv("TERM", c.term);
        ASSERT_TRUE(t.start({keyshow})) << t.error();
        if (!c.runs) {
            termharness::Exit e = t.wait_exit();
            EXPECT_TRUE(e.exited() && e.code == 1) << e.str();
            EXPECT_TRUE(t.screen().contains("cannot drive this terminal")) << t.dump();
            continue;
        }
        t.key("Up");
        EXPECT_TRUE(t.wait_for("4800")) << t.dump();
        EXPECT_TRUE(t.screen().contains("Esc Esc quit")) << t.dump();
        t.keys({"Esc", "Esc"});
        EXPECT_EQ(t.wait_exit().str(), "exit 0") << t.dump();
        EXPECT_FALSE(t.altscreen());
        EXPECT_TRUE(t.cursor().visible);
        EXPECT_EQ(t.output().find("$<"), std::string::npos) << "terminfo's padding sent as text";
    }
}

TEST_F(Keyshow, ShrunkBelowTheScreenSaysSoAndComesBackWhole)
{
    press("Up", "4800");
    Screen before = t.screen();
    t.resize(70, 20);
    ASSERT_TRUE(t.wait_for("80 x 24")) << t.dump();
    Screen notice = t.screen();
    const termharness::Cell &c = notice.cell(notice.find_row("80 x 24"), 0);
    EXPECT_NE(c.fg, c.bg) << "the notice must be readable\n" << t.dump();
    t.resize(100, 30);
    EXPECT_TRUE(t.wait_until([&] { return t.screen() == before; })) << diff(before, t.screen()) << t.dump();
}

TEST_F(Keyshow, SignalsPutTheTerminalBack)
{
    t.kill(SIGTERM);
    termharness::Exit e = t.wait_exit();
    EXPECT_EQ(e.str(), "signal 15") << t.dump();
    EXPECT_FALSE(t.altscreen()) << t.dump();
    EXPECT_TRUE(t.cursor().visible);
}

// Stopped by job control, the caller's terminal is back; brought back
// with fg, the program's screen is drawn again whole and keys work. (The
// shell's job control gives the program a process group that can stop.)
TEST(KeyshowJobControl, StoppedGivesTheTerminalBackAndFgDrawsAgain)
{
    if (!keyshow) GTEST_SKIP() << "keyshow is not built";
    const std::string pidfile = ::testing::TempDir() + "/keyshow_job.pid";
    unlink(pidfile.c_str());
    Terminal t(100, 30);
    t.setenv("HOME", ::testing::TempDir());
    const std::string script = "set -m; '" + std::string(keyshow) + "' & echo $! >'" + pidfile + "'; fg; read go; fg";
    ASSERT_TRUE(t.start({"/bin/sh", "-c", script})) << t.error();
    ASSERT_TRUE(t.wait_until([&] { return t.altscreen() && !t.screen().joined().empty(); })) << t.dump();
    ASSERT_TRUE(t.settle());
    t.key("Up");
    ASSERT_TRUE(t.wait_for("4800")) << t.dump();
    ASSERT_TRUE(t.settle());
    const Screen before = t.screen();
    std::ifstream f(pidfile);
    pid_t pid = 0;
    ASSERT_TRUE(f >> pid) << "no pid in " << pidfile;

    ::kill(pid, SIGTSTP);
    ASSERT_TRUE(t.wait_until([&] { return !t.altscreen(); })) << t.dump();
    EXPECT_TRUE(t.cursor().visible);
    t.send("\r");  // the shell's read, then fg
    EXPECT_TRUE(t.wait_until([&] { return t.screen() == before; })) << diff(before, t.screen()) << t.dump();
    t.key("F1");
    EXPECT_TRUE(t.wait_for("3B00")) << t.dump();
    t.keys({"Esc", "Esc"});
    EXPECT_EQ(t.wait_exit().str(), "exit 0") << t.dump();
    unlink(pidfile.c_str());
}

TEST_F(Keyshow, SendsOnlyWhatChangedAndNothingWhileWaiting)
{
    size_t start = t.output().size();
    t.pump(300);
    EXPECT_EQ(t.output().size(), start) << "a program waiting for a key draws nothing";
    press("F1", "3B00");  // one line of the list changes
    size_t sent = t.output().size() - start;
    EXPECT_LT(sent, 400u) << "a whole screen is some 4000 bytes; this key sent " << sent;
}
