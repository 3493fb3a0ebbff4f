// The fixture of ringbox's end-to-end tests: a directory of its own
// holding copies of the programs (they find their files beside themselves),
// the settings, COM1 linked to a simulated modem, and a terminal.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include "test_regex.h"
#include <sstream>
#include <string>

#include "e2e_files.h"
#include "e2e_session.h"
#include "modemrun.h"
#include "termharness.h"

using termharness::Screen;
using termharness::Terminal;

namespace {

#if defined(RINGBOX_PATH) && defined(OTHERTSR_PATH) && defined(MODEMSIM_PATH) && defined(ARGREC_PATH)
const char *const ringbox_prog = RINGBOX_PATH;
const char *const othertsr_prog = OTHERTSR_PATH;
const char *const modemsim_prog = MODEMSIM_PATH;
const char *const argrec_prog = ARGREC_PATH;
#else
const char *const ringbox_prog = nullptr;
const char *const othertsr_prog = nullptr;
const char *const modemsim_prog = nullptr;
const char *const argrec_prog = nullptr;
#endif
#ifdef TELBOOK_PATH
const char *const telbook_prog = TELBOOK_PATH;
#else
const char *const telbook_prog = nullptr;
#endif
#ifdef NUMBERS_PATH
const char *const numbers_prog = NUMBERS_PATH;  // the helper that reads today's numbers
#else
const char *const numbers_prog = nullptr;
#endif

class Ringbox : public ::testing::Test {
  protected:
    Terminal t{80, 25};
    std::string dir;
    pid_t modem = -1;
    int marks = 0;

    void SetUp() override
    {
        if (!ringbox_prog) GTEST_SKIP() << "ringbox, othertsr or modemsim is not built yet";
        dir = make_dir("/tmp/rbe2e");
        ASSERT_FALSE(dir.empty());
        for (const char *p : {ringbox_prog, othertsr_prog, telbook_prog, numbers_prog}) {
            if (!p) continue;
            std::string name = std::string(p).substr(std::string(p).rfind('/') + 1);
            std::string cmd = "cp '" + std::string(p) + "' '" + dir + "/" + name + "'";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        }
        // COM1 at 2400 baud, 8N1, and the editor's default strings.
        spit(dir + "/ringbox.par", "COM1N812400\r\nATZ\\rAT&F\r\nATS7=10\r\nATDT\r\nATDT0\r\n,,,,01\r\n");
        spit(dir + "/ringbox.dat", "");  // an empty phone book
        // A number on the screen, in colour, with text around it.
        spit(dir + "/show.sh", "printf 'Call \\033[1;33;44m(555) 123-4567 \\033[0m\\033[32mtoday\\033[0m\\n'\n");
        start_modem();

        ASSERT_TRUE(session_terminal(t, dir, dir, dir));
    }

    void TearDown() override
    {
        if (modem > 0) {
            kill(modem, SIGTERM);
            waitpid(modem, nullptr, 0);
        }
        if (!remove_dir(dir)) ADD_FAILURE() << "left " << dir;
    }

