// The harness itself: what a program writes comes back as the screen a
// user would see, keys reach it as xterm sends them, and no process
// outlives its Terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "termharness.h"

using termharness::Cell;
using termharness::Color;
using termharness::Exit;
using termharness::Terminal;

namespace {

// The shell itself is the Terminal's program, so the script's exit status or fatal signal is what
// wait_exit reports.
bool sh(Terminal &t, const std::string &script) { return t.start({"/bin/sh", "-c", script}); }

// "R" running or stopped, "Z" zombie, "" gone.
std::string proc_state(pid_t pid)
{
    // A process that is gone has no stat file: the stream does not open, the string stays empty
    // and the result is "".
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), {});
    // The state letter stands two characters after the closing parenthesis of the process name.
    // The search goes from the end because the name may itself hold a ')': in "12 (a) b) Z 1" the
    // last one leads to Z.
    size_t close = all.rfind(')');
    if (close == std::string::npos || close + 2 >= all.size()) return "";
    return all[close + 2] == 'Z' ? "Z" : "R";
}

}  // namespace

TEST(KeyBytes, EncodedAsXtermSendsThem)
{
    // `app` matters to unmodified cursor keys alone: Up turns from ESC [ A into ESC O A, while
    // Ctrl-Left keeps its ESC [ form. "\x1b" "D" is written as two literals because D is a hex
    // digit and would be taken into the escape.
    struct Case {
        const char *name;
        bool app;
        const char *bytes;
    } cases[] = {
        // clang-format off
        {"Up", false, "\x1b[A"},       {"Down", false, "\x1b[B"},
        {"Right", false, "\x1b[C"},    {"Left", false, "\x1b[D"},
        {"Home", false, "\x1b[H"},     {"End", false, "\x1b[F"},
        {"Up", true, "\x1bOA"},        {"End", true, "\x1bOF"},
        {"PgUp", false, "\x1b[5~"},    {"PgDn", false, "\x1b[6~"},
        {"Ins", false, "\x1b[2~"},     {"Del", false, "\x1b[3~"},
        {"F1", false, "\x1bOP"},       {"F4", false, "\x1bOS"},
        {"F5", false, "\x1b[15~"},     {"F10", false, "\x1b[21~"},
        {"F11", false, "\x1b[23~"},    {"F12", false, "\x1b[24~"},
        {"Enter", false, "\r"},        {"Esc", false, "\x1b"},
        {"Tab", false, "\t"},          {"Shift-Tab", false, "\x1b[Z"},
        {"Backspace", false, "\x7f"},  {"Space", false, " "},
        {"x", false, "x"},             {"Alt-x", false, "\x1bx"},
        {"Alt-Shift-D", false, "\x1b" "D"}, {"Shift-Alt-d", false, "\x1b" "D"},
        {"Ctrl-C", false, "\x03"},     {"Alt-Ctrl-a", false, "\x1b\x01"},
        {"Ctrl-Left", true, "\x1b[1;5D"}, {"Shift-F1", false, "\x1b[1;2P"},
        {"Alt-F5", false, "\x1b[15;3~"},  {"Alt--", false, "\x1b-"},
        {"é", false, "é"},
        // Names it does not know give nothing rather than a guess.
        {"F13", false, ""},            {"Shift-1", false, ""},
        {"Ctrl-é", false, ""},         {"", false, ""},
        // clang-format on
    };
    for (const Case &c : cases)
        EXPECT_EQ(termharness::key_bytes(c.name, c.app), c.bytes) << c.name << (c.app ? " (app)" : "");
}

