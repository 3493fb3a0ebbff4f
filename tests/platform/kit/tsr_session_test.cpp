// The resident session in a terminal: kitdemo, a small program on the kit,
// hosts a shell; the tests type into it and read the real terminal back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "termharness.h"
#include "test_util.h"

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
        t.unsetenv("XTERM_VERSION");
        t.setenv("KITDEMO_LOG", dir + "/keys");
        t.setenv("XDG_RUNTIME_DIR", dir);
        if (lc_all) t.setenv("LC_ALL", lc_all);
        t.chdir(dir);
    }
    ~Session() { std::system(("rm -rf " + dir).c_str()); }
    bool start() { return t.start({KITDEMO_PATH}) && t.wait_for("kitdemo resident") && t.wait_for("$"); }
    void run(const std::string &cmd) { t.type(cmd + "\r"); }
    std::string keys_logged() { return slurp(dir + "/keys"); }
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

// The shell's output with its pens, wide and combining characters.
void show_pens(Session &s)
{
    s.run("printf '\\033[1;31mred\\033[0m \\033[38;5;200mpink\\033[0m "
          "\\033[48;2;10;20;30mrgb\\033[0m \\344\\270\\255x e\\314\\201\\n'");
    ASSERT_TRUE(s.t.wait_for("rgb")) << s.t.dump();
    s.t.settle();
}

TEST(Session, RelaysTheShellsOutput)
{
    Session s;
    ASSERT_TRUE(s.start()) << s.t.dump();
    ASSERT_NO_FATAL_FAILURE(show_pens(s));
    int row = s.t.screen().find_row("red pink");
    ASSERT_GE(row, 0) << s.t.dump();
    EXPECT_TRUE(s.t.cell(row, 0).bold) << s.t.dump();
    EXPECT_EQ(s.t.cell(row, 0).fg.str(), "1");
    EXPECT_EQ(s.t.cell(row, 4).fg.str(), "200");
    EXPECT_EQ(s.t.cell(row, 9).bg.str(), "#0a141e");
    EXPECT_EQ(s.t.cell(row, 13).width, 2);
    EXPECT_EQ(s.t.text(row, 15, 1), "x");
    EXPECT_EQ(s.t.text(row, 17, 1), "e\xcc\x81");
}

TEST(Session, PopsUpOverTheShellAndGivesItsScreenBack)
{
    Session s;
    ASSERT_TRUE(s.start()) << s.t.dump();
    ASSERT_NO_FATAL_FAILURE(show_pens(s));
    termharness::Screen before = s.t.screen();

    // The hotkey with a key after it in the same read: the key is the pop-up's.
    s.t.send("\x1b"
             "Dq");
    EXPECT_TRUE(s.t.wait_until([&] { return s.keys_logged() == "key 1071 shift 00\n"; })) << s.keys_logged();
    s.t.key("Alt-Shift-D");
    ASSERT_TRUE(s.t.wait_for("KITDEMO: press any key")) << s.t.dump();
    EXPECT_EQ(s.t.cell(10, 6).bg.str(), "4");
    s.t.send("q");
    s.t.wait_until([&] { return !s.t.screen().contains("KITDEMO"); });
    s.t.settle();
    EXPECT_EQ(termharness::diff(before, s.t.screen()), "") << s.t.dump();
}

// Modifier-encoded form; the pop-up takes Alt-X as Alt-X.
TEST(Session, ModifierEncodedHotkeyAndAltInThePopUp)
{
    Session s;
    ASSERT_TRUE(s.start()) << s.t.dump();
    s.t.send("\x1b[100;4u");
    ASSERT_TRUE(s.t.wait_for("KITDEMO")) << s.t.dump();
    s.t.send("\x1bx");
    s.t.wait_until([&] { return !s.t.screen().contains("KITDEMO"); });
    EXPECT_EQ(s.keys_logged(), "key 2D00 shift 08\n");
}

