// The main of every test program: the tests run in an environment of their
// own, whatever the shell that started them holds. The caller's tmux and
// GNU screen (a program started by a test would bind its keys in them),
// its resident ringbox, its desktop and its XDG directories are left out;
// RINGBOX_TEST_SEED is the tests' own and stays. The tmux servers the
// tests start keep their sockets in TMPDIR (ctest gives each program one
// in the build tree), out of the caller's reach, and so does the runtime
// directory their programs get (XDG_RUNTIME_DIR).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "test_tmp.h"

extern char **environ;

namespace {

bool callers(const std::string &name)
{
    static const char *const prefixes[] = {"TMUX", "RINGBOX_", "XDG_"};
    static const char *const names[] = {"STY",     "WINDOW", "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                        "COLUMNS", "LINES"};
    if (name == "RINGBOX_TEST_SEED") return false;
    for (const char *p : prefixes)
        if (name.compare(0, std::strlen(p), p) == 0) return true;
    for (const char *n : names)
        if (name == n) return true;
    return false;
}

}  // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> gone;
    for (char **e = environ; *e; e++) {
        std::string name(*e, std::strcspn(*e, "="));
        if (callers(name)) gone.push_back(name);
    }
    for (const std::string &name : gone) unsetenv(name.c_str());
    if (const char *tmp = std::getenv("TMPDIR")) {
        test_tmp("");  // made
        setenv("TMUX_TMPDIR", tmp, 1);
        setenv("TEST_TMPDIR", tmp, 1);  // gtest's TempDir()
        // A runtime directory of the tests' own, where a copy of ringbox
        // that a test does not give one registers.
        std::string run = std::string(tmp) + "/run";
        if (mkdir(run.c_str(), 0700) == 0 || errno == EEXIST) setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
