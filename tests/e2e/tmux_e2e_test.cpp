// ringbox inside tmux, resident in the tmux server: a private server
// (tmux -S SOCKET -f /dev/null) with its client attached in the harness's
// terminal, where tmux shows its pop-ups. Installing binds M-D and returns;
// the binding's pop-up over a pane dials what the pane shows through the
// simulated modem; release removes only our binding.
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>

#include "ringbox_fixture.h"

namespace {

class RingboxTmux : public Ringbox {
  protected:
    std::string sock;

    void SetUp() override
    {
        Ringbox::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::system("command -v tmux >/dev/null") != 0) GTEST_SKIP() << "tmux is not installed";
        sock = dir + "/tmux.sock";
    }
    void TearDown() override
    {
        if (!sock.empty()) tmux({"kill-server"});
        Ringbox::TearDown();
    }

    std::string tmux(const std::vector<std::string> &args) { return tmux_at(sock, args); }
    // The server started by its first client in terminal `term`, its shell
    // the session's (/bin/sh, "$ ") in the test's directory.
    void attach(Terminal &term, const std::string &config = "/dev/null")
    {
        // Not a login shell, whose profile would set its own prompt; window
        // names that follow their programs and the clock change the status
        // line at tmux's own time, under a comparison.
        // clang-format off
        ASSERT_TRUE(term.start({"tmux", "-S", sock, "-f", config, "new-session", "/bin/sh",
                                ";", "set", "-g", "default-command", "/bin/sh",
                                ";", "set", "-g", "automatic-rename", "off",
                                ";", "set", "-g", "status-right", ""}))
            << term.error();
        // clang-format on
        ASSERT_TRUE(term.wait_until([&] { return term.screen().find_row("$") >= 0; })) << term.dump();
        ASSERT_TRUE(term.settle()) << term.dump();
    }
    std::string root_keys() { return tmux({"list-keys", "-T", "root"}); }
    std::string binding() { return tmux({"list-keys", "-T", "root", "M-D"}); }
    // Runs a command line in the active pane, on a cleared pane; the pane's
    // rows (trailing empty ones dropped) and its exit code.
    std::vector<std::string> pane_run(Terminal &term, const std::string &cmd, int *code)
    {
        std::string mark = "@" + std::to_string(++marks) + "=";
        term.type("clear; " + cmd + "; echo " + mark + "$?\r");
        std::regex done(mark + "([0-9]+)");
        std::smatch m;
        std::string all;
        bool ok = term.wait_until([&] {
            all = tmux({"capture-pane", "-p", "-J"});
            return std::regex_search(all, m, done);
        });
        *code = ok ? std::stoi(m[1]) : -1;
        EXPECT_TRUE(ok) << cmd << "\n" << term.dump();
        std::vector<std::string> rows;
        std::istringstream in(all);
        std::string r;
        while (std::getline(in, r)) {
            if (r.rfind(mark, 0) == 0) break;
            rows.push_back(r);
        }
        term.settle();
        return rows;
    }
    // What tmux holds of the active pane: cells with their pens, the cursor.
    std::string pane_state()
    {
        return tmux({"capture-pane", "-p", "-e", "-N"}) +
            tmux({"display-message", "-p", "#{cursor_x} #{cursor_y} #{cursor_flag} #{alternate_on}"});
    }
    // The pop-up over the active pane: the number offered and dialed with
    // the suffix; the modem hears `sent` more, the log gains one line; the
    // pane and the terminal come back as they were.
    void dial_here(Terminal &term, const std::string &number, const std::string &sent)
    {
        ASSERT_TRUE(term.settle()) << term.dump();
        const Screen before = term.screen();
        const std::string state = pane_state();
        const std::string heard = modem_bytes(dir + "/modem.rec");
        const std::string log = exists(dir + "/ringbox.log") ? slurp(dir + "/ringbox.log") : "";
        term.key("Alt-Shift-D");
        ASSERT_TRUE(term.wait_for("Found:  " + number)) << term.dump();
        ASSERT_TRUE(term.wait_for("Dial? (Y/N)")) << term.dump();
        // Over the active pane only: what lies left of it and above it stays.
        int left = 0, top = 0;
        std::sscanf(tmux({"display-message", "-p", "#{pane_left} #{pane_top}"}).c_str(), "%d %d", &left, &top);
        const Screen up = term.screen();
        for (int r = 0; r < up.rows; r++)
            EXPECT_EQ(up.text(r, 0, r < top ? up.cols : left), before.text(r, 0, r < top ? up.cols : left)) << r;
        term.type("Y");
        ASSERT_TRUE(term.wait_for("distance suffix to the number?(Y/N)")) << term.dump();
        term.type("y");
        ASSERT_TRUE(term.wait_for("Pick up the phone when it starts ringing")) << term.dump();
        term.wait_until([&] { return modem_bytes(dir + "/modem.rec") == heard + sent; });
        EXPECT_EQ(modem_bytes(dir + "/modem.rec"), heard + sent);
        term.key("Space");
        ASSERT_TRUE(term.wait_until([&] { return term.screen() == before; }))
            << "the screen as it was\n"
            << termharness::diff(before, term.screen()) << term.dump();
        EXPECT_EQ(pane_state(), state);
        std::string now = slurp(dir + "/ringbox.log");
        ASSERT_EQ(now.rfind(log, 0), 0u) << now;
        EXPECT_TRUE(
            std::regex_match(now.substr(log.size()),
                             std::regex("Made call to:  " + std::regex_replace(number, std::regex("[()]"), "\\$&") +
                                        " on [A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} "
                                        "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\r\n")))
            << now;
    }
    void install(Terminal &term)
    {
        int code;
        std::vector<std::string> rows = pane_run(term, "./ringbox", &code);
        EXPECT_EQ(code, 0) << term.dump();
        std::vector<std::string> banner(kBanner.begin(), kBanner.end() - 1);
        EXPECT_EQ(rows, banner) << term.dump();
        EXPECT_NE(binding().find("--tmux-popup"), std::string::npos) << binding();
    }
};

