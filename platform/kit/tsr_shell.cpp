// The session's shell, in a pty of the real terminal's size.
#include "tsr_shell.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// PATH with the program's own directory after the user's, so that the
// program can be started again by its name (as its banner says) from
// inside the session.
void path_with_program_dir(void)
{
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return;
    exe[n] = 0;
    char *slash = std::strrchr(exe, '/');
    if (!slash) return;
    *slash = 0;
    std::string dir = slash == exe ? "/" : exe;
    const char *path = std::getenv("PATH");
    std::string p = path ? path : "";
    std::string padded = ":" + p + ":";
    if (padded.find(":" + dir + ":") != std::string::npos) return;
    setenv("PATH", (p.empty() ? dir : p + ":" + dir).c_str(), 1);
}

}  // namespace

int shell_start(kit_shell *shell, int tty, int rows, int cols)
{
    winsize ws = {(unsigned short)rows, (unsigned short)cols, 0, 0};
    termios tio;
    tcgetattr(tty, &tio);
    const char *sh = std::getenv("SHELL");
    if (!sh || !*sh) sh = "/bin/sh";
    // The session's terminal is the user's own, at its own size.
    unsetenv("COLUMNS");
    unsetenv("LINES");
    path_with_program_dir();
    pid_t pid = forkpty(&shell->master, nullptr, &tio, &ws);
    if (pid < 0) return -1;
    if (pid == 0) {
        // As a program started from the user's shell: default dispositions
        // (SIGPIPE ends a writer whose reader is gone), nothing blocked.
        for (int sig = 1; sig < NSIG; sig++) signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        close_range(3, ~0U, 0);
        const char *base = std::strrchr(sh, '/');
        execl(sh, base ? base + 1 : sh, (char *)nullptr);
        std::fprintf(stderr, "ringbox: cannot start %s: %s\r\n", sh, std::strerror(errno));
        _exit(127);
    }
    shell->pid = pid;
    fcntl(shell->master, F_SETFL, fcntl(shell->master, F_GETFL) | O_NONBLOCK);
    fcntl(shell->master, F_SETFD, FD_CLOEXEC);
    return 0;
}

void shell_resize(kit_shell *sh, int rows, int cols)
{
    winsize ws = {(unsigned short)rows, (unsigned short)cols, 0, 0};
    if (sh->master >= 0) ioctl(sh->master, TIOCSWINSZ, &ws);
}

void shell_hang_up(const kit_shell *sh)
{
    if (sh->pid <= 0) return;
    kill(-sh->pid, SIGHUP);
    DIR *d = opendir("/proc");
    if (!d) return;
    while (dirent *e = readdir(d)) {
        int pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        if (getsid(pid) == sh->pid) {
            kill(pid, SIGHUP);
            kill(pid, SIGCONT);
        }
    }
    closedir(d);
}

void shell_wait(kit_shell *sh, int sigfd)
{
    if (sh->pid <= 0 || sh->gone) return;
    for (int i = 0; i < 200; i++) {
        int status;
        pid_t p = waitpid(sh->pid, &status, WNOHANG);
        if (p == sh->pid || (p < 0 && errno == ECHILD)) {
            sh->gone = true;
            return;
        }
        pollfd pf[2] = {{sigfd, POLLIN, 0}, {sh->master, POLLIN, 0}};
        poll(pf, sh->master >= 0 ? 2 : 1, 10);
        signalfd_siginfo si;
        while (read(sigfd, &si, sizeof si) == (ssize_t)sizeof si) {}
        // Whatever it writes while it ends must not hold it up.
        char buf[4096];
        if (sh->master >= 0 && (pf[1].revents & POLLIN)) (void)!read(sh->master, buf, sizeof buf);
    }
    kill(sh->pid, SIGKILL);
    waitpid(sh->pid, nullptr, 0);
    sh->gone = true;
}
