// Starting the simulated modem (or any program that says it is ready in
// its first line) for a test: no shell, its first line of output read.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace modemrun {

// Starts argv[0] with argv and `env` (NAME=VALUE) added to its
// environment, its standard error to `err_path` (kept when empty), ended
// with the test's process; waits up to 10 s for the first line of its
// standard output, put in *first without its line end (modemsim:
// "tty PATH", once its link is there). Its pid, or -1.
pid_t start(const std::vector<std::string> &argv, std::string *first, const std::string &err_path = "",
            const std::vector<std::string> &env = {});

}  // namespace modemrun
