// The README's first command as a new user meets it: `./setup run` in a
// fresh copy of the source tree (nothing built yet), in an 80 x 24
// terminal. It builds quietly, starts the simulated modem and ringbox; a
// number printed in the session is dialed from the pop-up, the tree's
// manual pages and modemsim are found there, telbook starts there, and
// `ringbox quit` and `exit` end it all with status 0.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "e2e_files.h"
#include "termharness.h"
#include "test_tmp.h"

using termharness::Terminal;

namespace {

#ifdef SOURCE_DIR
const char *const source_dir = SOURCE_DIR;
#else
const char *const source_dir = nullptr;
#endif

bool row_is(const Terminal &t, const std::string &text)
{
    for (const std::string &line : t.lines())
        if (line == text) return true;
    return false;
}

// The shell's own prompt: the script in between drops PS1, so it is the
// shell's default, "#" for root.
bool prompt_shown(const Terminal &t) { return row_is(t, "$") || row_is(t, "#"); }

// The first call: a number printed in the session, Alt-Shift-D, Y, no
// suffix, the dial string at the simulated modem, Space, the call logged.
void first_call(Terminal &t, const std::string &src, const std::string &number)
{
    t.type("echo 'call " + number + "'\r");
    ASSERT_TRUE(t.wait_until([&] { return row_is(t, "call " + number); })) << t.dump();
    t.settle();
    t.key("Alt-Shift-D");
    ASSERT_TRUE(t.wait_for("Found:")) << t.dump();
    EXPECT_TRUE(t.screen().contains(number)) << t.dump();
    t.type("y");
    ASSERT_TRUE(t.wait_for("distance suffix to the number?(Y/N)")) << t.dump();
    t.type("n");
    ASSERT_TRUE(t.wait_for("Pick up the phone when it starts ringing")) << t.dump();
    const std::string rec = src + "/build/modem.rec";
    EXPECT_TRUE(t.wait_until([&] { return modem_bytes(rec).find("ATDT0" + number) != std::string::npos; }))
        << modem_bytes(rec) << "\n"
        << t.dump();
    t.key("Space");
    ASSERT_TRUE(t.wait_until([&] { return !t.screen().contains("Pick up the phone"); })) << t.dump();
    // In tmux, keys reach the pane once tmux has closed the pop-up, when
    // the call is logged.
    const std::string log = src + "/build/bin/ringbox.log";
    EXPECT_TRUE(t.wait_until([&] { return slurp(log).find("Made call to:  " + number + " on ") != std::string::npos; }))
        << slurp(log);
}

}  // namespace

