// A system install: `cmake --install` with DESTDIR into a staging root,
// prefix /usr, the tree not writable by the user who runs the programs (an
// ordinary user: nobody when the tests run as root). The programs keep
// their files in the user's own data directory, made 0700 at the first
// start, the default settings written by the first that needs them;
// nothing is written under the prefix;
// a data directory that is not the user's own is refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "e2e_files.h"
#include "e2e_run.h"
#include "file_user.h"
#include "modemrun.h"
#include "termharness.h"
#include "test_tmp.h"

using termharness::Terminal;

namespace {

#if defined(CMAKE_PATH) && defined(BUILD_DIR)
const char *const cmake_prog = CMAKE_PATH;
const char *const build_dir = BUILD_DIR;
#else
const char *const cmake_prog = nullptr;
const char *const build_dir = nullptr;
#endif

#ifdef WITH_TELBOOK
const bool with_telbook = true;
#else
const bool with_telbook = false;
#endif

namespace fs = std::filesystem;

// Every path under root with its size and modification time.
std::map<std::string, std::string> tree(const std::string &root)
{
    std::map<std::string, std::string> out;
    for (const auto &e : fs::recursive_directory_iterator(root)) {
        struct stat st;
        if (lstat(e.path().c_str(), &st) != 0) continue;
        out[e.path().string()] = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
            std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    }
    return out;
}

class SystemInstall : public ::testing::Test {
  protected:
    std::string dir, stage, usr, home, data, run_dir, elsewhere;
    std::map<std::string, std::string> before;
    pid_t modem = -1;

    void SetUp() override
    {
        if (!cmake_prog) GTEST_SKIP() << "ringbox or modemsim is not built";
        std::string tmpl = test_tmp("rbsysXXXXXX");
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
        stage = dir + "/stage";
        usr = stage + "/usr";
        int status = run_program({cmake_prog, "--install", build_dir, "--prefix", "/usr"}, dir + "/install.out", "",
                                 {"DESTDIR=" + stage});
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(dir + "/install.out");
        // Installed by root, or made read-only for a user who runs the tests.
        if (geteuid() != 0) {
            ASSERT_EQ(std::system(("chmod -R a-w '" + stage + "'").c_str()), 0);
        }
        before = tree(stage);
        home = dir + "/home";
        data = home + "/.local/share/ringbox";
        run_dir = dir + "/run";
        elsewhere = dir + "/elsewhere";
        for (const std::string &d : {home, run_dir, elsewhere}) {
            ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
            ASSERT_EQ(chown(d.c_str(), filetest::user(), filetest::user_group()), 0);
        }
    }

    void TearDown() override
    {
        if (modem > 0) {
            kill(modem, SIGTERM);
            waitpid(modem, nullptr, 0);
        }
        if (dir.empty()) return;
        if (std::system(("chmod -R u+w '" + dir + "'").c_str()) != 0) ADD_FAILURE() << "chmod";
        fs::remove_all(dir);
    }

    // argv run as the ordinary user (setpriv drops root only in the child).
    std::vector<std::string> as_user(std::vector<std::string> argv)
    {
        if (geteuid() != 0) return argv;
        std::vector<std::string> out = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        out.insert(out.end(), argv.begin(), argv.end());
        return out;
    }

    void prepare(Terminal &t)
    {
        t.setenv("HOME", home);
        t.setenv("SHELL", "/bin/sh");
        t.setenv("PS1", "$ ");
        t.setenv("PATH", usr + "/bin:/usr/bin:/bin");
        t.setenv("XDG_RUNTIME_DIR", run_dir);
        t.unsetenv("XDG_DATA_HOME");
        t.unsetenv("ENV");
        t.chdir(elsewhere);
    }
};

}  // namespace