    // The simulated modem on COM1, with `extra` arguments (--dial ...).
    void start_modem(const std::vector<std::string> &extra = {})
    {
        if (modem > 0) {
            kill(modem, SIGTERM);
            waitpid(modem, nullptr, 0);
        }
        std::vector<std::string> args = {modemsim_prog, "--link", dir + "/COM1", "--record", dir + "/modem.rec"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::string said;
        modem = modemrun::start(args, &said, "/dev/null");
        ASSERT_EQ(said.rfind("tty ", 0), 0u) << "the simulated modem did not come up: " << said;
    }

    // The session's shell waits at its prompt, the cursor after it.
    bool prompt_shown()
    {
        Screen s = t.screen();
        return s.cursor.col == 2 && s.text(s.cursor.row, 0, 2) == "$ ";
    }

    // Starts a program in the terminal and waits for the session's prompt.
    void start(std::vector<std::string> argv)
    {
        argv[0] = dir + "/" + argv[0];
        ASSERT_TRUE(t.start(argv)) << t.error();
        ASSERT_TRUE(t.wait_until([&] { return t.screen().find_row("$") >= 0 && prompt_shown(); })) << t.dump();
        ASSERT_TRUE(t.settle()) << t.dump();
    }

    // Runs a command line in the session on a cleared screen; the rows it
    // printed and its exit code (-1 when it did not finish).
    std::vector<std::string> run(const std::string &cmd, int *code)
    {
        std::string mark = "@" + std::to_string(++marks) + "=";
        t.type("printf '\\033[H\\033[2J'; " + cmd + "; echo " + mark + "$?\r");
        std::regex done(mark + "([0-9]+)");
        std::smatch m;
        std::string all;
        bool ok = t.wait_until([&] {
            all = t.screen().joined();
            return std::regex_search(all, m, done);
        });
        *code = ok ? std::stoi(m[1]) : -1;
        EXPECT_TRUE(ok) << cmd << "\n" << t.dump();
        std::vector<std::string> rows;
        for (const std::string &r : t.lines()) {
            if (r.rfind(mark, 0) == 0) break;
            rows.push_back(r);
        }
        return rows;
    }

    // Starts a resident program inside the session and waits until its own
    // session's shell answers.
    void install_inside(const std::string &cmd)
    {
        t.type(cmd + "\r");
        t.settle(300);
        int code;
        run("true", &code);
        EXPECT_EQ(code, 0) << cmd;
    }

    // The hotkey over a screen with one long-distance number: the number
    // taken, the suffix not.
    void take_the_number_without_suffix()
    {
        t.key("Alt-Shift-D");
        ASSERT_TRUE(t.wait_for("Dial? (Y/N)")) << t.dump();
        t.type("Y");
        ASSERT_TRUE(t.wait_for("distance suffix to the number?(Y/N)")) << t.dump();
        t.type("n");
    }

    // From the suffix question of a long-distance call on: the suffix
    // taken, the modem receives sent, and Space at the pick-up message gives
    // the screen back as it was before the pop-up.
    void dial_with_suffix(const std::string &sent, const Screen &before)
    {
        ASSERT_TRUE(t.wait_for("distance suffix to the number?(Y/N)")) << t.dump();
        t.type("y");
        ASSERT_TRUE(t.wait_for("Pick up the phone when it starts ringing")) << t.dump();
        t.wait_until([&] { return modem_bytes(dir + "/modem.rec") == sent; });
        EXPECT_EQ(modem_bytes(dir + "/modem.rec"), sent);
        t.key("Space");
        ASSERT_TRUE(t.wait_until([&] { return t.screen() == before; }))
            << "the screen as it was\n"
            << termharness::diff(before, t.screen()) << t.dump();
    }

    // Leaves every session, innermost first; the outermost ends with 0.
    void leave_all(int depth)
    {
        for (int i = 0; i < depth; i++) {
            EXPECT_TRUE(t.wait_until([&] { return prompt_shown(); })) << t.dump();
            t.type("exit\r");
            if (i + 1 < depth) t.settle(300);
        }
        termharness::Exit e = t.wait_exit();
        EXPECT_TRUE(e.exited() && e.code == 0) << e.str() << "\n" << t.dump();
    }
};

const std::vector<std::string> kBanner = {"RINGBOX:  Resident dialing program",
                                          "Published by the ringbox project",
                                          "Created with the ringbox TSR kit for Linux",
                                          "TSR kit by the ringbox project",
                                          "Designed by the ringbox developers",
                                          "Type \"ringbox quit\" to release TSR",
                                          "",
                                          "",
                                          "Hit Alt-Left Shift-D to activate ringbox",
                                          "$"};
const std::vector<std::string> kLoaded = {"The RINGBOX TSR has already been loaded",
                                          "  Use ALT-LeftShift-D to PopUp the ringbox resident program"};
inline std::vector<std::string> kLoadedOn(const std::string &letter)
{
    return {"The RINGBOX TSR has already been loaded",
            "  Use ALT-LeftShift-" + letter + " to PopUp the ringbox resident program"};
}
const std::vector<std::string> kVersion = {"ringbox " RINGBOX_VERSION};
const std::vector<std::string> kReleased = {"RINBOX has been released", "  The session goes on until its shell exits"};
const std::vector<std::string> kRestarting = {"The RINGBOX TSR has already been loaded",
                                              "  But it is currently waiting to be released from memory",
                                              "  Restarting the RINGBOX Program Now"};
const std::vector<std::string> kNothingToRelease = {
    "ringbox: no RINGBOX TSR is resident here; there is nothing to release"};
const std::vector<std::string> kHotkeyTaken = {"The RINGBOX TSR cannot be loaded because",
                                               "  another TSR currently resident on this system is using",
                                               "  the same hotkey!"};

}  // namespace
