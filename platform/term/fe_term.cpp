// The terminal front end: video memory shown on the terminal in frames of
// terminfo's strings (termframe), the terminal's bytes decoded into BIOS
// keystrokes. ncursesw gives its key strings and capabilities and sets up
// and puts back its screen; raw mode and the way back are rawmode's.
// Started on the first use of the screen or keyboard; the terminal is put
// back on every way out.
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include <curses.h>
#include <term.h>

#include "cp437.h"
#include "keydecode.h"
#include "keyread.h"
#include "pc.h"
#include "pc_term.h"
#include "rawmode.h"
#include "termcolor.h"
#include "termframe.h"

namespace {

int in_fd = -1, out_fd = -1;
SCREEN *term_screen;
volatile sig_atomic_t resized;
volatile sig_atomic_t continued;  // stopped and continued: to be set up and drawn again
int wake_pipe[2] = {-1, -1};
std::string cursor_back;  // restores the cursor saved with the caller's screen

term_frame frame;
bool too_small;

// An 80 x 24 terminal runs the programs too: the PC's 25th row is simply
// not shown there.
enum { MIN_ROWS = PC_ROWS - 1 };

bool below_minimum(int rows, int cols) { return rows < MIN_ROWS || cols < PC_COLS; }

key_reader reader;
std::vector<keydec_key> key_table;
std::vector<std::string> key_strings;

const char *program_name(void) { return program_invocation_short_name; }

bool terminal_size(int *rows, int *cols)
{
    struct winsize ws;
    if (ioctl(out_fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
    *rows = ws.ws_row;
    *cols = ws.ws_col;
    return true;
}

// Writes all of the frame's bytes; a terminal that takes none is gone.
void flush_frame(void)
{
    const std::string &s = frame.out;
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = write(out_fd, s.data() + done, s.size() - done);
        if (n > 0) {
            done += (size_t)n;
        } else if (n < 0 && errno == EAGAIN) {
            struct pollfd p = {out_fd, POLLOUT, 0};
            poll(&p, 1, -1);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    frame.out.clear();
}

void restore_at_exit(void)
{
    if (!raw_on()) return;
    raw_leave(nullptr, 0, TCSANOW);  // the modes first, as on every way out
    // curses believes the pen, the cursor's shape and place are as its
    // own refresh on starting left them: they are made so before it ends.
    frame.out += tf_string("sgr0") + tf_string("cnorm");
    int y, x;
    getyx(curscr, y, x);
    tf_jump(&frame, y, x);
    flush_frame();
    endwin();
    // endwin ends with a carriage return after leaving the alternate
    // screen, which loses the column of the caller's cursor; the cursor
    // saved on entering it is restored once more.
    if (!cursor_back.empty()) {
        ssize_t ignored = write(out_fd, cursor_back.data(), cursor_back.size());
        (void)ignored;
    }
}

void on_deadly_signal(int sig)
{
    raw_leave_now();
    // SA_RESETHAND gave the default action back: die of the same signal.
    raise(sig);
}

void on_winch(int)
{
    int saved = errno;
    resized = 1;
    char c = 1;
    ssize_t ignored = write(wake_pipe[1], &c, 1);
    (void)ignored;
    errno = saved;
}

// Stopped (kill -TSTP; the keyboard's suspend is a key in raw mode): the
// caller's terminal while stopped, ours again on continuing.
void on_stop(int)
{
    int saved = errno;
    if (raw_stop()) {
        continued = 1;
        char c = 1;
        ssize_t ignored = write(wake_pipe[1], &c, 1);
        (void)ignored;
    }
    errno = saved;
}

void catch_signals(void)
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_deadly_signal;
    sa.sa_flags = (int)(SA_RESETHAND | SA_NODEFER);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
        sigaction(sig, &sa, nullptr);
    sa.sa_handler = on_winch;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
    sa.sa_handler = on_stop;
    sigaction(SIGTSTP, &sa, nullptr);
}

void add_key(const char *cap, uint16_t key, uint8_t shift)
{
    const char *s = tigetstr(cap);
    if (!s || s == (const char *)-1 || s[0] != 0x1B || s[1] == '\0') return;
    key_strings.emplace_back(s);
    key_table.push_back({nullptr, key, shift});
}

void add_ext(const char *cap, int k, int mods)
{
    uint16_t key;
    uint8_t shift;
    keydec_extended(k, mods, &key, &shift);
    add_key(cap, key, shift);
}

// The terminal's own key strings, as terminfo gives them for keypad
// transmit mode (which curses switches on).
void load_key_strings(void)
{
    static const struct {
        const char *cap, *ext;  // standard name, extended (xterm) stem
        int k;
    } keys[] = {
        {"kcuu1", "kUP", KX_UP},    {"kcud1", "kDN", KX_DOWN}, {"kcuf1", "kRIT", KX_RIGHT}, {"kcub1", "kLFT", KX_LEFT},
        {"khome", "kHOM", KX_HOME}, {"kend", "kEND", KX_END},  {"kpp", "kPRV", KX_PGUP},    {"knp", "kNXT", KX_PGDN},
        {"kich1", "kIC", KX_INS},   {"kdch1", "kDC", KX_DEL},  {"kb2", nullptr, KX_CENTER},
    };
    for (const auto &k : keys) {
        add_ext(k.cap, k.k, 0);
        if (!k.ext) continue;
        // kUP5 is Ctrl-Up: the digit is xterm's modifier parameter.
        for (int param = 2; param <= 8; param++) {
            std::string name = std::string(k.ext) + (param == 2 ? "" : std::to_string(param));
            int bits = param - 1;
            int mods = (bits & 1 ? KM_SHIFT : 0) | (bits & 2 ? KM_ALT : 0) | (bits & 4 ? KM_CTRL : 0);
            add_ext(name.c_str(), k.k, mods);
        }
    }
    // kf1-kf12 plain, kf13-24 Shift, kf25-36 Ctrl, kf37-48 Ctrl-Shift, kf49-60 Alt
    static const int fmods[5] = {0, KM_SHIFT, KM_CTRL, KM_CTRL | KM_SHIFT, KM_ALT};
    for (int n = 1; n <= 60; n++) {
        std::string name = "kf" + std::to_string(n);
        add_ext(name.c_str(), KX_F1 + (n - 1) % 12, fmods[(n - 1) / 12]);
    }
    uint16_t key;
    uint8_t shift;
    if (keydec_ascii('\t', KM_SHIFT, &key, &shift)) add_key("kcbt", key, shift);
    if (keydec_ascii('\r', 0, &key, &shift)) add_key("kent", key, shift);
    for (size_t i = 0; i < key_table.size(); i++) key_table[i].seq = key_strings[i].c_str();
    keydec_set_table(&reader.keys, key_table.data(), (int)key_table.size());
}

// What endwin would send, for the ways out through a signal.
void build_restore_bytes(void)
{
    std::string restore_bytes;
    for (const char *cap : {"sgr0", "op", "cnorm", "rmkx", "rmcup"}) restore_bytes += tf_string(cap);
    raw_set_screen_back(restore_bytes);
    // Only where leaving the alternate screen restores a saved cursor (as
    // xterm's mode 1049 does) is there one to restore again.
    const char *rmcup = tigetstr("rmcup");
    if (rmcup && rmcup != (const char *)-1 &&
        (std::strstr(rmcup, "\x1b[?1049l") ||
         std::strstr(rmcup,
                     "\x1b"
                     "8")))
        cursor_back = "\x1b"
                      "8";
}

enum term_palette colours(void)
{
    if (!has_colors() || start_color() == ERR) return TP_MONO;
    return term_palette_of(COLORS, COLOR_PAIRS);
}

[[noreturn]] void refuse(int rows, int cols)
{
    // The size needed comes first, so that a narrow terminal wrapping the
    // line still shows it whole.
    std::fprintf(stderr, "%s needs %d x %d (columns x rows) or more;\nthis terminal is %d x %d.\n", program_name(),
                 PC_COLS, (int)MIN_ROWS, cols, rows);
    std::exit(1);
}

void show_notice(int rows, int cols)
{
    char line[2][96];
    std::snprintf(line[0], sizeof line[0], "The screen needs at least %d x %d;", PC_COLS, (int)MIN_ROWS);
    std::snprintf(line[1], sizeof line[1], "the terminal is %d x %d. Make it larger.", cols, rows);
    const char *const text[2] = {line[0], line[1]};
    tf_resize(&frame, rows, cols);
    tf_message(&frame, text, 2);
    flush_frame();
}

void present(void);

// Back from being stopped: the modes, keypad and alternate screen again,
// and the whole screen drawn afresh.
void resume(void)
{
    continued = 0;
    raw_again();
    frame.out += tf_string("smcup") + tf_string("smkx");
    flush_frame();
    tf_resize(&frame, frame.rows, frame.cols);
    frame.shape = -1;
    resized = 1;  // the size may have changed meanwhile
}

void handle_resize(void)
{
    resized = 0;
    char drain[64];
    while (read(wake_pipe[0], drain, sizeof drain) > 0) {}
    int rows, cols;
    if (!terminal_size(&rows, &cols)) return;
    resizeterm(rows, cols);
    too_small = below_minimum(rows, cols);
    if (too_small) {
        show_notice(rows, cols);
        return;
    }
    tf_resize(&frame, rows, cols);
    present();
}

int cursor_shape(void)
{
    if (!pc_cursor_visible()) return 0;
    // A cursor of half the cell or more is a block; a thin one a line.
    int cell = pc_bios.mode == 7 ? 14 : 8;
    int height = pc_bios.cur_end - pc_bios.cur_start + 1;
    return height * 2 >= cell ? 2 : 1;
}

void present(void)
{
    if (continued) resume();
    if (!raw_on()) return;
    if (resized) handle_resize();
    if (too_small) return;
    // On a terminal one row short the 25th row is not drawn at all.
    int rows = frame.rows < PC_ROWS ? frame.rows : PC_ROWS;
    tf_draw(&frame, pc_vram, rows, pc_bios.cur_row, pc_bios.cur_col, cursor_shape());
    flush_frame();
}

[[noreturn]] void terminal_gone(void)
{
    raw_leave_now();  // nothing to show it on; the modes back
    std::_Exit(1);
}

// The keystrokes into the keyboard queue (we ask the terminal nothing: no
// answers come), until the time is over; a resize or a stop and continue
// meanwhile is taken as it comes.
int wait_input(int timeout_ms)
{
    if (!raw_on()) return 0;
    const long long until = keyread_deadline(timeout_ms);
    for (;;) {
        pollfd wake = {wake_pipe[0], POLLIN, 0};
        int got = keyread_wait(&reader, &wake, 1, until);
        if (got == KEYREAD_GONE) terminal_gone();
        if (continued) resume();
        if (resized) handle_resize();
        if (got != KEYREAD_OTHER) return got == KEYREAD_KEYS;
    }
}

void ring(void)
{
    if (raw_on()) beep();
}

int open_tty(void)
{
    int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    return fd;
}

void start(void)
{
    in_fd = isatty(STDIN_FILENO) ? STDIN_FILENO : -1;
    out_fd = isatty(STDOUT_FILENO) ? STDOUT_FILENO : -1;
    if (in_fd < 0 || out_fd < 0) {
        int tty = open_tty();
        if (tty < 0) {
            std::fprintf(stderr, "%s needs a terminal to run in\n", program_name());
            std::exit(1);
        }
        if (in_fd < 0) in_fd = tty;
        if (out_fd < 0) out_fd = tty;
    }
    int rows = PC_ROWS, cols = PC_COLS;
    if (terminal_size(&rows, &cols) && below_minimum(rows, cols)) refuse(rows, cols);

    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");

    raw_save(in_fd);
    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror(program_name());
        std::exit(1);
    }
    // The caller's cursor, saved where restoring it once more after the
    // alternate screen finds it: not every terminal keeps the alternate
    // screen's own save in that place (tmux does not).
    if (isatty(out_fd)) {
        ssize_t ignored = write(out_fd,
                                "\x1b"
                                "7",
                                2);
        (void)ignored;
    }
    FILE *out = fdopen(dup(out_fd), "w");
    FILE *in = fdopen(dup(in_fd), "r");
    term_screen = out && in ? newterm(nullptr, out, in) : nullptr;
    // The frames place the cursor anywhere: a terminal without cursor
    // addressing cannot show them.
    const char *cup = term_screen ? tigetstr("cup") : nullptr;
    if (term_screen && (!cup || cup == (const char *)-1)) {
        endwin();
        term_screen = nullptr;
    }
    if (!term_screen) {
        const char *term = std::getenv("TERM");
        std::fprintf(stderr, "%s cannot drive this terminal (TERM=%s)\n", program_name(), term ? term : "");
        std::exit(1);
    }
    build_restore_bytes();
    std::atexit(restore_at_exit);
    catch_signals();

    // Raw as the kit's terminal is: the frames and the keys are our own.
    raw_enter(in_fd, out_fd, TCSADRAIN);
    keypad(stdscr, TRUE);
    enum term_palette palette = colours();

    keyread_init(&reader, in_fd);
    load_key_strings();

    // What curses has to send on starting goes out now; the frames are
    // written beside it from here on.
    refresh();
    // Its size may have changed while starting.
    if (terminal_size(&rows, &cols)) resizeterm(rows, cols);
    tf_init(&frame, palette, LINES, COLS);
    too_small = below_minimum(LINES, COLS);
    if (too_small) show_notice(LINES, COLS);
}

void start_once(void)
{
    if (!term_screen) start();
}

}  // namespace

const pc_frontend term_frontend = {present, wait_input, ring, start_once};
