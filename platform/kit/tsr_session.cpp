// The resident session: its record and the one start that fills it for
// both hosts; the session host's install (checks, guard, registration,
// signals, threads, shell), its poll loop, which relays keys and output
// between the real terminal and the session's pty, and its end.
#include "tsr_session.h"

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
#include "tsr_altkey.h"
#include "tsr_guard.h"
#include "tsr_popup.h"
#include "tsr_reg.h"
#include "tsr_relay_in.h"
#include "tsr_relay_out.h"
#include "tsr_shell.h"
#include "tsr_term.h"
#include "tsr_view.h"

// The session. "main" is the thread of the poll loop, in which the pop-up
// runs too; the output relay's threads are the parser and the sender.
struct kit_session {
    // The screen as the session's output left it. The parser thread
    // writes it while the relay runs; it is main's between out_sync (or
    // out_drain) and the next out_read, for an echo parsed inline, and
    // before the relay starts.
    tsr_store store;
    tsr_view view;  // main: what the terminal shows
    // main, but for term.out, which the sender thread writes to as well
    // (set before the threads start).
    kit_term term;
    key_relay keys;        // main: the hotkey taken out of the keys
    std::string to_child;  // main: keys the session's program has not taken yet
    kit_shell shell;       // main
    out_relay relay;       // the relay's own rules (tsr_relay_out.h)
    kit_popup popup;       // main
    int sigfd;             // main: SIGWINCH, SIGCHLD and the ending signals
    uint16_t flags;        // set once: the install flags
};

namespace {

kit_session the_session;  // the program's one

// Keys the session's program has not taken yet, at most this many: the
// terminal is read all the same, so that the hotkey is seen whenever it
// is pressed, and keys beyond the bound are dropped (a paste of more than
// a megabyte into a program that reads nothing loses its end).
enum { KEYS_MAX = 1 << 20 };

// The relay's ends: the pty, the terminal, the store.
kit_session *of(void *user) { return static_cast<kit_session *>(user); }
ssize_t pty_read(void *user, char *buf, size_t n) { return read(of(user)->shell.master, buf, n); }
void to_terminal(void *user, const char *p, size_t n) { kit_term_write(&of(user)->term, p, n); }
void to_store(void *user, const char *p, size_t n) { store_write(&of(user)->store, p, n); }
size_t store_skip(void *user, const char *p, size_t n, std::string *pens, size_t *simple)
{
    return store_skippable(&of(user)->store, p, n, pens, simple);
}

void send_to_child(kit_session *s)
{
    while (!s->to_child.empty()) {
        ssize_t w = write(s->shell.master, s->to_child.data(), s->to_child.size());
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN) s->to_child.clear();
            return;
        }
        s->to_child.erase(0, (size_t)w);
    }
}

void hotkey(kit_session *s, const std::string &after)
{
    bool text_mode = pc_bios.mode <= 3 || pc_bios.mode == 7;
    if ((s->flags & TSR_TEXTONLY) && !text_mode) {
        out_sync(&s->relay);  // the bell after what was relayed, never inside it
        kit_term_write(&s->term, "\a", 1);
        s->to_child += after;  // no pop-up: what came after it is the program's
        send_to_child(s);
        return;
    }
    kit_popup_run(&s->popup, after);
}

// Keys for the session, the hotkey taken out.
void take_keys(kit_session *s, const std::string &keys)
{
    std::string pass, after;
    // Released, or never to pop up: the hotkey is the program's.
    s->keys.enabled = (s->flags & TSR_POPUP) && tsr_reg.popup_enabled;
    bool hot = relay_keys(&s->keys, (const uint8_t *)keys.data(), keys.size(), pass, after);
    s->to_child.append(pass, 0, KEYS_MAX - std::min<size_t>(KEYS_MAX, s->to_child.size()));
    send_to_child(s);
    if (hot) hotkey(s, after);
}

void read_keys(kit_session *s)
{
    uint8_t buf[4096];
    ssize_t n = read(s->term.in, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) session_end(s, 0);  // the terminal hung up
    std::string earlier, keys;
    kit_term_answers(&s->term, buf, (size_t)n, &earlier, &keys);
    if (!earlier.empty()) take_keys(s, earlier);
    take_keys(s, keys);
}

// The terminal's answers did not all come in time: a part of one held
// back is the program's, as typed.
void answers_overdue(kit_session *s)
{
    std::string earlier, keys;
    kit_term_answers(&s->term, nullptr, 0, &earlier, &keys);
    if (!earlier.empty()) take_keys(s, earlier);
}

void resized(kit_session *s)
{
    int rows, cols;
    if (!kit_term_size(&s->term, &rows, &cols) || (rows == s->term.rows && cols == s->term.cols)) return;
    // The store takes the new size after the output written at the old one.
    out_sync(&s->relay);
    s->term.rows = rows;
    s->term.cols = cols;
    store_resize(&s->store, std::min<int>(rows, KIT_MAX_ROWS), std::min<int>(cols, KIT_MAX_COLS));
    shell_resize(&s->shell, std::min<int>(rows, KIT_MAX_ROWS), cols);
}

