// --help and --version on the programs and tools: a short usage or the
// version on standard output, exit 0, and nothing else done (ringbox
// installs nothing).
#include <gtest/gtest.h>

#include "termharness.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Program {
    const char *name;
    const char *path;
};

const Program programs[] = {
#ifdef RINGBOX_PATH
    {"ringbox", RINGBOX_PATH},
#endif
#ifdef TELBOOK_PATH
    {"telbook", TELBOOK_PATH},
#endif
#ifdef MODEMSIM_PATH
    {"modemsim", MODEMSIM_PATH},
#endif
#ifdef KEYSHOW_PATH
    {"keyshow", KEYSHOW_PATH},
#endif
};

// Runs a program with no terminal; its standard output and wait status.
std::string run(const char *path, const char *arg, int *status)
{
    int out[2];
    if (pipe(out) != 0) return "";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execl(path, path, arg, (char *)nullptr);
        _exit(127);
    }
    close(out[1]);
    std::string got;
    char buf[512];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) got.append(buf, size_t(n));
    close(out[0]);
    waitpid(pid, status, 0);
    return got;
}

}  // namespace

TEST(Options, HelpAndVersionExitZero)
{
    if (std::size(programs) == 0) GTEST_SKIP() << "no program built";
    for (const Program &p : programs) {
        int status;
        std::string help = run(p.path, "--help", &status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << p.name << " --help: " << status;
        EXPECT_EQ(help.rfind(std::string("usage: ") + p.name, 0), 0u) << help;
        EXPECT_LE(std::count(help.begin(), help.end(), '\n'), 10) << "a short usage\n" << help;
        std::string version = run(p.path, "--version", &status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << p.name << " --version: " << status;
        EXPECT_EQ(version, std::string(p.name) + " " RINGBOX_VERSION "\n");
    }
}

#ifdef RINGBOX_PATH
namespace {

struct Ran {
    std::string out, err;
    int status;
};

// ringbox with these arguments, no terminal and no host around it (no
// tmux, no session): its standard output and error, its wait status.
Ran ringbox(const std::vector<std::string> &args, const std::vector<std::string> &env = {})
{
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
        for (const char *v : {"TMUX", "STY", "RINGBOX_TSR", "RINGBOX_KEY"}) unsetenv(v);
        for (const std::string &e : env) putenv(const_cast<char *>(e.c_str()));
        std::vector<char *> argv = {const_cast<char *>(RINGBOX_PATH)};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(RINGBOX_PATH, argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Ran r;
    pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    for (int open = 2; open > 0;) {
        if (poll(p, 2, 5000) <= 0) break;
        for (int i = 0; i < 2; i++) {
            if (!p[i].revents) continue;
            char buf[512];
            ssize_t n = read(p[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(p[i].fd);
                p[i].fd = -1;
                open--;
                continue;
            }
            (i ? r.err : r.out).append(buf, size_t(n));
        }
    }
    waitpid(pid, &r.status, 0);
    return r;
}

int code(const Ran &r) { return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1; }

}  // namespace

// An option ringbox does not know starts nothing: one line on the
// standard error, exit 2. So does a hotkey that is no letter.
TEST(RingboxCommandLine, UnknownOptionIsAUsageError)
{
    struct {
        std::vector<std::string> args;
        const char *said;
    } cases[] = {
        {{"-h"}, "ringbox: unknown option -h; see ringbox --help"},
        {{"--bogus"}, "ringbox: unknown option --bogus; see ringbox --help"},
        {{"quit", "-x"}, "ringbox: unknown option -x; see ringbox --help"},
        {{"--key"}, "ringbox: unknown option --key; see ringbox --help"},
        {{"--key", "5"}, "ringbox: --key 5 is no letter A-Z"},
        {{"--key=DD"}, "ringbox: --key DD is no letter A-Z"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0]);
        Ran r = ringbox(c.args);
        EXPECT_EQ(code(r), 2) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(c.said, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    Ran r = ringbox({}, {"RINGBOX_KEY=%"});
    EXPECT_EQ(code(r), 2);
    EXPECT_EQ(r.err, "ringbox: RINGBOX_KEY % is no letter A-Z\n");
}

// Any other word is a plain start. Where it cannot install (no terminal
// here) it says why before anything else, on the standard error, with
// "Bad DoInit", exit 1: no banner and no clear-screen bytes on the output.
TEST(RingboxCommandLine, RefusedBeforeTheBannerOnTheStandardError)
{
    for (const std::vector<std::string> &args : {std::vector<std::string>{}, {"hello"}, {"Quit"}, {"--key", "q"}}) {
        Ran r = ringbox(args);
        EXPECT_EQ(code(r), 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "ringbox: stays resident only in a terminal (standard input and output)\n"
                  "Bad DoInit\n\n");
    }
}

// Without a UTF-8 locale, in a terminal: refused before the banner, with
// one line saying what to set.
TEST(RingboxCommandLine, NoUtf8LocaleRefusedBeforeTheBanner)
{
    termharness::Terminal t(80, 25);
    t.setenv("LC_ALL", "C");
    t.setenv("LANG", "C");
    t.unsetenv("TMUX");
    t.unsetenv("STY");
    ASSERT_TRUE(t.start({RINGBOX_PATH})) << t.error();
    EXPECT_EQ(t.wait_exit().str(), "exit 1") << t.dump();
    EXPECT_EQ(t.output(), "ringbox: the locale is not UTF-8; set LANG=C.UTF-8, unset LC_ALL\r\nBad DoInit\r\n\r\n")
        << t.dump();
}
#endif