TEST(FirstRun, SetupRunBuildsStartsAndDials)
{
    if (!source_dir) GTEST_SKIP() << "no source tree given";
    std::string tmpl = test_tmp("firstrunXXXXXX");
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const std::string dir = tmpl, src = dir + "/ringbox", home = dir + "/home";
    // The tree as a clone has it: no build, no repository needed.
    std::string copy = "mkdir '" + src + "' '" + home + "' && tar -C '" + source_dir +
        "' --exclude=./build --exclude=./.git -cf - . | tar -C '" + src + "' -xf -";
    ASSERT_EQ(std::system(copy.c_str()), 0) << copy;

    {
        Terminal t(80, 24);
        t.setenv("HOME", home);
        t.setenv("XDG_RUNTIME_DIR", home);
        t.setenv("SHELL", "/bin/sh");
        t.unsetenv("ENV");
        t.chdir(home);
        ASSERT_TRUE(t.start({src + "/setup", "run"})) << t.error();

        // The build takes its time; what it prints does not reach the screen.
        ASSERT_TRUE(t.wait_for("Press Enter to start ringbox", 600000)) << t.dump();
        EXPECT_TRUE(t.screen().contains("No modem at build/bin/COM1")) << t.dump();
        EXPECT_FALSE(t.screen().contains("Built target")) << t.dump();
        EXPECT_FALSE(t.screen().contains("Scanning dependencies")) << t.dump();
        t.type("\r");
        ASSERT_TRUE(t.wait_for("Hit Alt-Left Shift-D to activate ringbox")) << t.dump();
        ASSERT_TRUE(t.wait_until([&] { return prompt_shown(t); })) << t.dump();

        // A number on the screen, dialed from the pop-up.
        first_call(t, src, "(212) 555-0199");
        if (HasFatalFailure()) return;

        // The tree's manual pages and the simulated modem, as the README and
        // --help name them, and the system's pages still.
        const std::string found = home + "/found";
        t.type("clear; { man -w ringbox telbook modemsim ls; command -v modemsim; } >'" + found + "'; echo listed\r");
        ASSERT_TRUE(t.wait_until([&] { return row_is(t, "listed"); }, 5000, "the list's end")) << t.dump();
        const std::string list = slurp(found);
        for (const char *page : {"ringbox", "telbook", "modemsim"}) {  // through the tree's link, or not
            std::string at = "/" + std::string(page) + ".1\n";
            EXPECT_TRUE(list.find(src + "/man" + at) != std::string::npos ||
                        list.find(src + "/build/man-tree/man1" + at) != std::string::npos)
                << page << "\n"
                << list;
        }
        EXPECT_NE(list.find("/usr/share/man/man1/ls.1"), std::string::npos) << list;
        EXPECT_NE(list.find("\n" + src + "/build/tools/modemsim\n"), std::string::npos) << list;

        // telbook from the session, and back.
        t.type("telbook\r");
        ASSERT_TRUE(t.wait_for("Ringbox Data Entry Main Menu")) << t.dump();
        t.settle();
        t.key("Esc");
        ASSERT_TRUE(t.wait_until([&] { return !t.screen().contains("Ringbox Data Entry Main Menu"); })) << t.dump();

        t.type("ringbox quit\r");
        ASSERT_TRUE(t.wait_for("RINBOX has been released")) << t.dump();
        t.type("exit\r");
        termharness::Exit e = t.wait_exit(10000);
        EXPECT_TRUE(e.exited() && e.code == 0) << e.str() << "\n" << t.dump();
    }

    // The same inside tmux, in an 80 x 24 terminal whose status line
    // leaves the pane 80 x 23: ringbox stays in the tmux server as its
    // binding, and the simulated modem with it until ringbox is released.
    if (std::system("command -v tmux >/dev/null") == 0) {
        const std::string sock = dir + "/tmux.sock", link = src + "/build/bin/COM1";
        Terminal t(80, 24);
        t.setenv("HOME", home);
        t.setenv("XDG_RUNTIME_DIR", home);
        t.setenv("SHELL", "/bin/sh");
        t.unsetenv("ENV");
        t.unsetenv("TMUX");
        t.chdir(home);
        ASSERT_TRUE(t.start({"tmux", "-S", sock, "-f", "/dev/null", "new-session", "/bin/sh"})) << t.error();
        ASSERT_TRUE(t.wait_until([&] { return prompt_shown(t); })) << t.dump();
        t.type(src + "/setup run\r");
        ASSERT_TRUE(t.wait_for("Press Enter to start ringbox", 120000)) << t.dump();
        t.type("\r");
        ASSERT_TRUE(t.wait_for("ringbox stays in this tmux server")) << t.dump();
        ASSERT_TRUE(t.wait_until([&] { return prompt_shown(t); })) << t.dump();
        t.settle();
        first_call(t, src, "(212) 555-0188");
        if (HasFatalFailure()) return;
        t.settle(300);
        t.type(src + "/build/bin/ringbox quit\r");
        ASSERT_TRUE(t.wait_for("RINBOX has been released")) << t.dump();
        EXPECT_TRUE(t.wait_until([&] { return access(link.c_str(), F_OK) != 0; })) << "the modem ends with it";
        std::system(("tmux -S '" + sock + "' kill-server").c_str());
    }

    std::string rm = "rm -rf '" + dir + "'";
    EXPECT_EQ(std::system(rm.c_str()), 0);
}
