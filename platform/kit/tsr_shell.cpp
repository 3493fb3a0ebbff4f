// The session's shell: started in a pty of the real terminal's size as if
// the user had run it there, told of resizes, hung up at the end.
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

#include "tsr_kit.h"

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

int shell_start(int rows, int cols)
{
    winsize ws = {(unsigned short)rows, (unsigned short)cols, 0, 0};
    termios tio;
    tcgetattr(kit.tty_in, &tio);
    const char *sh = std::getenv("SHELL");
    if (!sh || !*sh) sh = "/bin/sh";
    // The session's terminal is the user's own, at its own size.
    unsetenv("COLUMNS");
    unsetenv("LINES");
    path_with_program_dir();
    pid_t pid = forkpty(&kit.master, nullptr, &tio, &ws);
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
    kit.shell = pid;
    fcntl(kit.master, F_SETFL, fcntl(kit.master, F_GETFL) | O_NONBLOCK);
    fcntl(kit.master, F_SETFD, FD_CLOEXEC);
    return 0;
}

void shell_resize(int rows, int cols)
{
    winsize ws = {(unsigned short)rows, (unsigned short)cols, 0, 0};
    if (kit.master >= 0) ioctl(kit.master, TIOCSWINSZ, &ws);
}

void shell_hang_up(void)
{
    if (kit.shell <= 0) return;
    kill(-kit.shell, SIGHUP);
    DIR *d = opendir("/proc");
    if (!d) return;
    while (dirent *e = readdir(d)) {
        int pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        if (getsid(pid) == kit.shell) {
            kill(pid, SIGHUP);
            kill(pid, SIGCONT);
        }
    }
    closedir(d);
}

void shell_wait(void)
{
    if (kit.shell <= 0 || kit.shell_gone) return;
    for (int i = 0; i < 200; i++) {
        int status;
        pid_t p = waitpid(kit.shell, &status, WNOHANG);
        if (p == kit.shell || (p < 0 && errno == ECHILD)) {
            kit.shell_gone = true;
            return;
        }
        pollfd pf[2] = {{kit.sigfd, POLLIN, 0}, {kit.master, POLLIN, 0}};
        poll(pf, kit.master >= 0 ? 2 : 1, 10);
        signalfd_siginfo si;
        while (read(kit.sigfd, &si, sizeof si) == (ssize_t)sizeof si) {}
        // Whatever it writes while it ends must not hold it up.
        char buf[4096];
        if (kit.master >= 0 && (pf[1].revents & POLLIN)) (void)!read(kit.master, buf, sizeof buf);
    }
    kill(kit.shell, SIGKILL);
    waitpid(kit.shell, nullptr, 0);
    kit.shell_gone = true;
}
