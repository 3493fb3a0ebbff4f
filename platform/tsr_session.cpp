// The resident session: the user's shell in an 80 x 25 pseudo-terminal,
// its output parsed into the store and drawn on the real terminal in
// frames, keys passed to it, the hotkey taken out for the pop-up.
#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "pc.h"
#include "tsr.h"
#include "tsr_kit.h"
#include "tsr_reg.h"

kit_state kit;

namespace {

// While output floods, frames at most this often; when it stops, at once.
enum { FRAME_GAP_MS = 4 };

termios saved_tty;
bool tty_raw;
std::string to_child;  // keys and answers the pty has not taken yet
unsigned bells_drawn;
long long last_frame_ns = -1000000000LL;
bool frame_due;
bool session_shown;  // the view's last frame was the session's

long long now_ns(void)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

void write_all(int fd, const char *p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd pf = {fd, POLLOUT, 0};
                poll(&pf, 1, 1000);
                continue;
            }
            return;  // the terminal is gone: nothing more to show
        }
        p += w;
        n -= (size_t)w;
    }
}

void answer(const char *bytes, size_t n, void *) { to_child.append(bytes, n); }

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

void draw_notice(void)
{
    kit.view.out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J"
                    "The session needs a terminal of at least 80 x 25.\r\n"
                    "Make this one bigger to see it again.";
    view_invalidate(&kit.view);
    kit_flush();
}

void draw_session(void)
{
    frame_due = false;
    last_frame_ns = now_ns();
    tsr_store *s = &kit.store;
    if (kit.small) {
        store_clean(s);
        return;
    }
    modes_apply(&kit.modes, modes_of_store(s), kit.view.out);
    const tsr_cell *rows[ST_ROWS];
    // Rows unchanged since the last frame of the session need no look,
    // unless a pop-up drew over them since.
    uint8_t changed[ST_ROWS];
    for (int r = 0; r < ST_ROWS; r++) {
        rows[r] = store_row(s, r);
        changed[r] = s->dirty[r] & DIRTY_FRAME;
    }
    view_frame(&kit.view, rows, s->cur_row, s->cur_col, s->cursor_visible, session_shown ? changed : nullptr);
    session_shown = true;
    if (s->bells != bells_drawn) {
        kit.view.out += '\a';
        bells_drawn = s->bells;
    }
    store_clean(s);
    kit_flush();
}

// Output of the session is in the store: draw it now, or when the gap since
// the last frame has passed.
void output_came(void)
{
    if (!kit.store.any_dirty && kit.store.bells == bells_drawn) {
        // Modes the program set without touching the screen (cursor keys,
        // keypad, paste) must reach the terminal before its next keys.
        term_modes want = modes_of_store(&kit.store);
        if (!kit.small && std::memcmp(&want, &kit.modes, sizeof want) != 0) {
            modes_apply(&kit.modes, want, kit.view.out);
            kit_flush();
        }
        return;
    }
    if (now_ns() - last_frame_ns >= FRAME_GAP_MS * 1000000LL) draw_session();
    else frame_due = true;
}

// While the session floods, its output is read by a thread of its own
// into a ring, so that the pty (which holds only a few kilobytes) is
// emptied again at once while the main thread parses: the session's
// program and the parser then run side by side instead of in turn. A
// moment after the flood stops the pty is the main thread's again, so that
// an echo costs one wake-up, not two. Nothing is read while the session is
// held.
struct output_reader {
    enum { SIZE = 65536, QUIET_MS = 5 };
    char ring[SIZE];
    size_t head, tail;  // bytes taken and put, counted from the start
    bool flood;         // the reader has the pty
    bool held, stop, eof, notified;
    std::mutex mu;
    std::condition_variable cv;
    int ready_fd = -1;  // readable when there is output, the end, or the flood is over
    int stop_fd = -1;
    std::thread thread;
    bool running;
};
output_reader rd;

void reader_wake_main(void)
{
    bool wake;
    {
        std::lock_guard<std::mutex> lock(rd.mu);
        wake = !rd.notified;
        rd.notified = true;
    }
    if (wake) eventfd_write(rd.ready_fd, 1);
}

