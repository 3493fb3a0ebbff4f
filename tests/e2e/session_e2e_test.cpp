// ringbox's session is the user's own terminal: the shell at the
// terminal's size, its output reaching the terminal as it was written
// (scrollback, wrapped lines, titles, attributes), the pop-up at every size
// from 80 x 24 on and over programs on either screen, with the terminal
// given back exactly, and the session's processes as a shell would start
// them.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "ringbox_fixture.h"
#include "test_util.h"
#include "tsr_store.h"

namespace {

struct Size {
    int cols, rows;
};

void PrintTo(const Size &s, std::ostream *os) { *os << s.cols << "x" << s.rows; }

class RingboxSize : public Ringbox, public ::testing::WithParamInterface<Size> {};

// What a command prints, and whether it ends.
std::string capture(const std::string &cmd)
{
    std::string out;
    if (FILE *f = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        pclose(f);
    }
    return out;
}

// For what the harness does not watch (tmux, xterm): done() looked at
// until it holds or the time is up.
bool poll_until(const std::function<bool()> &done, int ms = 10000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        poll(nullptr, 0, 20);
    }
    return true;
}

std::vector<std::string> split_lines(const std::string &s)
{
    std::vector<std::string> v;
    std::istringstream in(s);
    std::string line;
    while (std::getline(in, line)) v.push_back(line);
    return v;
}

// A tmux server of the test's own, for what only a real terminal keeps:
// its scrollback and the lines it knows to be wrapped.
struct Tmux {
    std::string sock;
    explicit Tmux(const std::string &dir) : sock(dir + "/tmux.sock") {}
    ~Tmux() { tmux_at(sock, {"kill-server"}, false); }
    std::string tmux(const std::vector<std::string> &args) { return tmux_at(sock, args); }
    // The pane's history and screen, wrapped lines joined.
    std::vector<std::string> history() { return split_lines(tmux({"capture-pane", "-p", "-J", "-S", "-", "-E", "-"})); }
    // An 80 x 24 session of its own running ringbox's session in dir, with
    // the test's plain shell and `conf` after the default shell; what tmux
    // said.
    std::string start_ringbox(const std::string &dir, const std::string &conf = "")
    {
        spit(dir + "/tmux.conf", "set -g default-shell /bin/sh\n" + conf);
        return tmux({"-f",
                     dir + "/tmux.conf",
                     "new-session",
                     "-d",
                     "-x",
                     "80",
                     "-y",
                     "24",
                     "-e",
                     "HOME=" + dir,
                     "-e",
                     "SHELL=/bin/sh",
                     "-e",
                     "PS1=$ ",
                     "-e",
                     "LC_ALL=C.UTF-8",
                     "-e",
                     "XDG_RUNTIME_DIR=" + dir + "/run",
                     "-e",
                     "RINGBOX_TSR=",
                     "cd '" + dir + "' && exec ./ringbox --session"});
    }
};

// A real xterm on a virtual X display, as a user's: keys are pressed as
// X key events (XTEST), and the screen is read back through xterm's own
// print-immediate action (on F12), which writes its text to a file.
struct Xterm {
    std::string dir;
    pid_t xvfb = -1, xterm = -1;
    std::string display, window;

