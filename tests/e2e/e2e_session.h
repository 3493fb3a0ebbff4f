// A terminal for a resident session in a test's own directory: a plain
// shell with the prompt "$ ", `bin` first on PATH, the kit's registration
// under the directory, started in `cwd`.
#pragma once

#include <sys/stat.h>

#include <string>

#include "termharness.h"

// False when the registration's directory cannot be made.
inline bool session_terminal(termharness::Terminal &t, const std::string &dir, const std::string &bin,
                             const std::string &cwd)
{
    t.setenv("HOME", dir);
    t.setenv("SHELL", "/bin/sh");
    t.setenv("PS1", "$ ");
    t.setenv("PATH", bin + ":/usr/bin:/bin");
    t.setenv("XDG_RUNTIME_DIR", dir + "/run");
    t.unsetenv("ENV");
    t.chdir(cwd);
    return mkdir((dir + "/run").c_str(), 0700) == 0;
}
