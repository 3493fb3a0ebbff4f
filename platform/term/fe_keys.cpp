// The console of a command on a terminal: nothing it draws is shown (the
// command writes its own lines), and its keys are read from the terminal
// one at a time, without echo, as the terminal front end reads them. The
// terminal's modes come back at exit and on the signals that end or stop
// the program. With no terminal, or once it is gone, it is the console
// with no one at it (dos_console_none).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

#include "conio.h"
#include "keyread.h"
#include "pc.h"
#include "rawmode.h"

namespace {

key_reader reader = {-1, {}, 0, nullptr, nullptr};  // fd -1: no terminal, or it is gone

void present(void) { std::fflush(stdout); }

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
    if (reader.fd >= 0) {
        int got = keyread_wait(&reader, nullptr, 0, keyread_deadline(timeout_ms));
        if (got != KEYREAD_GONE) return got == KEYREAD_KEYS;
        reader.fd = -1;
    }
    return nobody(timeout_ms);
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
    keyread_init(&reader, -1);
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || !raw_enter_keys(STDIN_FILENO, STDOUT_FILENO)) return;
    reader.fd = STDIN_FILENO;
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