    explicit Xterm(const std::string &d) : dir(d) {}
    ~Xterm()
    {
        for (pid_t p : {xterm, xvfb})
            if (p > 0) {
                kill(p, SIGTERM);
                waitpid(p, nullptr, 0);
            }
    }
    static bool installed()
    {
        return std::system(
                   "command -v Xvfb >/dev/null && command -v xterm >/dev/null && command -v xdotool >/dev/null") == 0;
    }
    bool start(const std::string &program)
    {
        int fds[2];
        if (pipe(fds) != 0) return false;
        xvfb = fork();
        if (xvfb == 0) {
            dup2(fds[1], 3);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   (char *)nullptr);
            _exit(127);
        }
        close(fds[1]);
        char num[16] = "";
        ssize_t n = read(fds[0], num, sizeof num - 1);
        close(fds[0]);
        if (n <= 0) return false;
        display = ":" + std::to_string(std::atoi(num));
        setenv("DISPLAY", display.c_str(), 1);
        xterm = fork();
        if (xterm == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            std::string print = "XTerm*printFileImmediate: " + dir + "/screen";
            execlp("xterm", "xterm", "-geometry", "80x25", "-xrm", print.c_str(), "-xrm",
                   "XTerm*VT100.translations: #override <Key>F12: print-immediate()", "-e", program.c_str(),
                   (char *)nullptr);
            _exit(127);
        }
        // Only a window on the screen takes the focus: under load xterm's
        // window is found before it is mapped.
        window = capture("xdotool search --sync --onlyvisible --class xterm 2>/dev/null | head -1");
        while (!window.empty() && window.back() == '\n') window.pop_back();
        return !window.empty() && poll_until([&] {
            return std::system(("xdotool windowfocus --sync " + window + " 2>/dev/null").c_str()) == 0;
        });
    }
    // Key names as xdotool knows them ("alt+shift+d", "Escape"), or text.
    void key(const std::string &keys) { std::system(("xdotool key " + keys + " 2>/dev/null").c_str()); }
    void type(const std::string &text) { std::system(("xdotool type '" + text + "' 2>/dev/null").c_str()); }
    // The screen's text, row by row.
    std::string screen()
    {
        std::system(("rm -f '" + dir + "'/screen*").c_str());
        key("F12");
        std::string text, last;
        poll_until(
            [&] {
                last = text;
                text = capture("cat '" + dir + "'/screen* 2>/dev/null");
                return !text.empty() && text == last;
            },
            5000);
        return text;
    }
    bool wait_text(const std::string &want)
    {
        return poll_until([&] { return screen().find(want) != std::string::npos; });
    }
};

}  // namespace