// ESC, then D later: both go to the shell.
TEST(Session, EscThenDLaterGoToTheShell)
{
    Session s;
    ASSERT_TRUE(s.start()) << s.t.dump();
    s.run("cat -v");
    s.t.send("\x1b");
    s.t.pump(100);
    s.t.send("D\r");
    ASSERT_TRUE(s.t.wait_until([&] { return s.t.screen().find_row("^[D") >= 0; })) << s.t.dump();
    EXPECT_FALSE(s.t.screen().contains("KITDEMO"));
    s.t.send("\x04");
}

// Output the program wrote while held appears afterwards.
TEST(Session, OutputWrittenWhileHeldAppearsAfterwards)
{
    Session s;
    ASSERT_TRUE(s.start()) << s.t.dump();
    s.run("sleep 0.3; echo late-$((6*7))");
    s.t.key("Alt-Shift-D");
    ASSERT_TRUE(s.t.wait_for("KITDEMO")) << s.t.dump();
    s.t.pump(600);
    EXPECT_FALSE(s.t.screen().contains("late-42")) << s.t.dump();
    s.t.send(" ");
    EXPECT_TRUE(s.t.wait_for("late-42")) << s.t.dump();
}

// A flood ends with its last lines exact; a pop-up holds it, and it goes
// on afterwards; keys echo again once it is over.
TEST(Session, FloodEndsExactAndAPopUpHoldsIt)
{
    Session s;
    ASSERT_TRUE(s.start()) << s.t.dump();
    s.run("seq 1 300000; echo done-$((6*7))");
    ASSERT_TRUE(s.t.wait_for("done-42", 20000)) << s.t.dump();
    s.t.settle();
    int done = s.t.screen().find_row("done-42");
    ASSERT_GE(done, 2) << s.t.dump();
    EXPECT_EQ(s.t.text(done - 1, 0, 7), "300000 ");
    EXPECT_EQ(s.t.text(done - 2, 0, 7), "299999 ");
    // The pop-up over it shows the lines the flood left (the dialog covers
    // rows 9-11 from column 3).
    termharness::Screen flooded = s.t.screen();
    s.t.key("Alt-Shift-D");
    ASSERT_TRUE(s.t.wait_for("KITDEMO")) << s.t.dump();
    for (int r = 0; r < 25; r++) {
        const int seen = r >= 9 && r <= 11 ? 3 : 80;
        EXPECT_EQ(s.t.text(r, 0, seen), flooded.text(r, 0, seen)) << "row " << r << "\n" << s.t.dump();
    }
    s.t.send(" ");
    s.t.wait_until([&] { return !s.t.screen().contains("KITDEMO"); });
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

// The shell starts without waiting for the terminal's answers to the
// kit's queries. One that comes late still puts the store's cursor where
// the terminal's was at the start, so the pop-up sees the screen's rows
// where the terminal has them; one that never comes leaks nothing into
// the shell.
TEST(Session, StartsWithoutWaitingForTheTerminalsAnswers)
{
    for (auto answers : {Terminal::Answers::held, Terminal::Answers::never}) {
        SCOPED_TRACE(answers == Terminal::Answers::held ? "answers late" : "no answers");
        Session s;
        s.t.answers(answers);
        ASSERT_TRUE(s.t.start({"/bin/sh", "-c", std::string("printf 'one\\ntwo\\nthree\\n'; exec ") + KITDEMO_PATH}))
            << s.t.error();
        ASSERT_TRUE(s.t.wait_for("kitdemo resident") && s.t.wait_for("$")) << s.t.dump();
        if (answers == Terminal::Answers::held) s.t.answers(Terminal::Answers::now);
        auto mark_row = [&] {
            std::vector<std::string> rows = s.t.lines();
            for (size_t r = 0; r < rows.size(); r++)
                if (rows[r] == "MARK") return (int)r;
            return -1;
        };
        s.run("echo MARK");
        ASSERT_TRUE(s.t.wait_until([&] { return mark_row() >= 0; })) << s.t.dump();
        s.t.settle();
        int mark = mark_row();
        EXPECT_EQ(mark, 5) << s.t.dump();
        EXPECT_EQ(s.t.screen().find_row(";1R"), -1) << s.t.dump();  // no answer typed into the shell
        if (answers == Terminal::Answers::never) continue;
        s.t.key("Alt-Shift-D");
        ASSERT_TRUE(s.t.wait_for("KITDEMO: press any key")) << s.t.dump();
        EXPECT_EQ(mark_row(), mark) << s.t.dump();
        s.t.send("q");
        EXPECT_TRUE(s.t.wait_until([&] { return !s.t.screen().contains("KITDEMO"); })) << s.t.dump();
    }
}

// The hotkey pressed while the terminal's answers to the start's queries
// are still due (a slow terminal, a loaded machine): the pop-up comes up,
// and the answers, coming while it is up, are taken as answers, not as
// keys typed into it (the cursor shape's answer, ESC P, would read as
// Alt-Shift-P and end it). The key after it is the pop-up's; the next
// hotkey pops up again; nothing reaches the shell.
TEST(Session, HotkeyWhileTheAnswersAreDue)
{
    for (bool answered_in_the_popup : {true, false}) {
        SCOPED_TRACE(answered_in_the_popup ? "answers while it is up" : "answers just before it");
        Session s;
        s.t.answers(Terminal::Answers::held);
        ASSERT_TRUE(s.start()) << s.t.dump();
        s.t.settle();
        if (!answered_in_the_popup) s.t.answers(Terminal::Answers::now);
        s.t.key("Alt-Shift-D");
        ASSERT_TRUE(s.t.wait_for("KITDEMO: press any key")) << s.t.dump();
        if (answered_in_the_popup) s.t.answers(Terminal::Answers::now);
        s.t.pump(300);
        EXPECT_TRUE(s.t.screen().contains("KITDEMO: press any key")) << "still up\n" << s.t.dump();
        s.t.send("q");
        ASSERT_TRUE(s.t.wait_until([&] { return !s.t.screen().contains("KITDEMO"); })) << s.t.dump();
        s.t.key("Alt-Shift-D");
        ASSERT_TRUE(s.t.wait_for("KITDEMO: press any key")) << "the next hotkey\n" << s.t.dump();
        s.t.send("q");
        ASSERT_TRUE(s.t.wait_until([&] { return !s.t.screen().contains("KITDEMO"); })) << s.t.dump();
        s.run("echo typed-$((6*7))");
        EXPECT_TRUE(s.t.wait_for("typed-42")) << s.t.dump();
        EXPECT_EQ(s.t.screen().find_row("$ echo typed"), 1) << "nothing else typed\n" << s.t.dump();
    }
}

// xterm's own setting of Alt is asked of xterm alone, known by what it
// sets in its children; another terminal that calls itself xterm would
// show the request's last byte.
TEST(Session, AltModeAskedOfXtermOnly)
{
    for (bool xterm : {true, false}) {
        Session s;
        if (xterm) s.t.setenv("XTERM_VERSION", "XTerm(379)");
        ASSERT_TRUE(s.start()) << s.t.dump();
        EXPECT_EQ(s.t.output().find("\x1b[?1036$p") != std::string::npos, xterm) << (xterm ? "xterm" : "not xterm");
    }
}

// The cursor's shape after a pop-up that showed a block is the terminal's
// own as it answered at the start (a steady underline, set before the
// session), not its default; one that does not answer has no shape set at
// all. The Linux console and GNU screen, which would print the request,
// are not asked.
TEST(Session, PopUpPutsBackTheTerminalsOwnCursorShape)
{
    // The shapes DECSCUSR set in the terminal's output from `from` on.
    auto shapes = [](const std::string &out, size_t from) {
        std::string seen;
        for (size_t at = out.find("\x1b[", from); at != std::string::npos; at = out.find("\x1b[", at + 2)) {
            size_t end = out.find_first_not_of("0123456789", at + 2);
            if (end != std::string::npos && out.compare(end, 2, " q") == 0)
                seen += out.substr(at + 2, end - at - 2) + ";";
        }
        return seen;
    };
    struct {
        const char *what;
        Terminal::Answers answers;
        const char *term, *multiplexer;  // its variable, if any
        bool asked;
        const char *shapes;
    } cases[] = {
        {"answered", Terminal::Answers::now, "xterm-256color", nullptr, true, "1;4;"},
        {"not answered", Terminal::Answers::never, "xterm-256color", nullptr, true, ""},
        {"the Linux console", Terminal::Answers::now, "linux", nullptr, false, ""},
        {"GNU screen", Terminal::Answers::now, "xterm-256color", "STY", false, ""},
        {"GNU screen's own TERM", Terminal::Answers::now, "screen.xterm-256color", nullptr, false, ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        s.t.setenv("TERM", c.term);
        if (c.multiplexer) s.t.setenv(c.multiplexer, "1");
        s.t.setenv("KITDEMO_BLOCK", "1");
        s.t.answers(c.answers);
        ASSERT_TRUE(s.t.start({"/bin/sh", "-c", std::string("printf '\\033[4 q'; exec ") + KITDEMO_PATH}))
            << s.t.error();
        ASSERT_TRUE(s.t.wait_for("kitdemo resident") && s.t.wait_for("$")) << s.t.dump();
        EXPECT_EQ(s.t.output().find("\x1bP$q q\x1b\\") != std::string::npos, c.asked);
        const size_t mark = s.t.output().find("kitdemo resident");
        s.t.key("Alt-Shift-D");
        ASSERT_TRUE(s.t.wait_for("KITDEMO: press any key")) << s.t.dump();
        s.t.send("q");
        ASSERT_TRUE(s.t.wait_until([&] { return !s.t.screen().contains("KITDEMO"); })) << s.t.dump();
        s.t.settle();
        EXPECT_EQ(shapes(s.t.output(), mark), c.shapes) << testing::PrintToString(s.t.output().substr(mark));
        EXPECT_EQ(s.t.screen().find_row("$r"), -1) << s.t.dump();  // no answer typed into the shell
    }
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
    // Killed hard inside a pop-up: the normal screen comes back with the
    // cursor where it was before the pop-up.
    {
        Session s;
        ASSERT_TRUE(s.start()) << s.t.dump();
        s.run("echo here");
        ASSERT_TRUE(s.t.wait_for("here")) << s.t.dump();
        s.t.settle();
        termharness::Cursor before = s.t.cursor();
        s.t.key("Alt-Shift-D");
        ASSERT_TRUE(s.t.wait_for("KITDEMO: press any key")) << s.t.dump();
        pid_t copy = s.copy();
        ASSERT_GT(copy, 0);
        kill(copy, SIGKILL);
        EXPECT_EQ(s.t.wait_exit().str(), "exit 137");
        EXPECT_FALSE(s.t.altscreen());
        EXPECT_EQ(s.t.cursor().row, before.row) << s.t.dump();
        EXPECT_EQ(s.t.cursor().col, before.col) << s.t.dump();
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
        // (The hang-up waits for the trap: under load it could come first.)
        s.run("(trap 'echo bg > bg; exit' HUP; echo trap-$((6*7)); while :; do sleep 1; done) & echo pid=$$");
        pid_t shell = s.shell_pid();
        ASSERT_TRUE(s.t.wait_for("trap-42")) << s.t.dump();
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
        EXPECT_NE(s.t.output().find("the locale is not UTF-8; set LANG=C.UTF-8, unset LC_ALL"), std::string::npos)
            << s.t.dump();
    }
}

// A reset puts the terminal's modes back (the terminal does it itself):
// what the kit puts back after a pop-up follows it, and never turns them on
// again.
TEST(Session, ResetModesStayOffAfterAPopUp)
{
    Session s;
    ASSERT_TRUE(s.start()) << s.t.dump();
    // RIS resets everything; DECSTR, as libvterm reads it, leaves bracketed
    // paste as it was.
    struct {
        const char *reset;
        std::vector<std::string> off;
    } cases[] = {
        {"\\033c", {"\x1b[?5h", "\x1b[?1000h", "\x1b[?2004h"}},
        {"\\033[!p", {"\x1b[?5h", "\x1b[?1000h"}},
    };
    for (auto &c : cases) {
        const char *reset = c.reset;
        s.run(std::string("printf '\\033[?5h\\033[?1000h\\033[?2004h") + reset + "'; echo reset-$((6*7))");
        ASSERT_TRUE(s.t.wait_for("reset-42")) << s.t.dump();
        s.t.settle();
        size_t mark = s.t.output().size();
        s.t.key("Alt-Shift-D");
        ASSERT_TRUE(s.t.wait_for("KITDEMO")) << s.t.dump();
        s.t.send("q");
        ASSERT_TRUE(s.t.wait_until([&] { return !s.t.screen().contains("KITDEMO"); })) << s.t.dump();
        s.t.settle();
        std::string after = s.t.output().substr(mark);
        for (const std::string &on : c.off)
            EXPECT_EQ(after.find(on), std::string::npos)
                << reset << " then " << testing::PrintToString(on) << " in " << testing::PrintToString(after);
        s.run("printf '\\033[?2004l'; clear");
    }
}

// The program ends from inside its pop-up (fatal, after its dialog's key):
// the session ends as on a hang-up, the relay's threads stopped first (a
// plain exit beside them ended in std::terminate, the guard reporting
// SIGABRT), the caller's screen and modes given back, status 255.
TEST(Session, FatalInAPopUpEndsTheSessionAndGivesTheTerminalBack)
{
    Session s;
    ASSERT_TRUE(s.start()) << s.t.dump();
    s.run("seq 1 20000; echo pid=$$");
    pid_t shell = s.shell_pid();
    ASSERT_GT(shell, 0);
    s.t.settle();
    s.t.key("Alt-Shift-D");
    ASSERT_TRUE(s.t.wait_for("KITDEMO: press any key")) << s.t.dump();
    s.t.send("F");
    ASSERT_TRUE(s.t.wait_for("hit any key to exit")) << s.t.dump();
    EXPECT_TRUE(s.t.screen().contains("KITDEMO: fatal error")) << s.t.dump();
    s.t.send(" ");
    EXPECT_EQ(s.t.wait_exit().str(), "exit 255") << s.t.dump();
    EXPECT_FALSE(s.t.altscreen());
    EXPECT_TRUE(s.t.cursor().visible);
    EXPECT_EQ(s.t.output().find("terminate"), std::string::npos) << s.t.dump();
    EXPECT_GE(s.t.screen().find_row("pid="), 0) << s.t.dump();
    EXPECT_FALSE(s.t.screen().contains("KITDEMO")) << s.t.dump();
    EXPECT_TRUE(gone(shell, s.t));
}

// The terminal here is a bare pty that answers no query and, for a while,
// takes no keys' worth of reading: whatever the programs do, nothing piles
// up in the kit.
struct BarePty {
    int fd = -1;
    pid_t pid = -1;
    std::string out;
    std::string dir;
    BarePty()
    {
        char tmpl[] = "/tmp/kitbare.XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~BarePty()
    {
        if (pid > 0) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (fd >= 0) close(fd);
        std::system(("rm -rf " + dir).c_str());
    }
    bool start()
    {
        winsize ws = {25, 80, 0, 0};
        pid = forkpty(&fd, nullptr, nullptr, &ws);
        if (pid < 0) return false;
        if (pid == 0) {
            for (const std::string &e :
                 {"HOME=" + dir, "XDG_RUNTIME_DIR=" + dir, std::string("SHELL=/bin/sh"), std::string("PS1=$ "),
                  std::string("LC_ALL=C.UTF-8"), std::string("TERM=xterm-256color"), std::string("RINGBOX_TSR=")})
                putenv(strdup(e.c_str()));
            unsetenv("ENV");
            execl(KITDEMO_PATH, KITDEMO_PATH, (char *)nullptr);
            _exit(127);
        }
        fcntl(fd, F_SETFL, O_NONBLOCK);
        return wait_text("$ ");
    }
    void drain(int ms)
    {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return;
        char buf[65536];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) {
            out.append(buf, (size_t)n);
            if (out.size() > 1 << 16) out.erase(0, out.size() - 4096);
        }
    }
    bool wait_text(const std::string &text, int ms = 20000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (out.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            drain(20);
        }
        return true;
    }
    void send(const std::string &s) { (void)!write(fd, s.data(), s.size()); }
    // The peak resident memory of the copy (the guard's child), in kB.
    long copy_peak_kb()
    {
        std::ifstream c("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
        pid_t copy = 0;
        c >> copy;
        std::ifstream f("/proc/" + std::to_string(copy) + "/status");
        std::string line;
        while (std::getline(f, line))
            if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
        return -1;
    }
};

TEST(Session, NothingPilesUpInTheKit)
{
    BarePty b;
    ASSERT_TRUE(b.start()) << b.out;
    long start_kb = b.copy_peak_kb();
    ASSERT_GT(start_kb, 0);
    // Five million queries that nobody answers, from a program that reads
    // nothing: the kit answers none of them.
    b.send("stty raw -echo; yes \"$(printf '\\033[c')\" | head -c 20000000; stty sane; echo queries-$((6*7))\r");
    ASSERT_TRUE(b.wait_text("queries-42", 60000));
    EXPECT_LT(b.copy_peak_kb() - start_kb, 8 * 1024) << "kB more at the peak";
    // Keys for a program that reads none: the kit holds a bounded number
    // of them and drops the rest.
    b.send("sleep 5\r");
    b.drain(200);
    size_t taken = 0;
    std::string keys(65536, 'x');
    for (int i = 0; i < 256; i++) {
        ssize_t n = write(b.fd, keys.data(), keys.size());
        if (n <= 0) {
            b.drain(10);
            if (write(b.fd, keys.data(), 1) <= 0) break;
            taken++;
            continue;
        }
        taken += (size_t)n;
    }
    EXPECT_GT(taken, 0u);
    EXPECT_LT(b.copy_peak_kb() - start_kb, 8 * 1024) << "kB more at the peak";
}

// A program that leaves the terminal inside a string (sixel data without
// its end, a title, kitty's graphics) or a sequence: the pop-up's first
// bytes end it (ST, or CAN for a sequence), since a terminal that keeps
// reading the string shows nothing the pop-up draws; and the store reads
// on as the terminal does.
TEST(Session, PopUpEndsAStringLeftOpenFirst)
{
    struct {
        const char *opened, *ended;
    } cases[] = {
        {"\\033P0;0;0q#0;2;0;0;0", "\x1b\\"},
        {"\\033]0;a title", "\x1b\\"},
        {"\\033_Gf=100,a=T;", "\x1b\\"},
        {"\\033[12;", "\x18"},
        {"", "\x1b["},  // in the ground state nothing is ended
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.opened);
        Session s;
        ASSERT_TRUE(s.start()) << s.t.dump();
        s.run("clear; echo before; printf '" + std::string(c.opened) + "'; read x");
        ASSERT_TRUE(s.t.wait_for("before")) << s.t.dump();
        s.t.settle();
        size_t mark = s.t.output().size();
        s.t.key("Alt-Shift-D");
        ASSERT_TRUE(s.t.wait_for("KITDEMO: press any key")) << s.t.dump();
        EXPECT_EQ(s.t.output().substr(mark, std::strlen(c.ended)), c.ended)
            << testing::PrintToString(s.t.output().substr(mark, 16));
        s.t.send("q");
        EXPECT_TRUE(s.t.wait_until([&] { return !s.t.screen().contains("KITDEMO"); })) << s.t.dump();
        s.t.send("\r");
        s.run("echo after");
        EXPECT_TRUE(s.t.wait_until([&] { return s.t.screen().find_row("after") >= 0; })) << s.t.dump();
    }
}

// A program in the session that asks for the copy while the pop-up is up
// (a job running the program again) is answered: it finds the copy.
TEST(Session, RegistrationAnsweredWhileThePopUpIsUp)
{
    Session s;
    ASSERT_TRUE(s.start()) << s.t.dump();
    s.run(std::string("(sleep 1; ") + KITDEMO_PATH + " > found 2>&1; echo rc=$? >> found) &");
    s.t.settle();
    s.t.key("Alt-Shift-D");
    ASSERT_TRUE(s.t.wait_for("KITDEMO: press any key")) << s.t.dump();
    std::string found;
    s.t.wait_until(
        [&] {
            std::ifstream f(s.dir + "/found");
            std::getline(f, found, '\0');
            return found.find("rc=") != std::string::npos;
        },
        5000);
    EXPECT_TRUE(s.t.screen().contains("KITDEMO")) << "asked while the pop-up was up\n" << s.t.dump();
    EXPECT_EQ(found, "kitdemo already resident\nrc=1\n");
    s.t.send("q");
    EXPECT_TRUE(s.t.wait_until([&] { return !s.t.screen().contains("KITDEMO"); })) << s.t.dump();
}

// A terminal taller than 256 rows: the pop-up shows the session's rows
// where the terminal has them (row 297 was drawn at row 255).
TEST(Session, PopUpOverATallTerminalKeepsTheRowsInPlace)
{
    Session s(80, 300);
    ASSERT_TRUE(s.start()) << s.t.dump();
    s.run("clear; printf '\\033[297;1HMARK\\n'");
    ASSERT_TRUE(s.t.wait_until([&] { return s.t.text(296, 0, 4) == "MARK"; })) << s.t.dump();
    s.t.settle();
    s.t.key("Alt-Shift-D");
    ASSERT_TRUE(s.t.wait_for("KITDEMO: press any key")) << s.t.dump();
    EXPECT_EQ(s.t.text(296, 0, 4), "MARK") << s.t.dump();
    EXPECT_EQ(s.t.screen().find_row("MARK"), 296) << s.t.dump();
    s.t.send("q");
    EXPECT_TRUE(s.t.wait_until([&] { return !s.t.screen().contains("KITDEMO"); })) << s.t.dump();
    EXPECT_EQ(s.t.text(296, 0, 4), "MARK") << s.t.dump();
}

// The hotkey behind more keys than a program that reads nothing has taken:
// the pop-up comes when it is pressed, not when the program reads again.
TEST(Session, HotkeySeenBehindUnreadKeys)
{
    Session s;
    ASSERT_TRUE(s.start()) << s.t.dump();
    s.run("stty raw -echo; sleep 30; stty sane");
    s.t.settle();
    s.t.send(std::string(40000, 'a'));
    s.t.key("Alt-Shift-D");
    ASSERT_TRUE(s.t.wait_for("KITDEMO: press any key")) << s.t.dump();
    s.t.send("q");
    EXPECT_TRUE(s.t.wait_until([&] { return !s.t.screen().contains("KITDEMO"); })) << s.t.dump();
    EXPECT_EQ(s.keys_logged(), "key 1071 shift 00\n");
}

}  // namespace

#endif
