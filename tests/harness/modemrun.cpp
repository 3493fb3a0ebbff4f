/*
 * Starts a program with its standard output on a pipe and waits for the first line it prints,
 * which tells the test that it is ready. The child sets up its own death signal, environment and
 * descriptors between fork and exec, while the parent collects output until a newline, end of file
 * or the 10 s limit. The pid goes to the caller, and nothing here waits for the child to end.
 */
#include "modemrun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "test_util.h"

namespace modemrun {

pid_t start(const std::vector<std::string> &argv, std::string *first, const std::string &err_path,
            const std::vector<std::string> &env)
{
    int out[2];
    if (pipe(out) != 0) return -1;
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // Never outlives the test: an orphaned modem would hold the test's
        // output open, and ctest waits for it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died before prctl took effect, and then no signal would come; a
        // changed parent pid shows that.
        if (getppid() != parent) _exit(127);
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string &e : env) putenv(strdup(e.c_str()));
        dup2(out[1], 1);
        if (!err_path.empty()) {
            int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0) dup2(err, 2);
        }
        close(out[0]);
        close(out[1]);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    std::string said;
    double deadline = now_ms() + 10000;
    // After a failed fork the loop is skipped, *first becomes empty and -1 is returned.
    while (pid > 0 && said.find('\n') == std::string::npos && now_ms() < deadline) {
        pollfd p = {out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        said.append(buf, (size_t)n);
    }
    close(out[0]);
    *first = said.substr(0, said.find('\n'));
    return pid;
}

}  // namespace modemrun
