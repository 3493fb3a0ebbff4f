// The console of a command on a terminal: nothing it draws is shown (the
// command writes its own lines), and its keys are read from the terminal
// one at a time, without echo, as the terminal front end reads them. The
// terminal's modes come back at exit and on the signals that end or stop
// the program. With no terminal, or once it is gone, it is the console
// with no one at it (dos_console_none).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

#include "conio.h"
#include "keydecode.h"
#include "pc.h"
#include "rawmode.h"

namespace {

int in_fd = -1;
struct key_decoder decoder;

void present(void) { std::fflush(stdout); }

int push_key(const key_event *e, void *arg)
{
    if (e->kind == KE_KEY && pc_key_push(e->key, e->shift) == 0) ++*static_cast<int *>(arg);
    return 0;
}

// Nobody types: a poll waits its time and finds nothing, a wait is Enter.
int nobody(int timeout_ms)
{
    if (timeout_ms >= 0) {
        poll(nullptr, 0, timeout_ms);
        return 0;
    }
    return pc_key_push(0x1C0D, 0) == 0;
}

int wait_input(int timeout_ms)
{
    int queued = 0;
    for (;;) {
        if (in_fd < 0) return queued ? 1 : nobody(timeout_ms);
        // A key cut between two reads waits a moment for its rest.
        struct pollfd p = {in_fd, POLLIN, 0};
        int n = poll(&p, 1, keydec_pending(&decoder) ? KEYDEC_TIMEOUT_MS : timeout_ms);
        if (n > 0) {
            uint8_t buf[256];
            ssize_t got = read(in_fd, buf, sizeof buf);
            if (got > 0) keydec_feed(&decoder, buf, (size_t)got, push_key, &queued);
            else if (got == 0 || (errno != EINTR && errno != EAGAIN)) in_fd = -1;  // the terminal is gone
        } else if (n == 0) {
            if (!keydec_pending(&decoder)) return queued ? 1 : 0;
            keydec_timeout(&decoder, push_key, &queued);
        }
        if (queued && !keydec_pending(&decoder)) return 1;
    }
}

void beep(void) {}

void leave(void) { raw_leave(nullptr, 0, TCSANOW); }

void on_end(int sig)
{
    raw_leave_now();
    signal(sig, SIG_DFL);
    raise(sig);
}

void on_stop(int)
{
    if (raw_stop()) raw_again();
}

void start(void)
{
    keydec_init(&decoder);
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || !raw_enter_keys(STDIN_FILENO, STDOUT_FILENO)) return;
    in_fd = STDIN_FILENO;
    std::atexit(leave);
    struct sigaction sa = {};
    sa.sa_handler = on_end;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &sa, nullptr);
    sa.sa_handler = on_stop;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &sa, nullptr);
}

const pc_frontend keys = {present, wait_input, beep, start};

}  // namespace

void conio_keys(void)
{
    // Taken at once, so that a key typed while the command prints its
    // question is the answer, and Ctrl-C anywhere puts the modes back.
    pc_frontend_set(&keys);
    pc_frontend_get();
}
