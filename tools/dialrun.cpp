/*
 * Runs the command that places a call and words what happened to it. The caller first gets the
 * final arguments from dial_args, then hands them to dial_start, which forks, executes them and
 * returns the child's pid. That child is the caller's to wait for, and its wait status can then go
 * to dial_status; only a child whose exec failed is reaped here.
 */
#include "dialrun.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// Each argument is read once from left to right, so inserted text is not searched for placeholders
// again: "tel:{}" with number 123 gives "tel:123".
std::vector<std::string> dial_args(const std::vector<std::string> &command, const dial_number &n)
{
    std::vector<std::string> out;
    for (const std::string &a : command) {
        std::string s;
        for (size_t i = 0; i < a.size();) {
            if (a.compare(i, 6, "{post}") == 0) {
                s += n.post;
                i += 6;
            } else if (a.compare(i, 2, "{}") == 0) {
                s += n.number;
                i += 2;
            } else {
                s += a[i++];
            }
        }
        out.push_back(s);
    }
    return out;
}

pid_t dial_start(const std::vector<std::string> &argv, std::string *error)
{
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // The child reports a failed exec through this pipe; a successful exec
    // closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        *error = std::strerror(errno);
        return -1;
    }
    pid_t pid = fork();
    if (pid < 0) {
        *error = std::strerror(errno);
        close(report[0]);
        close(report[1]);
        return -1;
    }
    if (pid == 0) {
        // A session of its own: the user's terminal is the dialer's, and
        // the whole command ends with the modem.
        setsid();
        // Ignored signals and the blocked mask would survive the exec, so both go back to their
        // defaults.
        for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        int null = open("/dev/null", O_RDONLY);
        if (null >= 0 && null != 0) {
            dup2(null, 0);
            close(null);
        }
        dup2(2, 1);
        execvp(args[0], args.data());
        int e = errno;
        ssize_t w = write(report[1], &e, sizeof e);
        (void)w;
        // _exit leaves alone the exit handlers and stdio buffers inherited from the parent.
        _exit(127);
    }
    // While the parent still held a write end, the read below would not see end of file after a
    // successful exec.
    close(report[1]);
    int e = 0;
    ssize_t n;
    do n = read(report[0], &e, sizeof e);
    while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == (ssize_t)sizeof e) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
        *error = std::string("cannot run ") + argv[0] + ": " + std::strerror(e);
        return -1;
    }
    return pid;
}

std::string dial_status(int status)
{
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

std::string dial_shown(const std::vector<std::string> &argv)
{
    std::string s;
    for (const std::string &a : argv) {
        if (!s.empty()) s += ' ';
        bool plain = !a.empty() &&
            a.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                "0123456789+-_./:=@%,") == std::string::npos;
        if (plain) {
            s += a;
            continue;
        }
        s += '\'';
        // A quote inside the argument closes the quoting, is escaped and reopens it: it's becomes
        // 'it'\''s'.
        for (char c : a) s += c == '\'' ? std::string("'\\''") : std::string(1, c);
        s += '\'';
    }
    return s;
}
