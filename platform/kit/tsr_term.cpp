// The real terminal: raw mode while the session runs, what the kit asks of
// it at the start, writes to it, and what the kit puts back at the end.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rawmode.h"
#include "tsr_kit.h"

namespace {

bool alt_escape_set;  // the kit turned xterm's ESC-prefixed Alt on
int alt_through;      // the way it was set through a multiplexer, if one

// The shell starts at once; the answers to what the kit asked at the start
// are taken out of the keys as they come, until the cursor's place has
// come or ANSWER_MS have passed. Later bytes are keys like any others.
enum { ANSWER_MS = 1000 };
struct start_answers {
    bool due;
    long long until_ms;
    answer_split split;
};
start_answers answers;

long long now_ms(void)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

// Where the cursor was: the store's cursor goes there before the session's
// first output.
void cursor_answer(int row, int col)
{
    char move[32];
    int n = std::snprintf(move, sizeof move, "\x1b[%d;%dH", row, col);
    out_drain();
    out_store_start(move, (size_t)n);
}

// xterm's Alt setting: ESC-prefixed Alt asked for when it is off, after
// the output relayed so far.
void alt_answer(int mode)
{
    if (mode != 2) return;
    out_drain();
    term_write("\x1b[?1036h", 8);
    alt_escape_set = true;
}

// The cursor's shape (DECRQSS): asked where a terminal that does not
// know the request shows nothing of it. VT-style parsers (tmux's too)
// drop a DCS string they do not know; the Linux console prints it, and
// GNU screen hands its text to its own terminal, which prints it.
bool ask_cursor_shape(void)
{
    const char *term = std::getenv("TERM");
    if (!term || !*term || std::strncmp(term, "linux", 5) == 0 || std::getenv("STY")) return false;
    if (std::strncmp(term, "screen", 6) == 0 && !std::getenv("TMUX")) return false;
    static const char ask[] = "\x1bP$q q\x1b\\";
    term_write(ask, sizeof ask - 1);
    return true;
}

// The cursor's place ends the answers: it was asked last.
int take_answer(const key_event *e, void *)
{
    if (e->kind == KE_MODE && e->a == 1036) {
        alt_answer(e->b);
        return ANSWER_TAKEN;
    }
    if (e->kind == KE_SETTING) {
        if (e->a == 1 && e->b >= 0) modes_own_cursor = e->b;
        return ANSWER_TAKEN;
    }
    if (e->kind != KE_CURSOR) return ANSWER_KEYS;
    answers.due = false;
    cursor_answer(e->a, e->b);
    return ANSWER_LAST;
}

}  // namespace

void term_start(void)
{
    raw_enter(kit.tty_in, kit.tty_out, TCSAFLUSH);
    // Whether xterm's Alt sends ESC first (mode 1036), then where the
    // cursor is. Every terminal answers the second, in order, so it ends
    // the answers. Only xterm itself is asked the first, found by what it
    // sets in its children: others that call themselves xterm print the
    // request's last byte (zutty, the Linux console).
    // Through a multiplexer the answer would not come in time: xterm keeps
    // its own setting to restore instead.
    int way = alt_way();
    if (way == ALT_ASK) term_write("\x1b[?1036$p", 10);
    std::string set = alt_set(way);
    if (!set.empty()) {
        term_write(set.data(), set.size());
        alt_through = way;
    }
    bool shape_due = ask_cursor_shape();
    term_write("\x1b[6n", 4);
    answers.due = true;
    answers.until_ms = now_ms() + ANSWER_MS;
    keydec_init(&answers.split.keys);
    answers.split.keys.cursor_due = true;
    answers.split.keys.setting_due = shape_due;
    answers.split.take = take_answer;
    out_hold_store(ANSWER_MS);
}

int term_answer_wait(void)
{
    if (!answers.due) return -1;
    long long left = answers.until_ms - now_ms();
    return left > 0 ? (int)left : 0;
}

void term_answers(const uint8_t *buf, size_t n, std::string *earlier, std::string *keys)
{
    if (!answers.due) {
        if (n) keys->append((const char *)buf, n);
        return;
    }
    // An answer the read may have cut waits while there is time.
    bool overdue = now_ms() >= answers.until_ms;
    answers_split(&answers.split, buf, n, !overdue, earlier, keys);
    if (overdue) answers.due = false;
}

bool term_size(int *rows, int *cols)
{
    winsize ws;
    if (ioctl(kit.tty_out, TIOCGWINSZ, &ws) < 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
    *rows = ws.ws_row;
    *cols = ws.ws_col;
    return true;
}

void term_write(const char *p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(kit.tty_out, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd pf = {kit.tty_out, POLLOUT, 0};
                poll(&pf, 1, 1000);
                continue;
            }
            return;  // the terminal is gone: nothing more to show
        }
        p += w;
        n -= (size_t)w;
    }
}

void kit_flush(void)
{
    if (kit.view.out.empty()) return;
    term_write(kit.view.out.data(), kit.view.out.size());
    kit.view.out.clear();
}

void term_back(void)
{
    if (!raw_on()) return;
    std::string out = kit.popup_on_alt ? "\x1b[?1049l" : "";
    out += modes_left_on(&kit.store);
    if (alt_escape_set) out += "\x1b[?1036l";
    out += alt_put_back(alt_through);
    // Keys typed for the session's programs are dropped, not left to the
    // caller's shell.
    raw_leave(out.data(), out.size(), TCSAFLUSH);
}