const std::string kLongDistance = "ATZ\rAT&F\rATS7=10\rATDT0(555) 123-4567 ,,,,01\r";

// Installed, the copy returns at once with its banner and M-D bound; a
// second start finds it; the number in the pane is dialed; Esc leaves the
// pane's cells, pens and cursor as they were; quit removes our binding
// and nothing else.
TEST_F(RingboxTmux, InstallDialEscAndQuit)
{
    ASSERT_NO_FATAL_FAILURE(attach(t));
    const std::string keys = root_keys();
    ASSERT_NO_FATAL_FAILURE(install(t));
    int code;
    EXPECT_EQ(pane_run(t, "./ringbox", &code), kLoaded);
    EXPECT_EQ(code, 1);

    pane_run(t, "sh show.sh", &code);
    ASSERT_NO_FATAL_FAILURE(dial_here(t, "(555) 123-4567 ", kLongDistance));

    // Esc through the offer and the phone list.
    ASSERT_TRUE(t.settle()) << t.dump();
    const Screen before = t.screen();
    const std::string state = pane_state();
    t.key("Alt-Shift-D");
    ASSERT_TRUE(t.wait_for("Dial? (Y/N)")) << t.dump();
    t.key("Esc");
    ASSERT_TRUE(t.wait_for("escape to end.")) << t.dump();
    t.key("Esc");
    ASSERT_TRUE(t.wait_until([&] { return t.screen() == before; }))
        << termharness::diff(before, t.screen()) << t.dump();
    EXPECT_EQ(pane_state(), state);

    EXPECT_EQ(pane_run(t, "./ringbox quit", &code), std::vector<std::string>{"RINBOX has been released"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(root_keys(), keys) << "only our binding removed";
    // Released, the key is tmux's again, and the next start installs.
    ASSERT_NO_FATAL_FAILURE(install(t));
}

// A user's own M-D is the hotkey in use: refused, and the binding kept.
TEST_F(RingboxTmux, UsersBindingRefusedAndKept)
{
    ASSERT_NO_FATAL_FAILURE(attach(t));
    tmux({"bind-key", "-T", "root", "M-D", "display-message", "mine"});
    const std::string keys = root_keys();
    int code;
    EXPECT_EQ(pane_run(t, "./ringbox", &code), kHotkeyTaken);
    EXPECT_EQ(code, 1);
    // quit finds nothing of ours to release, and says so.
    EXPECT_EQ(pane_run(t, "./ringbox quit", &code), kNothingToRelease);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(root_keys(), keys);
    EXPECT_NE(binding().find("display-message mine"), std::string::npos) << binding();
}

// --session hosts the copy in a session of its own, inside the pane.
TEST_F(RingboxTmux, SessionAskedFor)
{
    ASSERT_NO_FATAL_FAILURE(attach(t));
    t.type("./ringbox --session\r");
    ASSERT_TRUE(t.wait_for("Hit Alt-Left Shift-D to activate ringbox")) << t.dump();
    // The session's shell is up: keys typed before it are flushed.
    ASSERT_TRUE(t.wait_until([&] {
        return tmux({"capture-pane", "-p"}).find("activate ringbox\n$") != std::string::npos;
    })) << t.dump();
    EXPECT_EQ(binding().find("--tmux-popup"), std::string::npos) << binding();
    int code;
    EXPECT_EQ(pane_run(t, "./ringbox", &code), kLoaded);
    EXPECT_EQ(pane_run(t, "./ringbox quit", &code), kReleased);
    t.type("exit\r");
}

// TMUX naming a server that has gone: ringbox hosts its session.
TEST_F(RingboxTmux, ServerGoneHostsTheSession)
{
    t.setenv("TMUX", dir + "/gone.sock,1,0");
    ASSERT_NO_FATAL_FAILURE(start({"ringbox"}));
    int code;
    EXPECT_EQ(run("ringbox", &code), kLoaded) << t.dump();
    EXPECT_EQ(code, 1);
    leave_all(1);
}

// The pop-up comes over whichever pane is active: in a second window, in
// a pane beside another (the client large enough for two 80-column
// panes), and over vim on the alternate screen.
TEST_F(RingboxTmux, AnyPaneOfTheServer)
{
    Terminal big(161, 51);
    session_terminal(big, dir, dir, dir);  // its run directory is the fixture's, made already
    ASSERT_NO_FATAL_FAILURE(attach(big));
    ASSERT_NO_FATAL_FAILURE(install(big));
    int code;

    tmux({"new-window", "-c", dir});
    ASSERT_TRUE(big.wait_until([&] { return tmux({"display-message", "-p", "#{window_index}"}) == "1\n"; }));
    pane_run(big, "sh show.sh", &code);
    ASSERT_NO_FATAL_FAILURE(dial_here(big, "(555) 123-4567 ", kLongDistance));

    tmux({"split-window", "-h", "-c", dir});
    ASSERT_TRUE(big.wait_until([&] {
        return tmux({"display-message", "-p", "#{pane_left}"}) == "81\n";
    })) << tmux({"list-panes"});
    pane_run(big, "printf '\\n\\n   \\033[7m555-123-9876\\033[0m here\\n'", &code);
    ASSERT_NO_FATAL_FAILURE(dial_here(big, "555-123-9876 ", "ATZ\rAT&F\rATS7=10\rATDT0555-123-9876 ,,,,01\r"));

    if (std::system("command -v vim >/dev/null") != 0) GTEST_SKIP() << "vim is not installed";
    spit(dir + "/notes.txt", "Call Archer at (212) 555-0199 today\n");
    big.type("vim -u NONE -N -i NONE -c 'syntax off' notes.txt\r");
    ASSERT_TRUE(big.wait_until([&] { return tmux({"display-message", "-p", "#{alternate_on}"}) == "1\n"; }));
    ASSERT_TRUE(big.wait_for("Call Archer at (212) 555-0199 today")) << big.dump();
    ASSERT_NO_FATAL_FAILURE(dial_here(big, "(212) 555-0199 ", "ATZ\rAT&F\rATS7=10\rATDT0(212) 555-0199 ,,,,01\r"));
    big.type(":q\r");
}

// The commonest tmux there is: an 80 x 24 terminal, tmux's status line
// under an 80 x 23 pane. The pop-up takes the client's whole area, the
// pane's cells where the pane is, and dials what the pane shows.
TEST_F(RingboxTmux, ClientOf80x24WithItsStatusLine)
{
    Terminal term(80, 24);
    session_terminal(term, dir, dir, dir);
    ASSERT_NO_FATAL_FAILURE(attach(term));
    ASSERT_EQ(tmux({"display-message", "-p", "#{pane_width}x#{pane_height}"}), "80x23\n");
    ASSERT_NO_FATAL_FAILURE(install(term));
    int code;
    pane_run(term, "sh show.sh", &code);
    ASSERT_NO_FATAL_FAILURE(dial_here(term, "(555) 123-4567 ", kLongDistance));
    // The status line on top: the pane's rows one lower, in the pop-up too.
    tmux({"set", "-g", "status-position", "top"});
    ASSERT_TRUE(term.wait_until([&] { return term.screen().row(0).rfind("[0]", 0) == 0; })) << term.dump();
    pane_run(term, "sh show.sh", &code);
    ASSERT_TRUE(term.settle()) << term.dump();
    const int row = term.screen().find_row("Call (555) 123-4567 today");
    ASSERT_EQ(row, 1) << term.dump();
    term.key("Alt-Shift-D");
    ASSERT_TRUE(term.wait_for("Dial? (Y/N)")) << term.dump();
    EXPECT_EQ(term.screen().find_row("Call (555) 123-4567 today"), row) << term.dump();
    EXPECT_EQ(term.screen().row(0), "") << "the status line's row blank\n" << term.dump();
    term.key("Esc");
    ASSERT_TRUE(term.wait_for("escape to end.")) << term.dump();
    term.key("Esc");
    ASSERT_TRUE(term.wait_until([&] { return !term.screen().contains("escape to end."); })) << term.dump();
    ASSERT_NO_FATAL_FAILURE(dial_here(term, "(555) 123-4567 ", kLongDistance));
}

// Where even the client is too small, the notice says so whole, wrapped
// to the width there is; a key ends it and the pane is as it was.
TEST_F(RingboxTmux, TooSmallSaidWholeInANarrowClient)
{
    Terminal term(49, 24);
    session_terminal(term, dir, dir, dir);
    ASSERT_NO_FATAL_FAILURE(attach(term));
    ASSERT_NO_FATAL_FAILURE(install(term));
    ASSERT_TRUE(term.settle()) << term.dump();
    const Screen before = term.screen();
    term.key("Alt-Shift-D");
    const std::string notice = "The pop-up needs a terminal of at least 80 x 24; this one is 49 x 24.";
    auto said = [&] {
        std::string all;
        for (const std::string &r : term.lines())
            if (!r.empty()) all += (all.empty() ? "" : " ") + r;
        return all.find(notice) != std::string::npos;
    };
    ASSERT_TRUE(term.wait_until(said)) << term.dump();
    term.key("Esc");
    ASSERT_TRUE(term.wait_until([&] { return term.screen() == before; }))
        << termharness::diff(before, term.screen()) << term.dump();
}

// A window larger than its client (window-size manual): the client shows
// the pane's top left 80 x 24, and the pop-up covers that and offers only
// the numbers in it.
TEST_F(RingboxTmux, PaneLargerThanTheClient)
{
    ASSERT_NO_FATAL_FAILURE(attach(t));
    tmux({"set", "-g", "window-size", "manual"});
    tmux({"resize-window", "-x", "120", "-y", "40"});
    ASSERT_TRUE(t.wait_until([&] {
        return tmux({"display-message", "-p", "#{pane_width}x#{pane_height}"}) == "120x40\n";
    })) << tmux({"list-panes"});
    ASSERT_NO_FATAL_FAILURE(install(t));
    int code;
    pane_run(t, "printf '\\n%90s555-0177\\n\\ncall 555-0166\\n' ''", &code);
    ASSERT_TRUE(t.wait_for("call 555-0166")) << t.dump();
    ASSERT_TRUE(t.settle()) << t.dump();
    const Screen before = t.screen();
    t.key("Alt-Shift-D");
    ASSERT_TRUE(t.wait_for("Dial? (Y/N)")) << t.dump();
    EXPECT_TRUE(t.screen().contains("Found:  555-0166")) << "the number the client shows\n" << t.dump();
    t.type("n");
    ASSERT_TRUE(t.wait_for("escape to end.")) << "no number the client does not show\n" << t.dump();
    t.key("Esc");
    ASSERT_TRUE(t.wait_until([&] { return t.screen() == before; }))
        << termharness::diff(before, t.screen()) << t.dump();
}

// Another ringbox (another build's, the package's) finds the binding as
// its own: loaded, and its quit releases it.
TEST_F(RingboxTmux, AnotherRingboxFindsAndReleasesTheBinding)
{
    ASSERT_NO_FATAL_FAILURE(attach(t));
    const std::string keys = root_keys();
    ASSERT_NO_FATAL_FAILURE(install(t));
    ASSERT_EQ(std::system(("mkdir '" + dir + "/other' && cp '" + dir + "/ringbox' '" + dir + "/other/'").c_str()), 0);
    int code;
    EXPECT_EQ(pane_run(t, "other/ringbox", &code), kLoaded);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(pane_run(t, "other/ringbox quit", &code), std::vector<std::string>{"RINBOX has been released"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(root_keys(), keys);
}

// The hotkey's letter from tmux's option @ringbox-key: bound as M-K, the
// banner names it, it pops up; M-D is left alone; a user's own M-K is
// the hotkey in use.
TEST_F(RingboxTmux, HotkeyChosenInATmuxOption)
{
    ASSERT_NO_FATAL_FAILURE(attach(t));
    tmux({"set", "-g", "@ringbox-key", "k"});
    int code;
    std::vector<std::string> rows = pane_run(t, "./ringbox", &code);
    EXPECT_EQ(code, 0);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), "Hit Alt-Left Shift-K to activate ringbox") << t.dump();
    EXPECT_NE(tmux({"list-keys", "-T", "root", "M-K"}).find("--tmux-popup"), std::string::npos) << root_keys();
    EXPECT_EQ(binding().find("--tmux-popup"), std::string::npos) << "M-D left alone: " << binding();
    pane_run(t, "sh show.sh", &code);
    ASSERT_TRUE(t.settle()) << t.dump();
    const Screen before = t.screen();
    t.key("Alt-Shift-K");
    ASSERT_TRUE(t.wait_for("Found:  (555) 123-4567")) << t.dump();
    t.key("Esc");
    ASSERT_TRUE(t.wait_for("escape to end.")) << t.dump();
    t.key("Esc");
    ASSERT_TRUE(t.wait_until([&] { return t.screen() == before; })) << t.dump();
    EXPECT_EQ(pane_run(t, "./ringbox quit", &code), std::vector<std::string>{"RINBOX has been released"});

    tmux({"bind-key", "-T", "root", "M-K", "display-message", "mine"});
    EXPECT_EQ(pane_run(t, "./ringbox", &code), kHotkeyTaken);
    EXPECT_EQ(code, 1);
    tmux({"set", "-g", "@ringbox-key", "5"});
    EXPECT_EQ(pane_run(t, "./ringbox", &code), std::vector<std::string>{"ringbox: @ringbox-key 5 is no letter A-Z"});
    EXPECT_EQ(code, 2);
}

// The plugin's one line in a tmux.conf binds the dialer when the server
// starts, silently; the configuration read again changes nothing and
// shows nothing.
TEST_F(RingboxTmux, PluginLineInTheConfiguration)
{
#ifdef RINGBOX_PLUGIN
    ASSERT_EQ(std::system(("cp '" RINGBOX_PLUGIN "' '" + dir + "/'").c_str()), 0);
    spit(dir + "/tmux.conf", "run-shell '" + dir + "/ringbox.tmux'\n");
    ASSERT_NO_FATAL_FAILURE(attach(t, dir + "/tmux.conf"));
    ASSERT_TRUE(t.wait_until([&] { return binding().find("--tmux-popup") != std::string::npos; })) << root_keys();
    const std::string keys = root_keys();
    tmux({"source-file", dir + "/tmux.conf"});
    t.settle(300);
    EXPECT_EQ(root_keys(), keys);
    EXPECT_EQ(tmux({"display-message", "-p", "#{pane_in_mode}"}), "0\n") << t.dump();
    int code;
    pane_run(t, "sh show.sh", &code);
    ASSERT_NO_FATAL_FAILURE(dial_here(t, "(555) 123-4567 ", kLongDistance));
#else
    GTEST_SKIP() << "the plugin is not built";
#endif
}

// A path tmux cannot be given is refused before the banner, on the
// standard error; the banner written to a file has no clear-screen bytes.
TEST_F(RingboxTmux, PathRefusedBeforeTheBannerAndNoScreenBytesToAFile)
{
    ASSERT_NO_FATAL_FAILURE(attach(t));
    const std::string odd = dir + "/it's";
    ASSERT_EQ(std::system(("mkdir \"" + odd + "\" && cp '" + dir + "/ringbox' \"" + odd + "/\"").c_str()), 0);
    int code;
    std::vector<std::string> rows = pane_run(t, "\"./it's/ringbox\" >/dev/null", &code);
    EXPECT_EQ(code, 1);
    ASSERT_EQ(rows.size(), 3u) << t.dump();
    EXPECT_EQ(rows[0].rfind("ringbox: cannot bind its hotkey in tmux", 0), 0u) << rows[0];
    EXPECT_EQ(rows[1], "Bad DoInit");
    EXPECT_EQ(rows[2], "");
    EXPECT_EQ(binding().find("--tmux-popup"), std::string::npos) << binding();

    pane_run(t, "./ringbox >banner.txt", &code);
    EXPECT_EQ(code, 0);
    std::string banner;
    for (size_t i = 0; i + 1 < kBanner.size(); i++) banner += kBanner[i] + "\n";
    EXPECT_EQ(slurp(dir + "/banner.txt"), banner);
}

}  // namespace