// telbook makes the first entry, the installed ringbox dials it from its
// pop-up through the simulated modem linked in the data directory and
// logs the call there; the prefix and the current directory stay as they
// were.
TEST_F(SystemInstall, FilesInTheUsersDataDirectory)
{
    if (!with_telbook) GTEST_SKIP() << "telbook is not built";
    // A first start that makes the directory but ends early writes no
    // settings; the next start that needs them does.
    int status =
        run_program({usr + "/bin/ringbox", "dial", "no number"}, dir + "/refused.out", "", {"HOME=" + home}, true);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << slurp(dir + "/refused.out");
    EXPECT_TRUE(exists(data));
    EXPECT_FALSE(exists(data + "/ringbox.par"));
    {
        Terminal t(80, 25);
        prepare(t);
        ASSERT_TRUE(t.start(as_user({usr + "/bin/telbook"}))) << t.error();
        ASSERT_TRUE(t.wait_for("Exit this Program")) << t.dump();
        ASSERT_TRUE(t.settle()) << t.dump();
        t.type("p");
        ASSERT_TRUE(t.wait_for("File does not exist... Creating")) << t.dump();
        t.type("x");
        ASSERT_TRUE(t.wait_for("Enter the requested Information")) << t.dump();
        t.type("Archer");
        t.key("Enter");
        t.type("212555-0199y");
        ASSERT_TRUE(t.wait_for("555-0199")) << t.dump();
        t.key("Esc");
        ASSERT_TRUE(t.wait_for("escape to end.")) << t.dump();
        t.settle();
        t.key("Esc");  // the list, then the main menu
        t.settle();
        t.key("Esc");
        EXPECT_EQ(t.wait_exit().str(), "exit 0") << t.dump();
        std::string out = t.output();
        EXPECT_NE(out.find("kept in " + data + "/"), std::string::npos) << "the first start says where\n" << out;
    }
    struct stat st;
    ASSERT_EQ(lstat(data.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, filetest::user());
    EXPECT_EQ(slurp(data + "/ringbox.par"), "COM1N812400\r\nATZ\\rAT&F\r\nATS7=10\r\nATDT\r\nATDT0\r\n,,,,01\r\n");
    EXPECT_EQ(slurp(data + "/ringbox.dat"), "Archer" + std::string(34, ' ') + "212555-0199y\n\r");

    std::string said;
    modem = modemrun::start(
        as_user({usr + "/lib/ringbox/ringbox-modemsim", "--link", data + "/COM1", "--record", home + "/modem.rec"}),
        &said, "/dev/null");
    ASSERT_EQ(said.rfind("tty ", 0), 0u) << said;
    Terminal t(80, 25);
    prepare(t);
    ASSERT_TRUE(t.start(as_user({usr + "/bin/ringbox"}))) << t.error();
    ASSERT_TRUE(t.wait_until([&] { return t.screen().cursor.col == 2 && t.screen().find_row("$") >= 0; })) << t.dump();
    EXPECT_EQ(t.output().find("kept in"), std::string::npos) << "said once, at the first start";
    t.type("printf '\\033[H\\033[2J'\r");
    ASSERT_TRUE(t.settle()) << t.dump();
    t.key("Alt-Shift-D");
    ASSERT_TRUE(t.wait_for("Archer")) << t.dump();
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("Are you sure?")) << t.dump();
    t.type("y");
    ASSERT_TRUE(t.wait_for("distance suffix to the number?(Y/N)")) << t.dump();
    t.type("y");
    ASSERT_TRUE(t.wait_for("Pick up the phone when it starts ringing")) << t.dump();
    t.key("Space");
    EXPECT_TRUE(t.wait_until([&] {
        return modem_bytes(home + "/modem.rec") == "ATZ\rAT&F\rATS7=10\rATDT0212555-0199,,,,01\r";
    })) << modem_bytes(home + "/modem.rec");
    EXPECT_TRUE(t.wait_until([&] {
        return slurp(data + "/ringbox.log").rfind("Made call to:  212555-0199 on ", 0) == 0;
    })) << slurp(data + "/ringbox.log");
    t.type("exit\r");
    EXPECT_EQ(t.wait_exit().str(), "exit 0") << t.dump();

    EXPECT_EQ(tree(stage), before) << "nothing written under the prefix";
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing in the current directory";
}

// --help says where the files are and why, before anything is made.
TEST_F(SystemInstall, HelpSaysWhichDirectoryAndWhy)
{
    std::vector<std::string> progs = {"ringbox"};
    if (with_telbook) progs.push_back("telbook");
    for (const std::string &p : progs) {
        SCOPED_TRACE(p);
        int status = run_program({usr + "/bin/" + p, "--help"}, dir + "/help.out", "", {"HOME=" + home}, true);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::string help = slurp(dir + "/help.out");
        EXPECT_NE(help.find("  " + data + "/\n  (your own data directory"), std::string::npos) << help;
        EXPECT_NE(help.find("the program lies in " + usr + "/lib/ringbox/ and you cannot write there"),
                  std::string::npos)
            << help;
        EXPECT_FALSE(exists(home + "/.local")) << "help makes nothing";
    }
    // Beside the program where the user may write: the build tree.
    int status = run_program({std::string(build_dir) + "/bin/ringbox", "--help"}, dir + "/help.out");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(slurp(dir + "/help.out").find("  " + std::string(build_dir) + "/bin/\n  (the program's own directory"),
              std::string::npos)
        << slurp(dir + "/help.out");
}

