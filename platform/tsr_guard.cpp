// The guard: the process the user's shell started stays behind as a small
// parent holding the terminal's saved state, and the resident copy runs as
// its child. However the copy ends, killed hard included, the guard puts
// the terminal back and exits with the copy's status.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tsr_kit.h"

namespace {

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
    signal(SIGTSTP, SIG_IGN);
    signal(SIGTTOU, SIG_IGN);  // tcsetattr from a background guard still works
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) {
        // The copy could not put the terminal back itself.
        ssize_t n = write(STDOUT_FILENO, term_reset_seq, std::strlen(term_reset_seq));
        (void)n;
    }
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

} // namespace

int guard_start(void)
{
    termios saved;
    if (tcgetattr(STDIN_FILENO, &saved) < 0) return -1;
    fflush(stdout);
    fflush(stderr);
    pid_t parent = getpid();
    pid_t child = fork();
    if (child < 0) return -1;
    if (child > 0) guard(child, saved);
    // The copy ends when its guard is gone (killed hard itself).
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (getppid() != parent) raise(SIGHUP);
    return 0;
}