TEST(Terminal, TextColoursAndAttributesComeBack)
{
    Terminal t(40, 5);
    // The doubled backslashes leave the octal escapes to the shell's printf; \303\251 is é in
    // UTF-8 and \342\224\200 is ─.
    ASSERT_TRUE(sh(t,
                   "printf '\\033[31;44mRED\\033[0m \\033[1;5;7mBRB\\033[0m "
                   "\\033[38;5;200mX\\033[38;2;1;2;3mY\\033[0m \\303\\251\\342\\224\\200|'"))
        << t.error();
    ASSERT_EQ(t.wait_exit().str(), "exit 0");
    ASSERT_EQ(t.row(0), "RED BRB XY é─|") << t.dump();
    // Columns count cells, not bytes: é and ─ take columns 11 and 12 although they are two and
    // three bytes long.
    EXPECT_EQ(t.text(0, 11, 2), "é─");

    Cell red = t.cell(0, 0);
    // SGR 31 and 44 pick palette entries 1 and 4, which stay numbers instead of becoming RGB.
    EXPECT_EQ(red.fg, Color::indexed(1));
    EXPECT_EQ(red.bg, Color::indexed(4));
    EXPECT_FALSE(red.bold || red.blink || red.reverse);
    Cell brb = t.cell(0, 5);
    EXPECT_TRUE(brb.bold && brb.blink && brb.reverse) << brb.style();
    EXPECT_EQ(brb.fg.kind, Color::Default);
    EXPECT_EQ(t.cell(0, 8).fg, Color::indexed(200));
    EXPECT_EQ(t.cell(0, 9).fg.str(), "#010203");
    EXPECT_EQ(t.cell(0, 3).bg.kind, Color::Default);
    // A cell nothing was written to reads as one blank, not as an empty string.
    EXPECT_EQ(t.cell(3, 3).ch, " ");
}

TEST(Terminal, CursorPositionAndVisibility)
{
    Terminal t(20, 10);
    // The escape counts from 1, so 5;10 is row 4, column 9 here, and printing Z moves the cursor
    // on to column 10. Each `read` holds the shell until the test has looked.
    ASSERT_TRUE(sh(t, "printf 'ab\\033[5;10HZ'; read x; printf '\\033[?25l'; read y"));
    ASSERT_TRUE(t.wait_for("Z"));
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.cursor(), (termharness::Cursor{4, 10, true}));
    t.type("\r");
    ASSERT_TRUE(t.wait_until([&] { return !t.cursor().visible; })) << t.dump();
    t.type("\r");
    EXPECT_TRUE(t.wait_exit().exited());
}

TEST(Terminal, AlternateScreenAndItsRestore)
{
    Terminal t(20, 5);
    // \033[H moves to the top left after the switch, so "alt" lands in row 0 where the test waits
    // for it.
    ASSERT_TRUE(sh(t,
                   "printf main; read x; printf '\\033[?1049h\\033[Halt'; read y; "
                   "printf '\\033[?1049l'; read z"));
    ASSERT_TRUE(t.wait_for("main"));
    t.key("Enter");
    ASSERT_TRUE(t.wait_for_row(0, "alt")) << t.dump();
    EXPECT_TRUE(t.altscreen());
    EXPECT_EQ(t.lines()[1], "");
    t.key("Enter");
    ASSERT_TRUE(t.wait_until([&] { return !t.altscreen(); }));
    EXPECT_EQ(t.row(0), "main");
    t.key("Enter");
    EXPECT_TRUE(t.wait_exit().exited());
}

TEST(Terminal, KeysReachTheProgramInOneWriteOrApart)
{
    // keyecho prints one line for each read, so the lines show how the bytes were grouped on
    // arrival.
    Terminal t(40, 10);
    ASSERT_TRUE(t.start({KEYECHO_PATH})) << t.error();
    ASSERT_TRUE(t.wait_for("ready"));
    t.key("Alt-Shift-D");
    ASSERT_TRUE(t.wait_for("in: 1b 44")) << t.dump();
    t.send("\x1b");
    // The pause lets keyecho read the lone ESC first; without it ESC and D could arrive in one
    // read and print "in: 1b 44" again.
    t.pump(100);
    t.send("D");
    ASSERT_TRUE(t.wait_for("in: 44")) << t.dump();
    // Row 0 is "ready" and row 1 the Alt-Shift-D line, so the lone ESC is in row 2.
    EXPECT_EQ(t.row(2), "in: 1b");
    t.key("Up");
    ASSERT_TRUE(t.wait_for("in: 1b 5b 41")) << t.dump();
    t.type("q");
    Exit e = t.wait_exit();
    EXPECT_EQ(e.str(), "exit 3");
}

