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

// The shell starts at once; the answers to what the kit asked at the start
// are taken out of the keys as they come, until the cursor's place has
// come or ANSWER_MS have passed. Later bytes are keys like any others.
enum { ANSWER_MS = 1000 };
struct start_answers {
    bool due;
    long long until_ms;
    std::string carry;  // an answer the last read may have cut
};
start_answers answers;

long long now_ms(void)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

// An answer "ESC [ params final" at b[0], parameters as text: its length,
// 0 when b does not start one, -1 when it may be one the read cut.
int answer_at(const std::string &b, size_t at, std::string *params, char *final)
{
    if (b.size() - at < 2) return b[at] == 0x1B ? -1 : 0;
    if (b[at] != 0x1B || b[at + 1] != '[') return 0;
    for (size_t i = at + 2; i < b.size() && i < at + 32; i++) {
        char c = b[i];
        if ((c >= '0' && c <= '9') || c == ';' || c == '?' || c == '$') continue;
        if (c < 0x40 || c > 0x7E) return 0;
        *params = b.substr(at + 2, i - at - 2);
        *final = c;
        return (int)(i - at + 1);
    }
    return b.size() - at < 32 ? -1 : 0;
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

} // namespace

void term_start(void)
{
    raw_enter(kit.tty_in, kit.tty_out, TCSAFLUSH);
    // Whether xterm's Alt sends ESC first (mode 1036), then where the
    // cursor is. Every terminal answers the second, in order, so it ends
    // the answers. Only xterm itself is asked the first, found by what it
    // sets in its children: others that call themselves xterm print the
    // request's last byte (zutty, the Linux console).
    if (std::getenv("XTERM_VERSION")) term_write("\x1b[?1036$p", 10);
    term_write("\x1b[6n", 4);
    answers.due = true;
    answers.until_ms = now_ms() + ANSWER_MS;
    out_hold_store(ANSWER_MS);
}

int term_answer_wait(void)
{
    if (!answers.due) return -1;
    long long left = answers.until_ms - now_ms();
    return left > 0 ? (int)left : 0;
}

void term_answers(const uint8_t *buf, size_t n, std::string *keys)
{
    if (!answers.due) {
        if (n) keys->append((const char *)buf, n);
        return;
    }
    std::string got;
    got.swap(answers.carry);
    if (n) got.append((const char *)buf, n);
    bool overdue = now_ms() >= answers.until_ms;
    size_t i = 0;
    while (i < got.size() && answers.due) {
        std::string params;
        char final = 0;
        int len = answer_at(got, i, &params, &final);
        if (len < 0 && !overdue) {
            answers.carry = got.substr(i);
            i = got.size();
            break;
        }
        if (len <= 0) {
            *keys += got[i++];
            continue;
        }
        int a = 0, b = 0;
        if (final == 'R' && std::sscanf(params.c_str(), "%d;%d", &a, &b) == 2) {
            answers.due = false;
            cursor_answer(a, b);
        } else if (final == 'y' && std::sscanf(params.c_str(), "?1036;%d$", &a) == 1) {
            alt_answer(a);
        } else {
            keys->append(got, i, (size_t)len);
        }
        i += (size_t)len;
    }
    keys->append(got, i, std::string::npos);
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
    // Keys typed for the session's programs are dropped, not left to the
    // caller's shell.
    raw_leave(out.data(), out.size(), TCSAFLUSH);
}