// The session has the terminal's size; the pop-up takes the whole screen
// up to the cursor's row, finds the number printed at the bottom, and
// gives the screen back cell for cell.
TEST_P(RingboxSize, SessionAtTheTerminalsSizePopsUpOverItsBottom)
{
    const Size z = GetParam();
    t.resize(z.cols, z.rows);
    ASSERT_NO_FATAL_FAILURE(start({"ringbox"}));
    int code;
    EXPECT_EQ(run("stty size", &code), std::vector<std::string>{std::to_string(z.rows) + " " + std::to_string(z.cols)});
    run("seq 1 " + std::to_string(std::max(100, z.rows + 50)) + "; sh show.sh", &code);  // scrolled at every size
    ASSERT_TRUE(t.settle()) << t.dump();
    const Screen before = t.screen();
    ASSERT_EQ(before.find_row("Call (555) 123-4567 today"), z.rows - 3) << before.dump();

    t.key("Alt-Shift-D");
    ASSERT_TRUE(t.wait_for("Found:  (555) 123-4567")) << t.dump();
    t.type("n");
    ASSERT_TRUE(t.wait_for("escape to end.")) << "then the phone list\n" << t.dump();
    t.key("Esc");
    EXPECT_TRUE(t.wait_until([&] { return t.screen() == before; }))
        << termharness::diff(before, t.screen()) << t.dump();
    EXPECT_FALSE(t.altscreen());
    leave_all(1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RingboxSize,
                         ::testing::Values(Size{80, 24}, Size{100, 30}, Size{200, 50}, Size{255, 255}, Size{300, 260}));

// The pop-up reads the whole screen: a number in the top row of a tall
// screen, past column 80, at the end of a wide row, and one the terminal
// wrapped at its right edge are offered in reading order; the last is
// dialed, and the screen comes back exactly.
class RingboxWide : public RingboxSize {};

TEST_P(RingboxWide, NumbersAnywhereOnTheScreenOfferedInReadingOrder)
{
    const Size z = GetParam();
    t.resize(z.cols, z.rows);
    ASSERT_NO_FATAL_FAILURE(start({"ringbox"}));
    spit(dir + "/wide.sh",
         "W=" + std::to_string(z.cols) + " H=" + std::to_string(z.rows) +
             "\n"
             "printf '\\033[H\\033[2J\\033[1;3H(555) 111-1111 top'\n"
             "printf '\\033[2;85H555-2222'\n"
             "printf '\\033[4;%dH(555)444-4444' $((W - 14))\n"
             "printf '\\033[6;1H'; printf '%0*d' $((W - 6)) 0 | tr 0 x; printf '555-3333'\n"
             "printf '\\033[%d;1H' $H\n");
    t.type("sh wide.sh\r");
    ASSERT_TRUE(t.wait_until([&] { return prompt_shown() && t.screen().cursor.row == z.rows - 1; })) << t.dump();
    ASSERT_TRUE(t.settle()) << t.dump();
    const Screen before = t.screen();
    ASSERT_EQ(before.text(5, z.cols - 6, 6), "555-33") << before.dump();
    ASSERT_EQ(before.text(6, 0, 2), "33") << before.dump();

    t.key("Alt-Shift-D");
    for (const char *number : {"(555) 111-1111 ", "555-2222", "(555)444-4444 "}) {
        ASSERT_TRUE(t.wait_for(std::string("Found:  ") + number)) << t.dump();
        t.type("n");
    }
    ASSERT_TRUE(t.wait_for("Found:  555-3333")) << t.dump();
    t.type("Y");
    ASSERT_TRUE(t.wait_for("Pick up the phone when it starts ringing")) << t.dump();
    const std::string sent = "ATZ\rAT&F\rATS7=10\rATDT555-3333\r";
    t.wait_until([&] { return modem_bytes(dir + "/modem.rec") == sent; });
    EXPECT_EQ(modem_bytes(dir + "/modem.rec"), sent);
    t.key("Space");
    EXPECT_TRUE(t.wait_until([&] { return t.screen() == before; }))
        << termharness::diff(before, t.screen()) << t.dump();
    EXPECT_FALSE(t.altscreen());
    leave_all(1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RingboxWide, ::testing::Values(Size{100, 30}, Size{200, 50}, Size{255, 255}));

// Over a program on the alternate screen the pop-up draws there and then
// puts back what it covered.
TEST_F(Ringbox, PopUpOverAProgramOnTheAlternateScreen)
{
    if (std::system("command -v vim >/dev/null") != 0) GTEST_SKIP() << "vim is not installed";
    t.resize(100, 30);
    ASSERT_NO_FATAL_FAILURE(start({"ringbox"}));
    spit(dir + "/notes.txt", "first line\nCall (555) 123-4567 today\n\tlast line\n");
    t.type("vim -u NONE -N -i NONE -c 'syntax off' -c 'hi StatusLine ctermbg=4' -c 'set laststatus=2' notes.txt\r");
    ASSERT_TRUE(t.wait_for("notes.txt")) << t.dump();
    ASSERT_TRUE(t.settle(300)) << t.dump();
    ASSERT_TRUE(t.altscreen()) << t.dump();
    const Screen before = t.screen();

    t.key("Alt-Shift-D");
    ASSERT_TRUE(t.wait_for("Found:  (555) 123-4567")) << t.dump();
    t.type("n");
    ASSERT_TRUE(t.wait_for("escape to end.")) << t.dump();
    t.key("Esc");
    EXPECT_TRUE(t.wait_until([&] { return t.screen() == before; }))
        << termharness::diff(before, t.screen()) << t.dump();
    // vim goes on as it was.
    t.type("ggdd");
    EXPECT_TRUE(t.wait_until([&] { return t.text(0, 0, 4) == "Call"; })) << t.dump();
    t.type(":q!\r");
    ASSERT_TRUE(t.wait_until([&] { return !t.altscreen() && prompt_shown(); })) << t.dump();
    leave_all(1);
}

// Faint, conceal and overline of a program on the alternate screen are
// there again after the pop-up. The harness's screen (libvterm) does not
// show them: the bytes the terminal was sent are read by the session's
// store, which keeps them, before the pop-up and after it.
TEST_F(Ringbox, PopUpOverAProgramOnTheAlternateScreenKeepsEveryAttribute)
{
    ASSERT_NO_FATAL_FAILURE(start({"ringbox"}));
    spit(dir + "/show.sh",
         "printf '\\033[?1049h\\033[H\\033[2J\\033[2;31mfaint\\033[22;39m \\033[8msecret\\033[28m "
         "\\033[53mover\\033[55m \\033[1;2;8;53;44mall\\033[0m plain\\r\\n\\033[2;38;5;8mdim grey\\033[m done'\n"
         "read x\nprintf '\\033[?1049l'\n");
    t.type("sh show.sh\r");
    ASSERT_TRUE(t.wait_for("dim grey done")) << t.dump();
    ASSERT_TRUE(t.settle(300)) << t.dump();
    ASSERT_TRUE(t.altscreen()) << t.dump();
    const Screen before = t.screen();
    const std::string sent_before = t.output();

    t.key("Alt-Shift-D");
    ASSERT_TRUE(t.wait_for("escape to end.")) << t.dump();
    t.key("Esc");
    ASSERT_TRUE(t.wait_until([&] { return t.screen() == before; }))
        << termharness::diff(before, t.screen()) << t.dump();
    ASSERT_TRUE(t.settle(300)) << t.dump();
    const std::string sent_after = t.output();

    tsr_store was, is;
    store_init(&was, t.rows(), t.cols());
    store_init(&is, t.rows(), t.cols());
    store_write(&was, sent_before.data(), sent_before.size());
    store_write(&is, sent_after.data(), sent_after.size());
    EXPECT_EQ(store_row(&was, 0)[0].attr & AT_EXTRA, AT_FAINT);
    EXPECT_EQ(store_row(&was, 0)[6].attr & AT_EXTRA, AT_CONCEAL);
    EXPECT_EQ(store_row(&was, 0)[13].attr & AT_EXTRA, AT_OVERLINE);
    EXPECT_EQ(store_row(&was, 0)[18].attr & AT_EXTRA, AT_EXTRA);
    EXPECT_EQ(store_row(&was, 1)[0].attr & AT_EXTRA, AT_FAINT);
    EXPECT_EQ(is.alt, was.alt);
    for (int r = 0; r < t.rows(); r++)
        for (int c = 0; c < t.cols(); c++) {
            tsr_cell a = store_row(&was, r)[c], b = store_row(&is, r)[c];
            // A blank is a blank, erased or drawn, whatever pen it was in
            // but its background.
            if ((a.ch[0] == 0 || a.ch[0] == ' ') && (b.ch[0] == 0 || b.ch[0] == ' ')) {
                EXPECT_EQ(std::memcmp(&a.bg, &b.bg, sizeof a.bg), 0) << "row " << r << " col " << c;
                continue;
            }
            EXPECT_TRUE(cell_equal(a, b))
                << "row " << r << " col " << c << ": attributes " << a.attr << " then " << b.attr;
        }
    store_free(&was);
    store_free(&is);
    t.type("\r");
    ASSERT_TRUE(t.wait_until([&] { return !t.altscreen() && prompt_shown(); })) << t.dump();
    leave_all(1);
}

// Inside GNU screen, as installed (altscreen off): screen ignores the
// alternate screen, so the pop-up over the shell redraws what it covered;
// after Esc the cells are as before, and the shell goes on writing there.
TEST_F(Ringbox, PopUpInsideGnuScreen)
{
    if (std::system("command -v screen >/dev/null") != 0) GTEST_SKIP() << "GNU screen is not installed";
    spit(dir + "/screenrc", "startup_message off\naltscreen off\nhardstatus off\n");
    ASSERT_EQ(mkdir((dir + "/screens").c_str(), 0700), 0);
    t.setenv("SCREENDIR", dir + "/screens");
    ASSERT_TRUE(t.start({"screen", "-c", dir + "/screenrc", "-S", "rbtest", dir + "/ringbox"})) << t.error();
    ASSERT_TRUE(t.wait_until([&] { return t.screen().find_row("$") >= 0 && prompt_shown(); })) << t.dump();
    t.type("echo one two three\r");
    ASSERT_TRUE(t.wait_for("one two three")) << t.dump();
    ASSERT_TRUE(t.settle(300)) << t.dump();
    const Screen before = t.screen();

    t.key("Alt-Shift-D");
    ASSERT_TRUE(t.wait_for("escape to end.")) << t.dump();
    t.key("Esc");
    EXPECT_TRUE(t.wait_until([&] { return t.screen() == before; }))
        << termharness::diff(before, t.screen()) << t.dump();
    t.type("echo hi\r");
    ASSERT_TRUE(t.wait_until([&] { return t.screen().find_row("hi") >= 0 && prompt_shown(); })) << t.dump();
    EXPECT_FALSE(t.screen().contains("escape to end.")) << t.dump();
    t.type("exit\r");
    EXPECT_TRUE(t.wait_exit().exited()) << t.dump();
}

// A flood that holds a string (a title opened, lines run through it, ended
// by BEL) and goes on, in a terminal that takes output faster than the
// session parses it (tmux): the pop-up finds the number printed last. The
// fault showed only when the parser was behind as the string ended: five
// floods, each with a number of its own.
TEST_F(Ringbox, PopUpAfterAFloodThatHeldAString)
{
    Tmux x(dir);
    std::string out = x.start_ringbox(dir);
    auto screen = [&] { return x.tmux({"capture-pane", "-p", "-J"}); };
    ASSERT_TRUE(poll_until([&] { return screen().find("$ ") != std::string::npos; })) << out << screen();
    // What printf '\e]0;'; seq 300000; printf '\a'; seq 300000; echo ... print,
    // written by one cat: the string's end comes amid the flood (between two
    // programs the parser would catch up).
    std::string flood = "\x1b]0;";
    for (int pass = 0; pass < 2; pass++) {
        for (int i = 1; i <= 300000; i++) flood += std::to_string(i) + "\n";
        if (pass == 0) flood += "\a";
    }
    for (int round = 1; round <= 5; round++) {
        SCOPED_TRACE("flood " + std::to_string(round));
        const std::string number = "(212) 555-019" + std::to_string(round);
        spit(dir + "/flood.txt", flood + "call " + number + "\n");
        x.tmux({"send-keys", "cat flood.txt", "Enter"});
        ASSERT_TRUE(poll_until([&] { return screen().find("call " + number + "\n$ ") != std::string::npos; }, 30000))
            << screen();
        x.tmux({"send-keys", "M-D"});
        ASSERT_TRUE(poll_until([&] { return screen().find("Found:  " + number) != std::string::npos; })) << screen();
        x.tmux({"send-keys", "n"});
        ASSERT_TRUE(poll_until([&] { return screen().find("escape to end.") != std::string::npos; })) << screen();
        x.tmux({"send-keys", "Escape"});
        ASSERT_TRUE(poll_until([&] { return screen().find("escape to end.") == std::string::npos; })) << screen();
    }
}

// What the programs write reaches the terminal as they wrote it.
TEST_F(Ringbox, OutputReachesTheTerminalAsWritten)
{
    ASSERT_NO_FATAL_FAILURE(start({"ringbox"}));
    int code;
    run("printf '\\033]2;ringbox-title\\007\\033[2mdim\\033[8mhid\\033[53mover\\033[0m\\n'", &code);
    EXPECT_EQ(t.title(), "ringbox-title");
    EXPECT_NE(t.output().find("\x1b[2mdim\x1b[8mhid\x1b[53mover\x1b[0m"), std::string::npos) << t.dump();
    leave_all(1);
}

// The session's processes start as from the user's shell: SIGPIPE ends a
// writer whose reader has gone.
TEST_F(Ringbox, PipesEndAsInAPlainShell)
{
    ASSERT_NO_FATAL_FAILURE(start({"ringbox"}));
    int code;
    EXPECT_EQ(run("yes | head -1", &code), std::vector<std::string>{"y"}) << t.dump();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(run("bash -c 'while :; do echo x; done | head -1'", &code), std::vector<std::string>{"x"}) << t.dump();
    EXPECT_EQ(code, 0);
    leave_all(1);
}

// `ringbox quit`, as the banner says to type it, finds the program though
// its directory is not on the user's PATH.
TEST_F(Ringbox, QuitTypedAsTheBannerSays)
{
    t.setenv("PATH", "/usr/bin:/bin");
    ASSERT_NO_FATAL_FAILURE(start({"ringbox"}));
    int code;
    EXPECT_EQ(run("echo $PATH", &code), std::vector<std::string>{"/usr/bin:/bin:" + dir}) << t.dump();
    EXPECT_EQ(run("ringbox quit", &code), kReleased) << t.dump();
    EXPECT_EQ(code, 0);
    leave_all(1);
}

// ESC D inside a bracketed paste is text for the program, never the hotkey.
TEST_F(Ringbox, HotkeyPastedIsText)
{
    ASSERT_NO_FATAL_FAILURE(start({"ringbox"}));
    int code;
    run("sh show.sh", &code);
    t.type("printf '\\033[?2004h'; cat -v\r");
    ASSERT_TRUE(t.settle()) << t.dump();
    t.send("\x1b[200~a\033Db\x1b[201~");
    t.send("\r");
    EXPECT_TRUE(t.wait_for("^[[200~a^[Db^[[201~")) << t.dump();
    EXPECT_FALSE(t.screen().contains("Found:")) << t.dump();
    t.send("\x04");
    EXPECT_EQ(run("printf '\\033[?2004l'", &code), std::vector<std::string>{}) << t.dump();
    leave_all(1);
}

// In a real terminal (tmux): the output fills its scrollback, and a long
// line stays one line there, wrapped, as when the shell runs directly.
TEST_F(Ringbox, ScrollbackAndWrappedLinesInATerminal)
{
    Tmux x(dir);
    std::string out = x.start_ringbox(dir, "set -g history-limit 5000\n");
    ASSERT_TRUE(poll_until([&] {
        std::vector<std::string> h = x.history();
        return !h.empty() && std::find(h.begin(), h.end(), "$ ") != h.end();
    })) << out
        << x.tmux({"capture-pane", "-p"});
    x.tmux({"send-keys", "seq 1 500; printf \"%0300d\\n\" 0; echo end-$((6*7))", "Enter"});
    ASSERT_TRUE(poll_until([&] {
        std::vector<std::string> h = x.history();
        return std::find(h.begin(), h.end(), "end-42") != h.end();
    })) << x.tmux({"capture-pane", "-p"});
    std::vector<std::string> h = x.history();
    auto first = std::find(h.begin(), h.end(), "1");
    ASSERT_NE(first, h.end()) << x.tmux({"capture-pane", "-p", "-S", "-"});
    for (int i = 1; i <= 500; i++, first++) {
        ASSERT_NE(first, h.end());
        ASSERT_EQ(*first, std::to_string(i)) << "line " << i << " of the scrollback";
    }
    ASSERT_NE(first, h.end());
    EXPECT_EQ(*first, std::string(300, '0')) << "one line, wrapped by the terminal";
}

// telbook run in tmux, outside the session: tmux's alternate screen keeps a
// cursor save of its own, and the shell's next output still comes where
// the cursor was when telbook started, not at the top left.
TEST_F(Ringbox, TelbookInTmuxGivesTheCursorBack)
{
    if (!telbook_prog) GTEST_SKIP() << "telbook is not built";
    Tmux x(dir);
    x.tmux({"-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "24", "-e", "LC_ALL=C.UTF-8",
            "cd '" + dir + "' && printf 'one\\ntwo\\nthree'; ./telbook; printf '[back]'; sleep 60"});
    ASSERT_TRUE(poll_until([&] {
        return x.tmux({"capture-pane", "-p"}).find("TELBOOK") != std::string::npos;
    })) << x.tmux({"capture-pane", "-p"});
    x.tmux({"send-keys", "Escape"});
    ASSERT_TRUE(poll_until([&] {
        return x.tmux({"capture-pane", "-p"}).find("[back]") != std::string::npos;
    })) << x.tmux({"capture-pane", "-p"});
    std::vector<std::string> rows = split_lines(x.tmux({"capture-pane", "-p"}));
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], "one");
    EXPECT_EQ(rows[2], "three[back]") << x.tmux({"capture-pane", "-p"});
}