// ---- the session host's install, one step each

}  // namespace

// The session stays resident only in a UTF-8 terminal on the standard
// input and output.
bool session_can_install(void)
{
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "ringbox: stays resident only in a terminal (standard input and output)\n");
        return false;
    }
    std::setlocale(LC_CTYPE, "");
    const char *cs = nl_langinfo(CODESET);
    if (!cs || (std::strcmp(cs, "UTF-8") != 0 && std::strcmp(cs, "utf8") != 0)) {
        std::fprintf(stderr, "ringbox: the locale is not UTF-8; set LANG=C.UTF-8, unset LC_ALL\n");
        return false;
    }
    return true;
}

namespace {

// The program ends while resident (dos_exit, as the screen library's
// fatal does): a pop-up that is up gives the terminal back, then the
// session ends as on a hang-up, the threads stopped first.
void session_exit(int status)
{
    kit_popup_end(&the_session.popup);
    session_end(&the_session, status);
}

// The program's main has shown what tsr_hook(0) prints on the terminal:
// the kit's own call of it goes only into the store, so that the store
// knows the screen it starts from.
void hook_into_store(kit_session *s)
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
        store_write(&s->store, text.data(), text.size());
    }
    close(p[0]);
}

// The signals the poll loop takes from a descriptor, blocked everywhere
// else (the output's threads too: they start after).
void block_signals(kit_session *s)
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGCHLD, SIGWINCH, SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    s->sigfd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    s->popup.sigfd = s->sigfd;
    signal(SIGPIPE, SIG_IGN);  // the kit's own writes; the session's processes get the default
}

// The output's sender and parser threads, then the shell: without them
// the session does not start.
bool start_relay_and_shell(kit_session *s)
{
    if (!out_start(&s->relay)) {
        std::fprintf(stderr, "ringbox: the session's output threads cannot start\n");
        reg_drop();
        return false;
    }
    if (s->sigfd < 0 ||
        shell_start(&s->shell, s->term.in, std::min<int>(s->term.rows, KIT_MAX_ROWS), s->term.cols) < 0) {
        std::perror("ringbox: session");
        out_stop(&s->relay);
        reg_drop();
        return false;
    }
    return true;
}

// The shell has gone: what its last processes wrote is shown, then the end.
[[noreturn]] void session_over(kit_session *s)
{
    for (int i = 0; i < 64 && out_room(&s->relay) && out_read(&s->relay); i++) {
        pollfd p = {s->shell.master, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) break;
    }
    session_end(s, 0);
}

// Keys to the shell, its output to the terminal and the store, signals and
// the registration's requests, until the session ends.
[[noreturn]] void relay_loop(kit_session *s)
{
    enum { SLOT_TERMINAL, SLOT_PTY, SLOT_SIGNALS, SLOT_ROOM, SLOT_REGISTRATION, SLOTS };
    for (;;) {
        if (s->shell.gone) session_over(s);
        // Released (here or while a pop-up was up): xterm's Alt as it was.
        if (reg_fd() < 0) kit_term_alt_back(&s->term);
        bool output = out_room(&s->relay);
        short pty_events = (short)((output ? POLLIN : 0) | (s->to_child.empty() ? 0 : POLLOUT));
        pollfd p[SLOTS] = {};
        p[SLOT_TERMINAL] = {s->term.in, POLLIN, 0};
        p[SLOT_PTY] = {pty_events ? s->shell.master : -1, pty_events, 0};
        p[SLOT_SIGNALS] = {s->sigfd, POLLIN, 0};
        // No room: the parser says when it has made some (it may have
        // already; the descriptor stays readable until it is read).
        p[SLOT_ROOM] = {output ? -1 : out_wait_fd(&s->relay), POLLIN, 0};
        p[SLOT_REGISTRATION] = {reg_fd(), POLLIN, 0};
        int ready = poll(p, SLOTS, kit_term_answer_wait(&s->term));
        if (ready < 0) {
            if (errno == EINTR) continue;
            session_end(s, 1);
        }
        if (ready == 0) answers_overdue(s);
        if (p[SLOT_SIGNALS].revents) session_signals(s);
        short pty = p[SLOT_PTY].revents;
        if (pty & (POLLOUT | POLLHUP | POLLERR)) send_to_child(s);
        if (output && (pty & (POLLIN | POLLHUP | POLLERR)) && !out_read(&s->relay)) {
            out_sync(&s->relay);
            session_end(s, 0);
        }
        if (p[SLOT_ROOM].revents) out_clear_wake(&s->relay);
        if (p[SLOT_TERMINAL].revents) read_keys(s);
        if (p[SLOT_REGISTRATION].revents) reg_service();
    }
}

}  // namespace