void reader_main(void)
{
    for (;;) {
        size_t at, room;
        {
            std::unique_lock<std::mutex> lock(rd.mu);
            rd.cv.wait(lock, [] {
                return rd.stop || (rd.flood && !rd.held && rd.tail - rd.head < output_reader::SIZE);
            });
            if (rd.stop) return;
            at = rd.tail % output_reader::SIZE;
            room = std::min(output_reader::SIZE - (rd.tail - rd.head), output_reader::SIZE - at);
        }
        pollfd p[2] = {{kit.master, POLLIN, 0}, {rd.stop_fd, POLLIN, 0}};
        int ready = poll(p, 2, output_reader::QUIET_MS);
        if (ready < 0 && errno != EINTR) return;
        if (p[1].revents) return;
        if (ready == 0) {
            // Quiet: the pty goes back to the main thread.
            {
                std::lock_guard<std::mutex> lock(rd.mu);
                rd.flood = false;
            }
            reader_wake_main();
            continue;
        }
        if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = read(kit.master, rd.ring + at, room);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        {
            std::lock_guard<std::mutex> lock(rd.mu);
            if (n > 0) rd.tail += (size_t)n;
            else rd.eof = true;  // EIO: the session's last process closed its terminal
        }
        reader_wake_main();
        if (n <= 0) return;
    }
}

void reader_start(void)
{
    rd.ready_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    rd.stop_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (rd.ready_fd < 0 || rd.stop_fd < 0) return;  // the main thread reads it all then
    try {
        rd.thread = std::thread(reader_main);
        rd.running = true;
    } catch (...) {
    }
}

void reader_stop(void)
{
    if (!rd.running) return;
    {
        std::lock_guard<std::mutex> lock(rd.mu);
        rd.stop = true;
        rd.flood = false;
    }
    rd.cv.notify_one();
    eventfd_write(rd.stop_fd, 1);
    rd.thread.join();
    rd.running = false;
}

void reader_hold(bool held)
{
    {
        std::lock_guard<std::mutex> lock(rd.mu);
        rd.held = held;
    }
    if (!held) rd.cv.notify_one();
}

// True while the reader has the pty.
bool reader_has_pty(void)
{
    std::lock_guard<std::mutex> lock(rd.mu);
    return rd.flood;
}

// Output in the ring the main thread has not parsed yet.
bool output_pending(void)
{
    std::lock_guard<std::mutex> lock(rd.mu);
    return rd.tail != rd.head;
}

// Parse at most `budget` bytes from the ring. Sets *end when the reader
// met the end of the session's output and all of it is parsed.
size_t parse_ring(size_t budget, bool *end)
{
    size_t done = 0;
    for (;;) {
        size_t at, n;
        {
            std::lock_guard<std::mutex> lock(rd.mu);
            rd.notified = false;
            at = rd.head % output_reader::SIZE;
            n = std::min({rd.tail - rd.head, output_reader::SIZE - at, budget - done});
            if (rd.eof && rd.tail == rd.head) *end = true;
        }
        if (n == 0) return done;
        store_write(&kit.store, rd.ring + at, n);
        {
            std::lock_guard<std::mutex> lock(rd.mu);
            rd.head += n;
        }
        rd.cv.notify_one();
        done += n;
    }
}

// Parse what the session wrote, a bounded batch so that keys are seen soon
// while it floods. False when the pty has no more to give (every slave
// closed, or it is gone).
bool read_output(void)
{
    enum { BATCH = 16384 };
    bool end = false;
    if (rd.ready_fd >= 0) {
        eventfd_t v;
        eventfd_read(rd.ready_fd, &v);
    }
    size_t done = parse_ring(BATCH, &end);
    if (!end && done < BATCH && !(rd.running && reader_has_pty())) {
        // The pty is this thread's: first what the reader put in before it
        // gave it back, then the pty itself while there is more; it goes
        // to the reader when it floods.
        done += parse_ring(BATCH - done, &end);
        static char buf[4096];
        size_t total = done;
        while (!end && total < BATCH) {
            ssize_t n = read(kit.master, buf, sizeof buf);
            if (n > 0) {
                store_write(&kit.store, buf, (size_t)n);
                total += (size_t)n;
                continue;
            }
            if (n < 0 && (errno == EINTR)) continue;
            if (n < 0 && errno == EAGAIN) break;
            end = true;  // EIO: the session's last process closed its terminal
            break;
        }
        if (total >= BATCH && rd.running) {
            {
                std::lock_guard<std::mutex> lock(rd.mu);
                rd.flood = true;
            }
            rd.cv.notify_one();
        }
    }
    send_to_child();
    output_came();
    return !end;
}