// A data directory that is not the user's own: a link, another user's,
// one that others may write. Refused with a message; nothing is written.
TEST_F(SystemInstall, DataDirectoryNotTheUsersOwnIsRefused)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs another user's directory";
    struct Case {
        const char *what;
        const char *why;  // after "DIR is " when the parent is at fault
        bool parent;
        void (*make)(const std::string &data, const std::string &elsewhere);
    };
    const Case cases[] = {
        {"a link", "a symbolic link, not a directory of your own", false,
         [](const std::string &d, const std::string &e) { ASSERT_EQ(symlink(e.c_str(), d.c_str()), 0); }},
        {"another user's", "owned by another user (uid 0)", false,
         [](const std::string &d, const std::string &) { ASSERT_EQ(mkdir(d.c_str(), 0700), 0); }},
        {"written by others", "writable by other users (mode 0777)", false,
         [](const std::string &d, const std::string &) {
             ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
             ASSERT_EQ(chmod(d.c_str(), 0777), 0);
             ASSERT_EQ(chown(d.c_str(), filetest::user(), filetest::user_group()), 0);
         }},
        // The user's own directory, in one another user may swap for theirs.
        {"in another user's directory", "owned by another user (uid 4242)", true,
         [](const std::string &d, const std::string &) {
             ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
             ASSERT_EQ(chown(d.c_str(), filetest::user(), filetest::user_group()), 0);
             ASSERT_EQ(chown(fs::path(d).parent_path().c_str(), 4242, 4242), 0);
         }},
        {"in a directory others may write", "writable by other users (mode 0777)", true,
         [](const std::string &d, const std::string &) {
             ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
             ASSERT_EQ(chown(d.c_str(), filetest::user(), filetest::user_group()), 0);
             ASSERT_EQ(chmod(fs::path(d).parent_path().c_str(), 0777), 0);
         }},
    };
    std::string share = home + "/.local/share";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(home + "/.local");
        ASSERT_EQ(std::system(("mkdir -p '" + share + "' && chown -R 65534:65534 '" + home + "/.local'").c_str()), 0);
        c.make(data, elsewhere);
        int status = run_program({usr + "/bin/ringbox", "quit"}, dir + "/refused.out", "", {"HOME=" + home}, true);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        std::string said = slurp(dir + "/refused.out");
        std::string why = (c.parent ? share + " is " : "") + c.why;
        EXPECT_EQ(said.rfind("ringbox: cannot keep its files in " + data + ": " + why + "\n", 0), 0u) << said;
        EXPECT_TRUE(fs::is_empty(elsewhere));
        EXPECT_FALSE(exists(data + "/ringbox.par"));
    }
    EXPECT_EQ(tree(stage), before);
}

// A data directory whose name holds controls, C0 and C1 (here a link):
// the refusal shows them, the terminal is not sent them.
TEST_F(SystemInstall, RefusalShowsTheDirectorysControls)
{
    const std::string xdg = home + "/x\x1b]0;t\x07\xc2\x9d";
    ASSERT_EQ(symlink(elsewhere.c_str(), xdg.c_str()), 0);
    const std::string env = "XDG_DATA_HOME=" + xdg + "/..";
    int status = run_program({usr + "/bin/ringbox", "quit"}, dir + "/refused.out", "", {"HOME=" + home, env}, true);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    std::string said = slurp(dir + "/refused.out");
    EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
    EXPECT_EQ(said.find("\xc2\x9d"), std::string::npos) << said;
    EXPECT_NE(said.find(home + "/x^[]0;t^GM-^]/../ringbox"), std::string::npos) << said;
}

// The programs in a directory others may change (here: a group the user
// shares with another): anyone there could link ringbox.dat or
// ringbox.par to a file of the user's. The files go to the user's own
// data directory instead, and --help says why.
TEST_F(SystemInstall, AProgramDirectoryOthersMayChangeIsNotUsed)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs a second user";
    const std::string progs = dir + "/progs", notes = home + "/notes";
    ASSERT_EQ(mkdir(progs.c_str(), 0775), 0);
    ASSERT_EQ(chown(progs.c_str(), 0, filetest::user_group()), 0);
    ASSERT_EQ(chmod(progs.c_str(), 0775), 0);
    fs::copy_file(std::string(build_dir) + "/bin/ringbox", progs + "/ringbox");
    ASSERT_TRUE(std::ofstream(notes) << "my notes\n");
    ASSERT_EQ(chown(notes.c_str(), filetest::user(), filetest::user_group()), 0);
    // The other member of the group links the files to the user's notes.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        gid_t g = filetest::user_group();
        if (setgroups(1, &g) != 0 || setresgid(g, g, g) != 0 || setresuid(4242, 4242, 4242) != 0) _exit(99);
        for (const char *name : {"/ringbox.dat", "/ringbox.par", "/ringbox.log"})
            if (symlink(notes.c_str(), (progs + name).c_str()) != 0) _exit(98);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    status = run_program({progs + "/ringbox", "--help"}, dir + "/help.out", "", {"HOME=" + home}, true);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::string help = slurp(dir + "/help.out");
    EXPECT_NE(help.find("  " + data + "/\n  (your own data directory"), std::string::npos) << help;
    EXPECT_NE(help.find("the program lies in " + progs + "/ and other users could change it: " + progs +
                        " is writable by other users (mode 0775)"),
              std::string::npos)
        << help;
    // A dial starts in the data directory, made for it, and reads
    // nothing of the user's through the links.
    status = run_program({progs + "/ringbox", "dial", "no number"}, dir + "/dial.out", "", {"HOME=" + home}, true);
    EXPECT_TRUE(exists(data)) << slurp(dir + "/dial.out");
    EXPECT_EQ(slurp(dir + "/dial.out").find(progs), std::string::npos) << slurp(dir + "/dial.out");
    EXPECT_EQ(slurp(notes), "my notes\n");
}