TEST(Terminal, CursorKeysFollowTheProgramsMode)
{
    Terminal t(40, 10);
    ASSERT_TRUE(t.start({KEYECHO_PATH, "app"})) << t.error();
    // keyecho switches the mode before it prints "ready", so a terminal that shows "ready" has
    // already taken in the switch.
    ASSERT_TRUE(t.wait_for("ready"));
    t.keys({"Up", "F1"});
    ASSERT_TRUE(t.wait_for("in: 1b 4f 50")) << t.dump();
    EXPECT_EQ(t.row(1), "in: 1b 4f 41");
}

TEST(Terminal, AnswersTheProgramsQueries)
{
    Terminal t(80, 10);
    ASSERT_TRUE(t.start({KEYECHO_PATH, "query"})) << t.error();
    // The answers may arrive in one read or two: look at all of them.
    auto answers = [&] {
        // Joins the hex bytes of the "in:" lines in screen order, so a split between two reads
        // does not show.
        std::string all;
        for (const std::string &l : t.lines())
            if (l.rfind("in:", 0) == 0) all += l.substr(3);
        return all;
    };
    // Cursor position report ESC [ 1 ; 1 R, then device attributes ESC [ ? ... c.
    ASSERT_TRUE(t.wait_until([&] { return answers().find(" 63") != std::string::npos; })) << t.dump();
    // The query goes out before anything is printed, so the cursor is still at the top left and
    // the report says 1;1. The 63 waited for above is the 'c' that ends the device attributes.
    EXPECT_EQ(answers().rfind(" 1b 5b 31 3b 31 52 1b 5b 3f", 0), 0u) << answers();
}

TEST(Terminal, ResizeReachesTheProgram)
{
    Terminal t(40, 10);
    ASSERT_TRUE(t.start({KEYECHO_PATH})) << t.error();
    ASSERT_TRUE(t.wait_for("ready"));
    // The new window size makes the kernel send SIGWINCH; keyecho then asks its terminal for the
    // size and prints it.
    t.resize(90, 40);
    ASSERT_TRUE(t.wait_for("size 90x40")) << t.dump();
    EXPECT_EQ(t.screen().cols, 90);
    EXPECT_EQ(t.lines().size(), 40u);
}

TEST(Terminal, RawOutputIsKeptByteForByte)
{
    Terminal t(20, 5);
    ASSERT_TRUE(sh(t, "printf 'a\\033[1mb\\007'"));
    // wait_exit also reads what is left in the pty after the exit, so output() is complete when it
    // is compared.
    t.wait_exit();
    EXPECT_EQ(t.output(), "a\x1b[1mb\a");
    EXPECT_EQ(t.bells(), 1);
}

TEST(Terminal, ExitStatusAndSignal)
{
    // `$$` is the shell's own pid, so the third script ends the Terminal's program by SIGTERM,
    // number 15.
    struct Case {
        const char *script;
        const char *status;
    } cases[] = {
        {"exit 7", "exit 7"},
        {"exit 255", "exit 255"},
        {"kill -TERM $$", "signal 15"},
    };
    for (const Case &c : cases) {
        Terminal t(20, 5);
        ASSERT_TRUE(sh(t, c.script));
        EXPECT_EQ(t.wait_exit().str(), c.status) << c.script;
    }
}

TEST(Terminal, EnvironmentAndDirectory)
{
    ::setenv("COLUMNS", "132", 1);
    ::setenv("RINGBOX_OUTER", "x", 1);
    ::setenv("TERMHARNESS_GONE", "x", 1);
    Terminal t(60, 5);
    t.setenv("FOO", "bar");
    t.unsetenv("TERMHARNESS_GONE");
    t.chdir("/tmp");
    // `${X-no}` gives "no" just when X is unset; a variable passed on with an empty value would
    // show as nothing and fail the comparison.
    ASSERT_TRUE(sh(t,
                   "echo \"$TERM|$LC_ALL|${COLUMNS-no}|${RINGBOX_OUTER-no}|$FOO|"
                   "${TERMHARNESS_GONE-no}|$(pwd)\""));
    t.wait_exit();
    ::unsetenv("COLUMNS");
    ::unsetenv("RINGBOX_OUTER");
    ::unsetenv("TERMHARNESS_GONE");
    EXPECT_EQ(t.row(0), "xterm-256color|C.UTF-8|no|no|bar|no|/tmp");
}

