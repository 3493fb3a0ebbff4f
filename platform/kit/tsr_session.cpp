// The resident session: start-up, the poll loop that relays keys and
// output between the real terminal and the session's pty, and the end.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc.h"
#include "tsr.h"
#include "tsr_kit.h"
#include "tsr_reg.h"
#include "tsr_tmux.h"

kit_state kit;

namespace {

// Keys the session's program has not taken yet, at most this many: the
// terminal is read all the same, so that the hotkey is seen whenever it
// is pressed, and keys beyond the bound are dropped (a paste of more than
// a megabyte into a program that reads nothing loses its end).
enum { KEYS_MAX = 1 << 20 };
std::string to_child;

void send_to_child(void)
{
    while (!to_child.empty()) {
        ssize_t w = write(kit.master, to_child.data(), to_child.size());
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN) to_child.clear();
            return;
        }
        to_child.erase(0, (size_t)w);
    }
}

void hotkey(const std::string &after)
{
    bool text_mode = pc_bios.mode <= 3 || pc_bios.mode == 7;
    if ((kit.flags & TSR_TEXTONLY) && !text_mode) {
        out_sync();  // the bell after what was relayed, never inside it
        term_write("\a", 1);
        to_child += after;  // no pop-up: what came after it is the program's
        send_to_child();
        return;
    }
    popup_run(after);
}

// Keys for the session, the hotkey taken out.
void take_keys(const std::string &keys)
{
    std::string pass, after;
    // Released, or never to pop up: the hotkey is the program's.
    kit.keys.enabled = (kit.flags & TSR_POPUP) && tsr_reg.popup_enabled;
    bool hot = relay_keys(&kit.keys, (const uint8_t *)keys.data(), keys.size(), pass, after);
    to_child.append(pass, 0, KEYS_MAX - std::min<size_t>(KEYS_MAX, to_child.size()));
    send_to_child();
    if (hot) hotkey(after);
}

void read_keys(void)
{
    uint8_t buf[4096];
    ssize_t n = read(kit.tty_in, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) kit_end(0);  // the terminal hung up
    std::string earlier, keys;
    term_answers(buf, (size_t)n, &earlier, &keys);
    if (!earlier.empty()) take_keys(earlier);
    take_keys(keys);
}

// The terminal's answers did not all come in time: a part of one held
// back is the program's, as typed.
void answers_overdue(void)
{
    std::string earlier, keys;
    term_answers(nullptr, 0, &earlier, &keys);
    if (!earlier.empty()) take_keys(earlier);
}

void resized(void)
{
    int rows, cols;
    if (!term_size(&rows, &cols) || (rows == kit.rows && cols == kit.cols)) return;
    // The store takes the new size after the output written at the old one.
    out_sync();
    kit.rows = rows;
    kit.cols = cols;
    store_resize(&kit.store, std::min<int>(rows, KIT_MAX_ROWS), std::min<int>(cols, KIT_MAX_COLS));
    shell_resize(std::min<int>(rows, KIT_MAX_ROWS), cols);
}

bool utf8_terminal(void)
{
    std::setlocale(LC_CTYPE, "");
    const char *cs = nl_langinfo(CODESET);
    return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

// The program's main has shown what tsr_hook(0) prints on the terminal:
// the kit's own call of it goes only into the store, so that the store
// knows the screen it starts from.
void hook_into_store(void)
{
    int p[2];
    std::fflush(stdout);
    if (pipe2(p, O_CLOEXEC | O_NONBLOCK) < 0) return;
    int keep = dup(STDOUT_FILENO);
    dup2(p[1], STDOUT_FILENO);
    tsr_hook(0);
    std::fflush(stdout);
    dup2(keep, STDOUT_FILENO);
    close(keep);
    close(p[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(p[0], buf, sizeof buf)) > 0) {
        std::string text;
        for (ssize_t i = 0; i < n; i++) {
            if (buf[i] == '\n') text += '\r';  // as the terminal's line discipline shows it
            text += buf[i];
        }
        store_write(&kit.store, text.data(), text.size());
    }
    close(p[0]);
}

// The shell has gone: what its last processes wrote is shown, then the end.
[[noreturn]] void session_over(void)
{
    for (int i = 0; i < 64 && out_room() && out_read(); i++) {
        pollfd p = {kit.master, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) break;
    }
    kit_end(0);
}

}  // namespace

bool kit_signals(void)
{
    bool size = false;
    signalfd_siginfo si;
    while (read(kit.sigfd, &si, sizeof si) == (ssize_t)sizeof si) {
        switch (si.ssi_signo) {
        case SIGCHLD: {
            int status;
            if (!kit.shell_gone && waitpid(kit.shell, &status, WNOHANG) == kit.shell) kit.shell_gone = true;
            break;
        }
        case SIGWINCH: size = true; break;
        default: kit_end(0);  // SIGHUP, SIGTERM, SIGINT, SIGQUIT
        }
    }
    if (size) resized();
    return size;
}