// In a stock xterm, Alt-Shift-D pressed as a key pops up (the kit asks
// xterm for ESC-prefixed Alt); Esc twice and the screen is as before;
// after ringbox quit xterm's own setting is back.
TEST_F(Ringbox, HotkeyInARealXterm)
{
    if (!Xterm::installed()) GTEST_SKIP() << "Xvfb, xterm or xdotool is not installed";
    spit(dir + "/run.sh",
         "#!/bin/sh\nexport HOME='" + dir + "' SHELL=/bin/sh PS1='$ ' LC_ALL=C.UTF-8 XDG_RUNTIME_DIR='" + dir +
             "/run' RINGBOX_TSR= PATH='" + dir + ":/usr/bin:/bin'\nunset ENV\ncd '" + dir + "' && exec ./ringbox\n");
    chmod((dir + "/run.sh").c_str(), 0755);
    Xterm x(dir);
    ASSERT_TRUE(x.start(dir + "/run.sh")) << "no xterm on " << x.display;
    ASSERT_TRUE(x.wait_text("Hit Alt-Left Shift-D")) << x.screen();
    x.type("clear; sh show.sh");
    x.key("Return");
    ASSERT_TRUE(x.wait_text("Call (555) 123-4567 today")) << x.screen();
    const std::string before = x.screen();
    x.key("alt+shift+d");
    ASSERT_TRUE(x.wait_text("Found:  (555) 123-4567")) << x.screen();
    x.key("Escape");
    ASSERT_TRUE(x.wait_text("escape to end.")) << x.screen();
    x.key("Escape");
    EXPECT_TRUE(poll_until([&] { return x.screen() == before; })) << x.screen();
    // Released, xterm's own 8-bit Alt is back while the session goes on.
    x.type("clear; ./ringbox quit");
    x.key("Return");
    ASSERT_TRUE(x.wait_text("has been released")) << x.screen();
    x.type("clear; od -c");
    x.key("Return");
    x.key("alt+shift+d");
    x.key("Return");
    x.key("ctrl+d");
    EXPECT_TRUE(x.wait_text("303 204")) << x.screen();
    x.type("exit");
    x.key("Return");
}

