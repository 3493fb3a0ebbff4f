// cmake --install into a prefix of its own: the programs side by side in
// PREFIX/lib/ringbox/ with links in PREFIX/bin/ and their manual pages, the
// simulated modem under a name of the project's own; the
// installed ringbox and telbook, started through their links from another
// directory, keep their files in PREFIX/lib/ringbox/.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_files.h"
#include "e2e_run.h"
#include "e2e_session.h"
#include "modemrun.h"
#include "test_regex.h"
#include "termharness.h"
#include "test_tmp.h"

using termharness::Terminal;

namespace {

#if defined(CMAKE_PATH) && defined(BUILD_DIR) && defined(ARGREC_PATH)
// The three paths are set together or not at all, so the check of cmake_prog in SetUp answers for
// the other two as well.
const char *const cmake_prog = CMAKE_PATH;
const char *const build_dir = BUILD_DIR;
const char *const argrec_prog = ARGREC_PATH;
#else
const char *const cmake_prog = nullptr;
const char *const build_dir = nullptr;
const char *const argrec_prog = nullptr;
#endif

#ifdef WITH_TELBOOK
const bool with_telbook = true;
#else
const bool with_telbook = false;
#endif

// GoogleTest builds a new fixture for each test, so each one runs its own installation into a
// fresh temporary directory and nothing a program writes there carries over to the next.
class Installed : public ::testing::Test {
  protected:
    std::string dir, prefix, lib, elsewhere;
    std::vector<std::string> programs = {"ringbox", "ringbox-modemsim"};  // as installed
    // Stays -1 until a test starts the modem. TearDown must test for that, as kill(-1, ...) would
    // signal every process the user may signal.
    pid_t modem = -1;

    void SetUp() override
    {
        if (!cmake_prog) GTEST_SKIP() << "ringbox or modemsim is not built";
        if (with_telbook) programs.push_back("telbook");
        // mkdtemp fills in the X's in place. `dir` is set only once that has succeeded, so an
        // empty `dir` tells TearDown that there is nothing to remove.
        std::string tmpl = test_tmp("rbinstallXXXXXX");
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        prefix = dir + "/prefix";
        lib = prefix + "/lib/ringbox";
        elsewhere = dir + "/elsewhere";
        ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
        int status = run_program({cmake_prog, "--install", build_dir, "--prefix", prefix}, dir + "/install.out",
                                 dir + "/install.err");
        // run_program returns a raw wait status, so a death by signal has to be ruled out before
        // the exit code means anything; 127 is its code for a program that could not be executed.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << slurp(dir + "/install.out") << slurp(dir + "/install.err");
    }

