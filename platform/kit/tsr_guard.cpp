// The guard: the process the user's shell started stays behind as a small
// parent holding the terminal's saved state, and the resident copy runs as
// its child. However the copy ends, killed hard included, the guard puts
// the terminal back and exits with the copy's status.
//
// The guard starts its own program afresh with the same arguments and
// RINGBOX_GUARD in its environment, and becomes the guard in the first
// call of main (tsr_guard): it keeps none of the copy's memory, only the
// few pages it runs on. Only a program that makes that call is started
// so: any other would run afresh as a second copy.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rawmode.h"
#include "tsr_guard.h"
#include "tsr_modes.h"

namespace {

const char guard_var[] = "RINGBOX_GUARD";

bool chosen;  // main called tsr_guard

volatile sig_atomic_t copy_pid;

// Ending signals sent to the guard (its job killed, the terminal hung up)
// go to the copy, which ends the session and then the guard follows.
void pass_on(int sig)
{
    if (copy_pid > 0) kill((pid_t)copy_pid, sig);
}

[[noreturn]] void guard(pid_t child, const termios &saved)
{
    // Hold nothing of the copy's: no descriptor beyond the terminal.
    close_range(3, ~0U, 0);
    copy_pid = child;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = pass_on;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaction(sig, &sa, nullptr);
    signal(SIGCHLD, SIG_DFL);  // waitpid needs it
    signal(SIGTSTP, SIG_IGN);
    signal(SIGTTOU, SIG_IGN);  // tcsetattr from a background guard still works
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    // Where the copy could not put the terminal back itself, its screen
    // too; the modes first, as on every way out.
    size_t n = WIFEXITED(status) ? 0 : std::strlen(term_reset_seq);
    raw_put_back(STDIN_FILENO, &saved, TCSAFLUSH, STDOUT_FILENO, term_reset_seq, n);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// "pid:hex bytes of the saved termios".
void encode(char *out, size_t size, pid_t child, const termios &saved)
{
    int n = std::snprintf(out, size, "%s=%d:", guard_var, (int)child);
    const unsigned char *b = reinterpret_cast<const unsigned char *>(&saved);
    for (size_t i = 0; i < sizeof saved && (size_t)n + 2 < size; i++, n += 2)
        std::snprintf(out + n, size - (size_t)n, "%02x", b[i]);
}

bool decode(const char *text, pid_t *child, termios *saved)
{
    char *end;
    long pid = std::strtol(text, &end, 10);
    if (pid <= 0 || *end != ':') return false;
    const char *hex = end + 1;
    if (std::strlen(hex) != 2 * sizeof *saved) return false;
    unsigned char *b = reinterpret_cast<unsigned char *>(saved);
    for (size_t i = 0; i < sizeof *saved; i++) {
        char pair[3] = {hex[2 * i], hex[2 * i + 1], 0};
        b[i] = (unsigned char)std::strtoul(pair, &end, 16);
        if (*end) return false;
    }
    *child = (pid_t)pid;
    return true;
}

}  // namespace

// The first call of main: a guard started afresh does its work here and
// never returns.
void tsr_guard(void)
{
    chosen = true;
    const char *v = std::getenv(guard_var);
    if (!v) return;
    pid_t child;
    termios saved;
    // Not a guard after all: the ending signals as they were.
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaddset(&ending, sig);
    if (!decode(v, &child, &saved)) {
        unsetenv(guard_var);
        sigprocmask(SIG_UNBLOCK, &ending, nullptr);
        return;
    }
    // A stray setting, not a copy of ours to guard: run as the program.
    siginfo_t info;
    if (waitid(P_PID, (id_t)child, &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
        unsetenv(guard_var);
        sigprocmask(SIG_UNBLOCK, &ending, nullptr);
        return;
    }
    guard(child, saved);
}

namespace {

// Start this program afresh as the guard of child; returns only when it
// cannot be started.
void exec_guard(pid_t child, const termios &saved)
{
    static char args[8192];
    int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ssize_t n = read(fd, args, sizeof args - 1);
    close(fd);
    if (n <= 0 || (size_t)n >= sizeof args - 1) return;
    args[n] = 0;
    char *argv[256];
    int argc = 0;
    for (char *p = args; p < args + n && argc < 255; p += std::strlen(p) + 1) argv[argc++] = p;
    argv[argc] = nullptr;
    static char var[sizeof guard_var + 16 + 2 * sizeof(termios) + 2];
    encode(var, sizeof var, child, saved);
    putenv(var);
    close_range(3, ~0U, 0);
    // The ending signals wait, blocked across the exec, until the guard
    // started afresh has its handlers: a hang-up that comes while it
    // starts must reach the copy, not kill the guard.
    sigset_t ending, old;
    sigemptyset(&ending);
    for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaddset(&ending, sig);
    sigprocmask(SIG_BLOCK, &ending, &old);
    execv("/proc/self/exe", argv);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    unsetenv(guard_var);
}

}  // namespace

int guard_start(void)
{
    if (!chosen) return 0;
    termios saved;
    if (tcgetattr(STDIN_FILENO, &saved) < 0) return -1;
    fflush(stdout);
    fflush(stderr);
    pid_t parent = getpid();
    pid_t child = fork();
    if (child < 0) return -1;
    if (child > 0) {
        exec_guard(child, saved);
        guard(child, saved);
    }
    // The copy ends when its guard is gone (killed hard itself).
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (getppid() != parent) raise(SIGHUP);
    return 0;
}