// The same xterm with tmux in it and ringbox resident in tmux: tmux reads
// the hotkey from xterm, whose Alt the binding's start asks for through
// tmux's passthrough, and puts xterm's own setting back when released;
// without passthrough it says once what to set.
TEST_F(Ringbox, HotkeyInTmuxInARealXterm)
{
    if (!Xterm::installed()) GTEST_SKIP() << "Xvfb, xterm or xdotool is not installed";
    if (std::system("command -v tmux >/dev/null") != 0) GTEST_SKIP() << "tmux is not installed";
    for (const char *passthrough : {"on", "off"}) {
        SCOPED_TRACE(std::string("allow-passthrough ") + passthrough);
        Tmux server(dir);
        spit(dir + "/run.sh",
             "#!/bin/sh\nexport HOME='" + dir + "' SHELL=/bin/sh PS1='$ ' LC_ALL=C.UTF-8 XDG_RUNTIME_DIR='" + dir +
                 "/run' RINGBOX_TSR= PATH='" + dir + ":/usr/bin:/bin'\nunset ENV TMUX TMUX_PANE STY\ncd '" + dir +
                 "' && exec tmux -S '" + server.sock +
                 "' -f /dev/null new-session /bin/sh \\; set -g status off \\; set -g allow-passthrough " +
                 passthrough + "\n");
        chmod((dir + "/run.sh").c_str(), 0755);
        Xterm x(dir);
        ASSERT_TRUE(x.start(dir + "/run.sh")) << "no xterm on " << x.display;
        ASSERT_TRUE(x.wait_text("$ ")) << x.screen();
        x.type("./ringbox");
        x.key("Return");
        if (std::string(passthrough) == "off") {
            EXPECT_TRUE(x.wait_text("set -g allow-passthrough on in tmux")) << x.screen();
            continue;
        }
        ASSERT_TRUE(poll_until([&] {
            return server.tmux({"list-keys", "-T", "root"}).find("M-D") != std::string::npos;
        })) << server.tmux({"list-keys", "-T", "root"});
        x.type("clear; sh show.sh");
        x.key("Return");
        ASSERT_TRUE(x.wait_text("Call (555) 123-4567 today")) << x.screen();
        x.key("alt+shift+d");
        ASSERT_TRUE(x.wait_text("Found:  (555) 123-4567")) << x.screen();
        x.key("Escape");
        ASSERT_TRUE(x.wait_text("escape to end.")) << x.screen();
        x.key("Escape");
        ASSERT_TRUE(poll_until([&] {
            std::string s = x.screen();
            return s.find("escape to end.") == std::string::npos &&
                s.find("Call (555) 123-4567 today") != std::string::npos;
        })) << x.screen();
        // Released, xterm's 8-bit Alt is back: the key reaches the shell.
        x.type("clear; ./ringbox quit");
        x.key("Return");
        ASSERT_TRUE(x.wait_text("has been released")) << x.screen();
        x.type("clear; od -c");
        x.key("Return");
        x.key("alt+shift+d");
        x.key("Return");
        x.key("ctrl+d");
        EXPECT_TRUE(x.wait_text("303 204")) << x.screen();
    }
}