kit_session *session_open(int rows, int cols, uint16_t flags, const term_kind &kind)
{
    kit_session *s = &the_session;
    s->flags = flags;
    s->sigfd = -1;
    s->term.in = STDIN_FILENO;
    s->term.out = STDOUT_FILENO;
    s->term.kind = kind;
    s->term.relay = &s->relay;
    s->term.rows = rows ? rows : ST_ROWS;
    s->term.cols = cols ? cols : ST_COLS;
    kit_term_size(&s->term, &s->term.rows, &s->term.cols);
    int keep_rows = rows ? rows : s->term.rows, keep_cols = cols ? cols : s->term.cols;
    store_init(&s->store, std::min<int>(keep_rows, KIT_MAX_ROWS), std::min<int>(keep_cols, KIT_MAX_COLS));
    view_init(&s->view, s->term.rows, s->term.cols);
    s->relay.user = s;
    s->relay.read = pty_read;
    s->relay.write = to_terminal;
    s->relay.parse = to_store;
    s->relay.skip = store_skip;
    s->popup.session = s;
    s->popup.store = &s->store;
    s->popup.view = &s->view;
    s->popup.term = &s->term;
    s->popup.sigfd = -1;
    kit_popup_bind(&s->popup);
    return s;
}

void session_show(kit_session *s, const std::string &bytes) { store_write(&s->store, bytes.data(), bytes.size()); }

void session_show_cells(kit_session *s, const tsr_store *from, int dy, int dx)
{
    tsr_store *to = &s->store;
    for (int r = 0; r < to->rows; r++) {
        int fr = r - dy;
        if (fr < 0 || fr >= from->rows) continue;
        tsr_cell *row = const_cast<tsr_cell *>(store_row(to, r));
        const tsr_cell *src = store_row(from, fr);
        for (int c = 0; c < to->cols; c++) {
            int fc = c - dx;
            if (fc < 0 || fc >= from->cols) continue;
            row[c] = src[fc];
            // Half a wide character at an edge is a blank.
            if ((row[c].width == 0 && c == 0) || (row[c].width == 2 && c == to->cols - 1)) {
                std::memset(&row[c], 0, sizeof row[c]);
                row[c].width = 1;
            }
            if (row[c].width == 2) to->wide[to->alt][to->rowmap[to->alt][r]] = 1;  // as putglyph marks it
        }
    }
    // The cursor where it lies; on the edge, hidden, where this screen
    // does not show it.
    int cr = from->cur_row + dy, cc = from->cur_col + dx;
    bool shown = cr >= 0 && cr < to->rows && cc >= 0 && cc < to->cols;
    char move[48];
    std::snprintf(move, sizeof move, "\x1b[%d;%dH", std::clamp(cr, 0, to->rows - 1) + 1,
                  std::clamp(cc, 0, to->cols - 1) + 1);
    store_write(to, move, std::strlen(move));
    if (!shown || !from->cursor_visible) store_write(to, "\x1b[?25l", 6);
}

void session_popup(kit_session *s, const std::string &typed) { kit_popup_run(&s->popup, typed); }

void session_sync(kit_session *s) { out_sync(&s->relay); }

int session_install(uint8_t scan, uint8_t shift, uint16_t flags, const term_kind &kind)
{
    if (!session_can_install()) return -1;
    int way = alt_way(kind);
    alt_advise(way);
    if (guard_start() < 0) {
        std::perror("ringbox: fork");
        return -1;
    }
    if (reg_create(scan) < 0) return -1;
    kit_session *s = session_open(0, 0, flags, kind);
    s->term.alt = way;
    s->keys.hk = hk_match{scan, (uint8_t)(shift & 0x0F)};
    pc_exit_set(session_exit);
    hook_into_store(s);
    block_signals(s);
    if (!start_relay_and_shell(s)) return -1;
    kit_term_start(&s->term);
    relay_loop(s);
}

bool session_signals(kit_session *s)
{
    bool size = false;
    signalfd_siginfo si;
    while (read(s->sigfd, &si, sizeof si) == (ssize_t)sizeof si) {
        switch (si.ssi_signo) {
        case SIGCHLD: {
            int status;
            if (!s->shell.gone && waitpid(s->shell.pid, &status, WNOHANG) == s->shell.pid) s->shell.gone = true;
            break;
        }
        case SIGWINCH: size = true; break;
        default: session_end(s, 0);  // SIGHUP, SIGTERM, SIGINT, SIGQUIT
        }
    }
    if (size) resized(s);
    return size;
}

void session_end(kit_session *s, int code)
{
    out_stop(&s->relay);
    // The session's processes see the hang-up before their terminal goes,
    // so that they can act on it.
    shell_hang_up(&s->shell);
    shell_wait(&s->shell, s->sigfd);
    if (s->shell.master >= 0) {
        close(s->shell.master);
        s->shell.master = -1;
    }
    shell_hang_up(&s->shell);  // what is left of the session, in the background
    reg_drop();
    kit_term_back(&s->term, &s->store);
    std::exit(code);
}