    // Runs after a skipped or failed SetUp too, hence both checks. The modem is stopped and reaped
    // first, because its link and record lie in the directory being removed.
    void TearDown() override
    {
        if (modem > 0) {
            kill(modem, SIGTERM);
            waitpid(modem, nullptr, 0);
        }
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    // A terminal that starts a program from `elsewhere`, like a user would.
    void prepare(Terminal &t) { ASSERT_TRUE(session_terminal(t, dir, prefix + "/bin", elsewhere)); }
};

}  // namespace

TEST_F(Installed, ProgramsSideBySideLinksAndManualPages)
{
    for (const std::string &p : programs) {
        SCOPED_TRACE(p);
        struct stat st;
        // lstat does not follow links, so a symbolic link in lib/ringbox/ would fail the regular
        // file check.
        ASSERT_EQ(lstat((lib + "/" + p).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR));
        char target[256] = {};
        // readlink writes no terminating null; the zeroed buffer and the byte held back supply it.
        ASSERT_GT(readlink((prefix + "/bin/" + p).c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(std::string(target), "../lib/ringbox/" + p) << "relative, so that the prefix can move";
        std::string page = prefix + "/share/man/man1/" + p + ".1";
        ASSERT_TRUE(exists(page));
        // Without man only the rendering checks are skipped; the page's presence has already been
        // checked.
        if (access("/usr/bin/man", X_OK) != 0) continue;
        int status = run_program({"man", "--warnings", "-l", page}, dir + "/man.out", dir + "/man.err",
                                 {"MANPAGER=cat", "MANWIDTH=80"});
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(dir + "/man.err");
        std::string shown = slurp(dir + "/man.out");
        EXPECT_NE(shown.find("NAME"), std::string::npos) << shown;
        // For ringbox this matches an indented "ringbox - ..." line but not "ringbox-modemsim -
        // ...", since a space must follow the name.
        EXPECT_TRUE(std::regex_search(shown, std::regex("\\n +" + p + " +- "))) << "NAME names " << p << "\n" << shown;
        EXPECT_EQ(slurp(dir + "/man.err"), "") << "no roff warnings";
    }
    EXPECT_FALSE(exists(prefix + "/bin/modemsim")) << "a name of everyone's PATH";
    EXPECT_FALSE(exists(prefix + "/share/man/man1/modemsim.1"));
}

TEST_F(Installed, RingboxDialsWithTheFilesBesideItself)
{
    // The phone book, the settings and the modem in lib/ringbox/; the
    // installed simulated modem as the bridge.
    std::string name = "Aunt Mary";
    // "Aunt Mary" has 9 characters, so 31 spaces fill the name to 40 and the number starts at
    // offset 43. The record ends in LF CR, not CR LF.
    spit(lib + "/ringbox.dat", name + std::string(40 - name.size(), ' ') + "   555-1234n\x0A\x0D");
    // The doubled backslash puts a backslash and an r into the file, not a carriage return; the
    // real line ends are CR LF.
    spit(lib + "/ringbox.par", "COM1N812400\r\nATZ\\rAT&F\r\nATS7=10\r\nATDT\r\nATDT0\r\n,,,,01\r\n");
    std::string said;
    // Kept in the fixture's `modem`, so that TearDown stops it even when a later assertion ends
    // the test.
    modem = modemrun::start({prefix + "/bin/ringbox-modemsim", "--link", lib + "/COM1", "--record", dir + "/modem.rec",
                             "--dial", argrec_prog, dir + "/calls", "{}"},
                            &said, "/dev/null");
    ASSERT_EQ(said.rfind("tty ", 0), 0u) << said;
    Terminal t(80, 25);
    ASSERT_NO_FATAL_FAILURE(prepare(t));
    ASSERT_TRUE(t.start({prefix + "/bin/ringbox"})) << t.error();  // through its link
    // The prompt "$ " fills columns 0 and 1, so a cursor in column 2 means the shell is waiting
    // for input.
    ASSERT_TRUE(t.wait_until([&] { return t.screen().cursor.col == 2 && t.screen().find_row("$") >= 0; })) << t.dump();
    // Wipes what is on the screen before the pop-up opens. The shell's printf turns \033 into the
    // escape character.
    t.type("printf '\\033[H\\033[2J'\r");
    ASSERT_TRUE(t.settle()) << t.dump();
    t.key("Alt-Shift-D");
    ASSERT_TRUE(t.wait_for("Aunt Mary")) << "the phone book of lib/ringbox\n" << t.dump();
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("Are you sure?")) << t.dump();
    t.type("y");
    ASSERT_TRUE(t.wait_for("Pick up the phone when it starts ringing")) << t.dump();
    t.key("Space");
    EXPECT_TRUE(t.wait_until([&] { return slurp(dir + "/calls") == "5551234\n"; })) << slurp(dir + "/calls");
    // rfind with position 0 matches only at the start, so this call must be the log's first entry.
    EXPECT_TRUE(t.wait_until([&] { return slurp(lib + "/ringbox.log").rfind("Made call to:  555-1234 on ", 0) == 0; }))
        << slurp(lib + "/ringbox.log");
    // Neither the link's directory nor the working directory may receive the log.
    EXPECT_FALSE(exists(prefix + "/bin/ringbox.log"));
    EXPECT_FALSE(exists(elsewhere + "/ringbox.log"));
    t.type("exit\r");
    EXPECT_EQ(t.wait_exit().str(), "exit 0") << t.dump();
}

TEST_F(Installed, TelbookWritesTheSettingsBesideItself)
{
    if (!with_telbook) GTEST_SKIP() << "telbook is not built";
    Terminal t(80, 25);
    ASSERT_NO_FATAL_FAILURE(prepare(t));
    ASSERT_TRUE(t.start({prefix + "/bin/telbook"})) << t.error();
    ASSERT_TRUE(t.wait_for("Exit this Program")) << t.dump();
    t.type("c");
    ASSERT_TRUE(t.wait_for("Parameters Entry")) << t.dump();
    t.key("Esc");  // the form closes, the settings are written
    EXPECT_TRUE(t.wait_until([&] { return slurp(lib + "/ringbox.par").rfind("COM1N812400\r\n", 0) == 0; }))
        << slurp(lib + "/ringbox.par") << t.dump();
    EXPECT_FALSE(exists(prefix + "/bin/ringbox.par"));
    EXPECT_FALSE(exists(elsewhere + "/ringbox.par"));
    // Esc also begins longer key sequences, so the screen is left to settle before each one.
    t.settle();
    t.key("Esc");
    t.settle();
    t.key("Esc");
    EXPECT_EQ(t.wait_exit().str(), "exit 0") << t.dump();
}

// The installed tmux plugin, as its one line in a tmux.conf runs it: the
// installed ringbox bound in the server as it starts.
TEST_F(Installed, TmuxPluginBindsTheInstalledRingbox)
{
    if (std::system("command -v tmux >/dev/null") != 0) GTEST_SKIP() << "tmux is not installed";
    const std::string plugin = prefix + "/share/tmux-plugins/ringbox/ringbox.tmux", sock = dir + "/tmux.sock";
    ASSERT_EQ(access(plugin.c_str(), X_OK), 0) << plugin;
    spit(dir + "/tmux.conf", "run-shell '" + plugin + "'\n");
    const std::string tmux = "env -u TMUX -u TMUX_PANE tmux -S '" + sock + "' ";
    // tmux reads the -f file only when its server starts, which this first command on the private
    // socket brings about; -d lets it run without a terminal.
    ASSERT_EQ(std::system((tmux + "-f '" + dir + "/tmux.conf' new-session -d /bin/sh").c_str()), 0);
    std::string keys;
    // The binding may appear after new-session has returned, so it is polled for: 100 tries of 50
    // ms, about 5 seconds.
    for (int i = 0; i < 100 && keys.find("--tmux-popup") == std::string::npos; i++) {
        usleep(50000);
        std::system((tmux + "list-keys -T root M-D >'" + dir + "/keys' 2>&1").c_str());
        keys = slurp(dir + "/keys");
    }
    EXPECT_NE(keys.find("'" + lib + "/ringbox' --tmux-popup"), std::string::npos) << keys;
    // The detached server would outlive the test, so it is ended before TearDown removes its
    // socket's directory.
    std::system((tmux + "kill-server 2>/dev/null").c_str());
}
