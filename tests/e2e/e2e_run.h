// A program the end-to-end tests run to its end: no shell, its output into
// files, as the tests' ordinary user when asked.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "file_user.h"

// Runs args[0] (looked up in PATH) with `env` added, standard input from
// /dev/null, standard output into `out` and standard error into `err` (into
// `out` as well when empty), as filetest's ordinary user when `as_user`; its
// wait status.
inline int run_program(const std::vector<std::string> &args, const std::string &out, const std::string &err = "",
                       const std::vector<std::string> &env = {}, bool as_user = false)
{
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv;
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string &e : env) putenv(const_cast<char *>(e.c_str()));
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int e = err.empty() ? o : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(o, 1);
        dup2(e, 2);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        if (as_user) filetest::become_user();
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    return status;
}