// GNU screen in that xterm, ringbox's session in screen: xterm is asked
// through screen (which passes DCS strings on), and its setting is put
// back when the session ends.
TEST_F(Ringbox, HotkeyInScreenInARealXterm)
{
    if (!Xterm::installed()) GTEST_SKIP() << "Xvfb, xterm or xdotool is not installed";
    if (std::system("command -v screen >/dev/null") != 0) GTEST_SKIP() << "GNU screen is not installed";
    spit(dir + "/screenrc", "startup_message off\nhardstatus off\n");
    ASSERT_EQ(mkdir((dir + "/screens").c_str(), 0700), 0);
    spit(dir + "/run.sh",
         "#!/bin/sh\nexport HOME='" + dir + "' SHELL=/bin/sh PS1='$ ' LC_ALL=C.UTF-8 XDG_RUNTIME_DIR='" + dir +
             "/run' RINGBOX_TSR= SCREENDIR='" + dir + "/screens' SYSSCREENRC=/dev/null PATH='" + dir +
             ":/usr/bin:/bin'\nunset ENV TMUX TMUX_PANE STY\ncd '" + dir +
             "' && exec screen -c screenrc -S ringbox-test\n");
    chmod((dir + "/run.sh").c_str(), 0755);
    struct Quit {
        std::string dir;
        ~Quit() { std::system(("SCREENDIR='" + dir + "/screens' screen -S ringbox-test -X quit 2>/dev/null").c_str()); }
    } quit{dir};
    Xterm x(dir);
    ASSERT_TRUE(x.start(dir + "/run.sh")) << "no xterm on " << x.display;
    ASSERT_TRUE(x.wait_text("$ ")) << x.screen();
    x.type("./ringbox; echo session-over");
    x.key("Return");
    // The session's shell is up: keys typed before it are flushed.
    ASSERT_TRUE(poll_until([&] {
        std::string s = x.screen();
        size_t at = s.find("Hit Alt-Left Shift-D");
        return at != std::string::npos && s.find("$", at) != std::string::npos;
    })) << x.screen();
    x.type("clear; sh show.sh");
    x.key("Return");
    ASSERT_TRUE(x.wait_text("Call (555) 123-4567 today")) << x.screen();
    x.key("alt+shift+d");
    ASSERT_TRUE(x.wait_text("Found:  (555) 123-4567")) << x.screen();
    x.key("Escape");
    ASSERT_TRUE(x.wait_text("escape to end.")) << x.screen();
    x.key("Escape");
    ASSERT_TRUE(poll_until([&] { return x.screen().find("escape to end.") == std::string::npos; })) << x.screen();
    // The session's end puts xterm's 8-bit Alt back.
    x.type("exit");
    x.key("Return");
    ASSERT_TRUE(x.wait_text("session-over")) << x.screen();
    x.type("clear; od -c");
    x.key("Return");
    x.key("alt+shift+d");
    x.key("Return");
    x.key("ctrl+d");
    EXPECT_TRUE(x.wait_text("303 204")) << x.screen();
}
