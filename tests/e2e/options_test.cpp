// --help and --version on the programs and tools: a short usage or the
// version on standard output, exit 0, and nothing else done (ringbox
// installs nothing).
#include <gtest/gtest.h>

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
