// Raw mode and the way back: one path for every program on a terminal.
#include "rawmode.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Moves one terminal between the caller's modes and raw or single-key modes. The state is
// file-wide because signal handlers can be passed none of it. Entering fills saved and raw and
// sets on; raw_leave clears on and restores through raw_put_back; raw_stop leaves, stops the
// process, and reports whether its caller should follow with raw_again.
int in = -1, out = -1;
struct termios saved, raw;
bool have_saved, have_raw;
volatile sig_atomic_t on;  // raw mode is on
std::string screen_back;   // what a signal's way out writes after the modes

void write_all(int fd, const char *p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= (size_t)w;
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && errno == EAGAIN) {
            struct pollfd pf = {fd, POLLOUT, 0};
            // Waits up to a second for room, then drops the rest, so a terminal that takes nothing
            // cannot hold up the way out for ever.
            if (poll(&pf, 1, 1000) <= 0) return;
        } else {
            return;  // the terminal is gone or will take nothing now
        }
    }
}

}  // namespace

bool raw_save(int in_fd)
{
    in = in_fd;
    have_saved = tcgetattr(in_fd, &saved) == 0;
    return have_saved;
}

bool raw_enter(int in_fd, int out_fd, int when)
{
    out = out_fd;
    // A second entry on the same descriptor keeps the first save; saving again would take raw
    // modes for the caller's.
    if (!have_saved || in != in_fd) raw_save(in_fd);
    if (!have_saved) return false;
    raw = saved;
    cfmakeraw(&raw);
    have_raw = tcsetattr(in_fd, when, &raw) == 0;
    on = 1;
    return have_raw;
}

bool raw_enter_keys(int in_fd, int out_fd)
{
    out = out_fd;
    if (!have_saved || in != in_fd) raw_save(in_fd);
    if (!have_saved) return false;
    raw = saved;
    raw.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
    raw.c_iflag &= ~(INLCR | IGNCR | ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    have_raw = tcsetattr(in_fd, TCSANOW, &raw) == 0;
    on = 1;
    return have_raw;
}

bool raw_on(void) { return on != 0; }

void raw_set_screen_back(const std::string &bytes) { screen_back = bytes; }

void raw_put_back(int in_fd, const struct termios *modes, int when, int out_fd, const char *screen, size_t n)
{
    int saved_errno = errno;
    if (modes) tcsetattr(in_fd, when, modes);
    if (n) write_all(out_fd, screen, n);
    errno = saved_errno;
}

void raw_leave(const char *screen, size_t n, int when)
{
    if (!on) return;
    // Cleared first, so a signal handler that calls raw_leave during the restore returns at once
    // instead of restoring twice.
    on = 0;
    raw_put_back(in, have_saved ? &saved : nullptr, when, out, screen, n);
}

void raw_leave_now(void) { raw_leave(screen_back.data(), screen_back.size(), TCSANOW); }

void raw_again(void)
{
    if (have_raw) tcsetattr(in, TCSANOW, &raw);
    on = 1;
}

bool raw_stop(void)
{
    int saved_errno = errno;
    bool was_on = on != 0;
    raw_leave_now();
    struct sigaction dfl, ours;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &ours);
    sigset_t tstp, before;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    // SIGTSTP is normally blocked while its own handler runs; still blocked, the raise below would
    // only stay pending and not stop the process.
    sigprocmask(SIG_UNBLOCK, &tstp, &before);
    raise(SIGTSTP);  // stopped here until continued
    sigprocmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    errno = saved_errno;
    return was_on;
}
