// How long ringbox takes from its start to its shell's first prompt, in a
// terminal that answers its queries and in one that answers nothing (a
// serial console, `script`, an editor's terminal buffer), rounds taken in
// turn.
//
//   startup_bench [ROUNDS]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

// One start of ringbox in a pty of 80 x 25: milliseconds until the shell's
// prompt shows after the banner, or -1 when it did not within 5 s.
double one_start(const std::string &dir, bool answering)
{
    winsize ws = {25, 80, 0, 0};
    int fd;
    double t0 = now_ms();
    pid_t pid = forkpty(&fd, nullptr, nullptr, &ws);
    if (pid < 0) return -1;
    if (pid == 0) {
        setenv("HOME", dir.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        setenv("SHELL", "/bin/sh", 1);
        setenv("PS1", "READY$ ", 1);
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        unsetenv("RINGBOX_TSR");
        unsetenv("ENV");
        execl(RINGBOX_PATH, RINGBOX_PATH, (char *)nullptr);
        _exit(127);
    }
    std::string out;
    double took = -1;
    while (now_ms() - t0 < 5000) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        size_t from = out.size() > 8 ? out.size() - 8 : 0;
        out.append(buf, (size_t)n);
        if (answering && out.find("\x1b[6n", from) != std::string::npos) {
            static const char cpr[] = "\x1b[10;1R";
            if (write(fd, cpr, sizeof cpr - 1) < 0) break;
        }
        if (out.find("READY$ ", from) != std::string::npos) {
            took = now_ms() - t0;
            break;
        }
    }
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(fd);
    return took;
}

double percentile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[(size_t)(q * (double)(v.size() - 1))];
}

}  // namespace

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    if (rounds < 1) rounds = 1;
    char tmpl[] = "/tmp/startup_bench.XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    std::string dir = tmpl;
    std::vector<double> with, without;
    for (int i = 0; i < rounds; i++) {
        for (bool answering : {true, false}) {
            double ms = one_start(dir, answering);
            if (ms < 0) {
                std::fprintf(stderr, "startup_bench: no prompt within 5 s (%s)\n",
                             answering ? "answering terminal" : "silent terminal");
                return 1;
            }
            (answering ? with : without).push_back(ms);
        }
    }
    std::string rm = "rm -rf '" + dir + "'";
    if (std::system(rm.c_str()) != 0) return 1;
    double a = percentile(with, 0.5), b = percentile(without, 0.5);
    std::printf("ringbox start to the shell's prompt, %d rounds each, taken in turn:\n", rounds);
    std::printf("  terminal that answers:  median %6.1f ms  90th %6.1f ms\n", a, percentile(with, 0.9));
    std::printf("  terminal that answers nothing:  median %6.1f ms  90th %6.1f ms\n", b, percentile(without, 0.9));
    std::printf("  silent beyond answering: %+.1f ms (median)\n", b - a);
    return 0;
}