TEST(Terminal, AProgramThatCannotRunIsReported)
{
    Terminal t;
    EXPECT_FALSE(t.start({"/nonexistent/program"}));
    EXPECT_NE(t.error().find("No such file"), std::string::npos) << t.error();
    Terminal u;
    // /bin/sh exists, so it is the failing change of directory that makes this start fail.
    u.chdir("/nonexistent/dir");
    EXPECT_FALSE(sh(u, "true"));
}

TEST(Terminal, WaitsGiveUpAtTheirDeadline)
{
    Terminal t(20, 5);
    // A line about every 20 ms leaves no 200 ms of silence, so settle has to give up at its 400 ms
    // limit.
    ASSERT_TRUE(sh(t, "while :; do echo x; sleep 0.02; done"));
    EXPECT_FALSE(t.settle(200, 400));
    EXPECT_FALSE(t.wait_for("never", 200));
    EXPECT_EQ(t.wait_exit(100).state, Exit::Running);
}

TEST(Terminal, NothingOutlivesTheTerminal)
{
    // Declared outside the blocks because the pids are checked after each Terminal has been
    // destroyed.
    pid_t group_member, own_session, after_exit;
    {
        Terminal t(40, 5);
        // The first sleep stays in the shell's process group; setsid gives the second a session
        // and group of its own, so it can be found just as a child of the shell.
        ASSERT_TRUE(sh(t,
                       "sleep 1000 & echo \"$!\"; setsid sleep 1000 & echo \"$!\"; "
                       "read x; exec sleep 1000"));
        ASSERT_TRUE(t.wait_until([&] { return !t.row(1).empty(); }));
        group_member = atoi(t.row(0).c_str());
        own_session = atoi(t.row(1).c_str());
        ASSERT_EQ(proc_state(group_member), "R");
        ASSERT_EQ(proc_state(own_session), "R");
    }
    // "Z" passes as well as "": a killed process stays a zombie until its new parent reaps it.
    EXPECT_NE(proc_state(group_member), "R");
    EXPECT_NE(proc_state(own_session), "R");
    {
        // A program that has ended may leave children behind that ignore the hangup.
        Terminal t(40, 5);
        // An ignored signal stays ignored across exec, so this sleep survives the hangup that
        // follows the shell's exit.
        ASSERT_TRUE(sh(t, "(trap '' HUP; echo ok; exec sleep 1000) & echo \"pid $!\"; read x"));
        ASSERT_TRUE(t.wait_until([&] { return t.screen().contains("ok") && t.screen().contains("pid"); }));
        // Two processes write "ok" and "pid", in either order, so the row has to be looked up; the
        // 4 below skips "pid ".
        int r = t.screen().find_row("pid");
        after_exit = atoi(t.row(r).c_str() + 4);
        t.key("Enter");
        ASSERT_TRUE(t.wait_exit().exited());
        ASSERT_EQ(proc_state(after_exit), "R");
    }
    EXPECT_NE(proc_state(after_exit), "R");
}

TEST(Screen, DiffNamesTheCellsThatChanged)
{
    Terminal t(20, 3);
    // The second printf goes back to the top left, rewrites "ab" in green and puts X over c: two
    // cells change in style, one in text.
    ASSERT_TRUE(sh(t, "printf 'abc'; read x; printf '\\033[H\\033[32mab\\033[0mX'; read y"));
    ASSERT_TRUE(t.wait_for("abc"));
    ASSERT_TRUE(t.settle());
    termharness::Screen before = t.screen();
    EXPECT_EQ(diff(before, t.screen()), "");
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("abX"));
    ASSERT_TRUE(t.settle());
    std::string d = diff(before, t.screen());
    EXPECT_NE(d.find("row 0 col 0: 'a' fg=default"), std::string::npos) << d;
    EXPECT_NE(d.find("'a' fg=2"), std::string::npos) << d;
    EXPECT_NE(d.find("row 0 col 2: 'c'"), std::string::npos) << d;
    EXPECT_EQ(d.find("col 3"), std::string::npos) << d;
    std::string dump = t.dump();
    EXPECT_NE(dump.find(" 0|abX\n  :aa\n 1|\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\n  a = fg=2 bg=default\n"), std::string::npos) << dump;
}