void kit_end(int code)
{
    out_stop();
    // The session's processes see the hang-up before their terminal goes,
    // so that they can act on it.
    shell_hang_up();
    shell_wait();
    if (kit.master >= 0) {
        close(kit.master);
        kit.master = -1;
    }
    shell_hang_up();  // what is left of the session, in the background
    reg_drop();
    term_back();
    std::exit(code);
}

int tsr_set_stack(void *, void *) { return 0; }

int tsr_can_install(uint8_t scan, uint8_t shift, uint16_t)
{
    // Inside tmux the tmux server keeps the copy, unless its hotkey has no
    // name there.
    if (tmux_host()) {
        int r = tmux_can_bind(scan, shift);
        if (r <= 0) return r;
    }
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "ringbox: stays resident only in a terminal (standard input and output)\n");
        return -1;
    }
    if (!utf8_terminal()) {
        std::fprintf(stderr, "ringbox: the locale is not UTF-8; set LANG=C.UTF-8, unset LC_ALL\n");
        return -1;
    }
    return 0;
}

int tsr_install(uint8_t scan, uint8_t shift, uint16_t flags, unsigned)
{
    if (tsr_can_install(scan, shift, flags) != 0) return -1;
    if (tmux_host()) {
        int r = tmux_install(scan, shift);
        if (r <= 0) return -1;
    }
    alt_advise(alt_way());
    if (guard_start() < 0) {
        std::perror("ringbox: fork");
        return -1;
    }
    if (reg_create(scan) < 0) return -1;

    kit.tty_in = STDIN_FILENO;
    kit.tty_out = STDOUT_FILENO;
    kit.master = -1;
    kit.flags = flags;
    kit.keys.hk = hk_match{scan, (uint8_t)(shift & 0x0F)};
    kit.rows = ST_ROWS;
    kit.cols = ST_COLS;
    term_size(&kit.rows, &kit.cols);
    store_init(&kit.store, std::min<int>(kit.rows, KIT_MAX_ROWS), std::min<int>(kit.cols, KIT_MAX_COLS));
    view_init(&kit.view, kit.rows, kit.cols);
    pc_frontend_set(&kit_frontend);
    pc_exit_set(kit_exit);
    hook_into_store();

    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGCHLD, SIGWINCH, SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    kit.sigfd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    signal(SIGPIPE, SIG_IGN);  // the kit's own writes; the session's processes get the default
    // The output's sender and parser threads (signals blocked in them too):
    // without them the session does not start.
    if (!out_start()) {
        std::fprintf(stderr, "ringbox: the session's output threads cannot start\n");
        reg_drop();
        return -1;
    }
    if (kit.sigfd < 0 || shell_start(std::min<int>(kit.rows, KIT_MAX_ROWS), kit.cols) < 0) {
        std::perror("ringbox: session");
        out_stop();
        reg_drop();
        return -1;
    }
    term_start();

    // The poll loop's slots.
    enum { SLOT_TERMINAL, SLOT_PTY, SLOT_SIGNALS, SLOT_ROOM, SLOT_REGISTRATION, SLOTS };
    for (;;) {
        if (kit.shell_gone) session_over();
        bool output = out_room();
        short pty_events = (short)((output ? POLLIN : 0) | (to_child.empty() ? 0 : POLLOUT));
        pollfd p[SLOTS] = {};
        p[SLOT_TERMINAL] = {kit.tty_in, POLLIN, 0};
        p[SLOT_PTY] = {pty_events ? kit.master : -1, pty_events, 0};
        p[SLOT_SIGNALS] = {kit.sigfd, POLLIN, 0};
        // No room: the parser says when it has made some (it may have
        // already; the descriptor stays readable until it is read).
        p[SLOT_ROOM] = {output ? -1 : out_wait_fd(), POLLIN, 0};
        p[SLOT_REGISTRATION] = {reg_fd(), POLLIN, 0};
        int ready = poll(p, SLOTS, term_answer_wait());
        if (ready < 0) {
            if (errno == EINTR) continue;
            kit_end(1);
        }
        if (ready == 0) answers_overdue();
        if (p[SLOT_SIGNALS].revents) kit_signals();
        short pty = p[SLOT_PTY].revents;
        if (pty & (POLLOUT | POLLHUP | POLLERR)) send_to_child();
        if (output && (pty & (POLLIN | POLLHUP | POLLERR)) && !out_read()) {
            out_sync();
            kit_end(0);
        }
        if (p[SLOT_ROOM].revents) out_clear_wake();
        if (p[SLOT_TERMINAL].revents) read_keys();
        if (p[SLOT_REGISTRATION].revents) reg_service();
    }
}