void hotkey(const std::string &after)
{
    bool text_mode = pc_bios.mode <= 3 || pc_bios.mode == 7;
    if (kit.small || ((kit.flags & TSR_TEXTONLY) && !text_mode)) {
        kit.view.out += '\a';
        kit_flush();
        return;
    }
    if (frame_due || kit.store.any_dirty) draw_session();
    reader_hold(true);
    popup_run(after);
    reader_hold(false);
    session_shown = false;
    // What the session's program asked of the terminal, and its screen.
    draw_session();
}

void read_keys(void)
{
    uint8_t buf[4096];
    ssize_t n = read(kit.tty_in, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) kit_end(0);  // the terminal hung up
    std::string pass, after;
    // Released, or never to pop up: the hotkey is the program's.
    kit.keys.enabled = (kit.flags & TSR_POPUP) && tsr_reg.popup_enabled;
    bool hot = relay_keys(&kit.keys, &kit.store, buf, (size_t)n, pass, after);
    to_child += pass;
    send_to_child();
    if (hot) hotkey(after);
}

// The real terminal hangs up or the copy is ended: the same reaches every
// process of the session, stopped ones woken to see it.
void hang_up_session(void)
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

void wait_shell(void)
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
        while (read(kit.sigfd, &si, sizeof si) == (ssize_t)sizeof si) {
        }
        // Whatever it writes while it ends must not hold it up.
        char buf[4096];
        if (kit.master >= 0 && (pf[1].revents & POLLIN)) (void)!read(kit.master, buf, sizeof buf);
    }
    kill(kit.shell, SIGKILL);
    waitpid(kit.shell, nullptr, 0);
    kit.shell_gone = true;
}

void terminal_back(void)
{
    if (!tty_raw) return;
    write_all(kit.tty_out, term_reset_seq, std::strlen(term_reset_seq));
    tcsetattr(kit.tty_in, TCSAFLUSH, &saved_tty);
    tty_raw = false;
}

bool utf8_terminal(void)
{
    std::setlocale(LC_CTYPE, "");
    const char *cs = nl_langinfo(CODESET);
    return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

// What tsr_hook(0) prints (the banner) becomes the first output of the
// session, so that it shows above the shell's prompt.
std::string capture_hook(void)
{
    std::string text;
    int p[2];
    std::fflush(stdout);
    if (pipe2(p, O_CLOEXEC | O_NONBLOCK) < 0) {
        tsr_hook(0);
        return text;
    }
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
        for (ssize_t i = 0; i < n; i++) {
            if (buf[i] == '\n' && (text.empty() || text.back() != '\r')) text += '\r';
            text += buf[i];
        }
    }
    close(p[0]);
    return text;
}

