// The resident session in a terminal: kitdemo, a small program on the kit,
// hosts a shell; the tests type into it and read the real terminal back.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "termharness.h"

#ifdef KITDEMO_PATH

namespace {

using termharness::Terminal;

struct Session {
    std::string dir;
    Terminal t;
    explicit Session(int cols = 80, int rows = 25, const char *lc_all = nullptr) : t(cols, rows)
    {
        char tmpl[] = "/tmp/kitsession.XXXXXX";
        dir = mkdtemp(tmpl);
        t.setenv("HOME", dir);
        t.setenv("SHELL", "/bin/sh");
        t.setenv("PS1", "$ ");
        t.unsetenv("ENV");
        t.setenv("KITDEMO_LOG", dir + "/keys");
        t.setenv("XDG_RUNTIME_DIR", dir);
        if (lc_all) t.setenv("LC_ALL", lc_all);
        t.chdir(dir);
    }
    ~Session() { std::system(("rm -rf " + dir).c_str()); }
    bool start()
    {
        return t.start({KITDEMO_PATH}) && t.wait_for("kitdemo resident") && t.wait_for("$");
    }
    void run(const std::string &cmd) { t.type(cmd + "\r"); }
    std::string keys_logged()
    {
        std::ifstream f(dir + "/keys");
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // The shell's pid, once it printed "pid=" and its $$.
    pid_t shell_pid()
    {
        pid_t shell = 0;
        t.wait_until([&] {
            for (const std::string &line : t.lines())
                if (line.rfind("pid=", 0) == 0) shell = std::atoi(line.c_str() + 4);
            return shell > 0;
        });
        return shell;
    }
    // The resident copy: the only child of the guard the terminal started.
    pid_t copy()
    {
        std::ifstream f("/proc/" + std::to_string(t.pid()) + "/task/" + std::to_string(t.pid()) + "/children");
        pid_t p = 0;
        f >> p;
        return p;
    }
};

bool gone(pid_t pid, Terminal &t)
{
    return t.wait_until([&] { return kill(pid, 0) != 0; }, 3000);
}

TEST(Session, RelaysTheShellAndPopsUpOverIt)
{
    Session s;
    ASSERT_TRUE(s.start()) << s.t.dump();
    s.run("printf '\\033[1;31mred\\033[0m \\033[38;5;200mpink\\033[0m "
          "\\033[48;2;10;20;30mrgb\\033[0m \\344\\270\\255x e\\314\\201\\n'");
    ASSERT_TRUE(s.t.wait_for("rgb")) << s.t.dump();
    s.t.settle();
    int row = s.t.screen().find_row("red pink");
    ASSERT_GE(row, 0) << s.t.dump();
    EXPECT_TRUE(s.t.cell(row, 0).bold) << s.t.dump();
    EXPECT_EQ(s.t.cell(row, 0).fg.str(), "1");
    EXPECT_EQ(s.t.cell(row, 4).fg.str(), "200");
    EXPECT_EQ(s.t.cell(row, 9).bg.str(), "#0a141e");
    EXPECT_EQ(s.t.cell(row, 13).width, 2);
    EXPECT_EQ(s.t.text(row, 15, 1), "x");
    EXPECT_EQ(s.t.text(row, 17, 1), "e\xcc\x81");
    termharness::Screen before = s.t.screen();

    // The hotkey with a key after it in the same read: the key is the pop-up's.
    s.t.send("\x1b" "Dq");
    EXPECT_TRUE(s.t.wait_until([&] { return s.keys_logged() == "key 1071 shift 00\n"; })) << s.keys_logged();
    s.t.key("Alt-Shift-D");
    ASSERT_TRUE(s.t.wait_for("KITDEMO: press any key")) << s.t.dump();
    EXPECT_EQ(s.t.cell(10, 6).bg.str(), "4");
    s.t.send("q");
    s.t.wait_until([&] { return !s.t.screen().contains("KITDEMO"); });
    s.t.settle();
    EXPECT_EQ(termharness::diff(before, s.t.screen()), "") << s.t.dump();

    // Modifier-encoded form; the pop-up takes Alt-X as Alt-X.
    s.t.send("\x1b[100;4u");
    ASSERT_TRUE(s.t.wait_for("KITDEMO")) << s.t.dump();
    s.t.send("\x1bx");
    s.t.wait_until([&] { return !s.t.screen().contains("KITDEMO"); });
    EXPECT_EQ(s.keys_logged(), "key 1071 shift 00\nkey 1071 shift 00\nkey 2D00 shift 08\n");

    // ESC, then D later: both go to the shell.
    s.run("cat -v");
    s.t.send("\x1b");
    s.t.pump(100);
    s.t.send("D\r");
    ASSERT_TRUE(s.t.wait_until([&] { return s.t.screen().find_row("^[D") >= 0; })) << s.t.dump();
    EXPECT_FALSE(s.t.screen().contains("KITDEMO"));
    s.t.send("\x04");

    // Output the program wrote while held appears afterwards.
    s.run("sleep 0.3; echo late-$((6*7))");
    s.t.key("Alt-Shift-D");
    ASSERT_TRUE(s.t.wait_for("KITDEMO")) << s.t.dump();
    s.t.pump(600);
    EXPECT_FALSE(s.t.screen().contains("late-42")) << s.t.dump();
    s.t.send(" ");
    EXPECT_TRUE(s.t.wait_for("late-42")) << s.t.dump();

    // A flood ends with its last lines exact; a pop-up holds it, and it
    // goes on afterwards; keys echo again once it is over.
    s.run("seq 1 300000; echo done-$((6*7))");
    ASSERT_TRUE(s.t.wait_for("done-42", 20000)) << s.t.dump();
    s.t.settle();
    int done = s.t.screen().find_row("done-42");
    ASSERT_GE(done, 2) << s.t.dump();
    EXPECT_EQ(s.t.text(done - 1, 0, 7), "300000 ");
    EXPECT_EQ(s.t.text(done - 2, 0, 7), "299999 ");
    s.run("seq 1 1000000; echo end-$((6*7))");
    s.t.pump(100);
    s.t.key("Alt-Shift-D");
    ASSERT_TRUE(s.t.wait_for("KITDEMO")) << s.t.dump();
    s.t.pump(200);
    termharness::Screen held = s.t.screen();
    s.t.pump(300);
    EXPECT_EQ(termharness::diff(held, s.t.screen()), "") << s.t.dump();
    s.t.send(" ");
    ASSERT_TRUE(s.t.wait_for("end-42", 30000)) << s.t.dump();
    s.run("echo typed-$((6*7))");
    EXPECT_TRUE(s.t.wait_for("typed-42")) << s.t.dump();

    s.run("exit");
    EXPECT_EQ(s.t.wait_exit().str(), "exit 0");
    EXPECT_FALSE(s.t.altscreen());
    EXPECT_TRUE(s.t.cursor().visible);
}

// The program's modes and queries are the terminal's own: its keys and
// mouse reports come as the program asked the terminal for them, and the
// terminal answers its queries.
TEST(Session, ProgramGetsKeysMouseAndAnswersAsItAskedFor)
{
    Session s;
    ASSERT_TRUE(s.start()) << s.t.dump();
    s.run("printf '\\033[?1h'; cat -v");
    s.t.settle();
    s.t.key("Up");
    s.t.send("\r");
    EXPECT_TRUE(s.t.wait_until([&] { return s.t.screen().find_row("^[OA") >= 0; })) << s.t.dump();
    s.t.send("\x04");
    s.run("printf '\\033[?1l\\033[?1000h'; cat -v");
    s.t.settle();
    s.t.send("\x1b[M *#\r");
    EXPECT_TRUE(s.t.wait_until([&] { return s.t.screen().find_row("^[[M *#") >= 0; })) << s.t.dump();
    s.t.send("\x04");
    s.run("clear; printf '\\033[?1000l\\033[5;7H\\033[6n'; read x");
    EXPECT_TRUE(s.t.wait_for("^[[5;7R")) << s.t.dump();
    s.t.send("\r");
}

// The session works at any size; below 80 x 24 the hotkey beeps and says
// why on one line, until the next key.
TEST(Session, SmallTerminalRefusesThePopUpWithANotice)
{
    Session s(100, 30);
    ASSERT_TRUE(s.start()) << s.t.dump();
    s.t.resize(70, 20);
    s.run("clear; stty size");
    ASSERT_TRUE(s.t.wait_for("20 70")) << s.t.dump();
    s.t.settle();
    termharness::Screen before = s.t.screen();
    int bells = s.t.bells();
    s.t.key("Alt-Shift-D");
    ASSERT_TRUE(s.t.wait_for("needs a terminal of at least 80 x 24")) << s.t.dump();
    EXPECT_GT(s.t.bells(), bells);
    EXPECT_FALSE(s.t.screen().contains("KITDEMO"));
    s.t.send("x");
    ASSERT_TRUE(s.t.wait_until([&] { return !s.t.screen().contains("needs a terminal"); })) << s.t.dump();
    s.t.settle();
    EXPECT_EQ(termharness::diff(before, s.t.screen()), "") << s.t.dump();
    EXPECT_EQ(s.keys_logged(), "");
    s.t.resize(80, 24);
    s.t.key("Alt-Shift-D");
    EXPECT_TRUE(s.t.wait_for("KITDEMO")) << s.t.dump();
}

TEST(Session, TerminalPutBackAndNothingLeftHowever)
{
    // Killed hard: the guard puts the terminal back, the shell is hung up.
    {
        Session s;
        ASSERT_TRUE(s.start()) << s.t.dump();
        s.run("echo pid=$$");
        pid_t shell = s.shell_pid();
        ASSERT_GT(shell, 0);
        pid_t copy = s.copy();
        ASSERT_GT(copy, 0);
        kill(copy, SIGKILL);
        EXPECT_EQ(s.t.wait_exit().str(), "exit 137");
        EXPECT_FALSE(s.t.altscreen());
        EXPECT_TRUE(gone(shell, s.t));
    }
    // A stray guard setting in the environment (this test's pid, no child
    // of the program's) is ignored: it installs, and its own guard still
    // puts the terminal back when the copy is killed hard.
    {
        Session s;
        s.t.setenv("RINGBOX_GUARD", std::to_string(getpid()) + ":" + std::string(2 * sizeof(termios), '0'));
        ASSERT_TRUE(s.start()) << s.t.dump();
        pid_t copy = s.copy();
        ASSERT_GT(copy, 0);
        kill(copy, SIGKILL);
        EXPECT_EQ(s.t.wait_exit().str(), "exit 137");
        EXPECT_FALSE(s.t.altscreen());
    }
    // A hang-up reaches the session's processes.
    {
        Session s;
        ASSERT_TRUE(s.start()) << s.t.dump();
        s.run("(trap 'echo bg > bg; exit' HUP; while :; do sleep 1; done) & echo pid=$$");
        pid_t shell = s.shell_pid();
        s.t.kill(SIGHUP);
        EXPECT_EQ(s.t.wait_exit().str(), "exit 0");
        struct stat st;
        EXPECT_TRUE(s.t.wait_until([&] { return stat((s.dir + "/bg").c_str(), &st) == 0; }));
        EXPECT_TRUE(gone(shell, s.t));
    }
    // Not UTF-8: refused before anything is drawn.
    {
        Session s(80, 25, "C");
        ASSERT_TRUE(s.t.start({KITDEMO_PATH}));
        EXPECT_EQ(s.t.wait_exit().str(), "exit 1");
        EXPECT_NE(s.t.output().find("not set for UTF-8"), std::string::npos) << s.t.dump();
    }
}

} // namespace

#endif