int start_shell(void)
{
    winsize ws = {ST_ROWS, ST_COLS, 0, 0};
    termios tio = saved_tty;
    const char *sh = std::getenv("SHELL");
    if (!sh || !*sh) sh = "/bin/sh";
    // The session's terminal is libvterm's, an xterm with 256 and direct
    // colours, always 80 x 25.
    setenv("TERM", "xterm-256color", 1);
    unsetenv("COLUMNS");
    unsetenv("LINES");
    pid_t pid = forkpty(&kit.master, nullptr, &tio, &ws);
    if (pid < 0) return -1;
    if (pid == 0) {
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

} // namespace

void kit_flush(void)
{
    if (kit.view.out.empty()) return;
    write_all(kit.tty_out, kit.view.out.data(), kit.view.out.size());
    kit.view.out.clear();
}

bool kit_size_changed(void)
{
    winsize ws;
    bool small = false;
    if (ioctl(kit.tty_out, TIOCGWINSZ, &ws) == 0 && ws.ws_row && ws.ws_col)
        small = ws.ws_row < ST_ROWS || ws.ws_col < ST_COLS;
    if (small == kit.small) return false;
    kit.small = small;
    if (small) draw_notice();
    else view_invalidate(&kit.view);
    return true;
}

void kit_signals(void)
{
    signalfd_siginfo si;
    while (read(kit.sigfd, &si, sizeof si) == (ssize_t)sizeof si) {
        switch (si.ssi_signo) {
        case SIGCHLD: {
            int status;
            if (!kit.shell_gone && waitpid(kit.shell, &status, WNOHANG) == kit.shell) kit.shell_gone = true;
            break;
        }
        case SIGWINCH:
            break;  // the caller looks at the size
        default:
            kit_end(0);  // SIGHUP, SIGTERM, SIGINT, SIGQUIT
        }
    }
}

void kit_end(int code)
{
    reader_stop();
    // The session's processes see the hang-up before their terminal goes,
    // so that they can act on it.
    hang_up_session();
    wait_shell();
    if (kit.master >= 0) {
        close(kit.master);
        kit.master = -1;
    }
    hang_up_session();  // what is left of the session, in the background
    reg_drop();
    terminal_back();
    std::exit(code);
}

int tsr_set_stack(void *, void *) { return 0; }

int tsr_install(uint8_t scan, uint8_t shift, uint16_t flags, unsigned)
{
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "ringbox: stays resident only in a terminal (standard input and output)\n");
        return -1;
    }
    if (!utf8_terminal()) {
        std::fprintf(stderr, "ringbox: this terminal is not set for UTF-8 (see LANG and LC_ALL); "
                             "the resident session needs a UTF-8 terminal\n");
        return -1;
    }
    if (tcgetattr(STDIN_FILENO, &saved_tty) < 0) {
        std::perror("ringbox: terminal");
        return -1;
    }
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
    kit.modes = modes_default;
    store_init(&kit.store);
    kit.store.answer = answer;
    view_init(&kit.view);
    pc_frontend_set(&kit_frontend);
    std::string banner = capture_hook();

    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGCHLD, SIGWINCH, SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    kit.sigfd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    signal(SIGPIPE, SIG_IGN);
    if (kit.sigfd < 0 || start_shell() < 0) {
        std::perror("ringbox: session");
        reg_drop();
        return -1;
    }

    termios raw = saved_tty;
    cfmakeraw(&raw);
    tcsetattr(kit.tty_in, TCSAFLUSH, &raw);
    tty_raw = true;
    write_all(kit.tty_out, "\x1b[?1049h", 8);
    store_write(&kit.store, banner.data(), banner.size());
    reader_start();
    kit.small = false;
    kit_size_changed();
    draw_session();

    for (;;) {
        if (kit.shell_gone) {
            // Show the shell's last words, then end.
            reader_stop();
            read_output();
            draw_session();
            kit_end(0);
        }
        // The pty is read here unless the reader has it.
        bool pty_in = !(rd.running && reader_has_pty());
        pollfd p[5] = {
            {kit.tty_in, POLLIN, 0},
            {(pty_in || !to_child.empty()) ? kit.master : -1,
             (short)((pty_in ? POLLIN : 0) | (to_child.empty() ? 0 : POLLOUT)), 0},
            {kit.sigfd, POLLIN, 0},
            {rd.ready_fd, POLLIN, 0},
            {reg_fd(), POLLIN, 0},
        };
        int timeout = -1;
        if (output_pending()) {
            timeout = 0;  // a batch parsed, more waiting: look at the keys, then on
        } else if (frame_due) {
            long long left = last_frame_ns + FRAME_GAP_MS * 1000000LL - now_ns();
            timeout = left <= 0 ? 0 : (int)((left + 999999) / 1000000);
        } else if (!kit.keys.held.empty()) {
            timeout = 25;  // an unfinished mouse report: give it up after a while
        }
        int ready = poll(p, p[4].fd >= 0 ? 5 : 4, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            kit_end(1);
        }
        if (ready == 0 && output_pending()) {
            if (!read_output()) {
                draw_session();
                kit_end(0);
            }
            continue;
        }
        if (ready == 0) {
            if (frame_due) draw_session();
            if (!kit.keys.held.empty()) {
                to_child += kit.keys.held;
                kit.keys.held.clear();
                send_to_child();
            }
            continue;
        }
        if (p[2].revents) {
            kit_signals();
            if (kit_size_changed() && !kit.small) draw_session();
        }
        if (p[1].revents & (POLLOUT | POLLHUP | POLLERR)) send_to_child();
        bool output = (pty_in && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) || (p[3].revents & POLLIN);
        if (output) {
            if (!read_output()) {
                draw_session();
                kit_end(0);
            }
        }
        if (p[0].revents) read_keys();
        if (p[4].fd >= 0 && p[4].revents) reg_service();
    }
}
