// The real terminal: raw mode while the session runs, what the kit asks of
// it at the start, writes to it, and what the kit puts back at the end.
#include "tsr_term.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "clock.h"
#include "rawmode.h"
#include "tsr_altkey.h"
#include "tsr_modes.h"

namespace {

// The shell starts at once; the answers to what the kit asked at the start
// are taken out of the keys as they come, until the cursor's place has
// come or ANSWER_MS have passed. Later bytes are keys like any others.
enum { ANSWER_MS = 1000 };

// Where the cursor was: the store's cursor goes there before the session's
// first output.
void cursor_answer(kit_term *t, int row, int col)
{
    char move[32];
    int n = std::snprintf(move, sizeof move, "\x1b[%d;%dH", row, col);
    out_drain(t->relay);
    out_store_start(t->relay, move, (size_t)n);
}

// xterm's Alt setting: ESC-prefixed Alt asked for when it is off, after
// the output relayed so far.
void alt_answer(kit_term *t, int mode)
{
    if (mode != 2) return;
    out_drain(t->relay);
    kit_term_write(t, "\x1b[?1036h", 8);
    t->alt_escape_set = true;
}

// The cursor's shape (DECRQSS): asked where a terminal that does not
// know the request shows nothing of it.
bool ask_cursor_shape(kit_term *t)
{
    if (!t->kind.dcs_quiet) return false;
    static const char ask[] = "\x1bP$q q\x1b\\";
    kit_term_write(t, ask, sizeof ask - 1);
    return true;
}

// The cursor's place ends the answers: it was asked last.
int take_answer(const key_event *e, void *arg)
{
    kit_term *t = static_cast<kit_term *>(arg);
    if (e->kind == KE_MODE && e->a == 1036) {
        alt_answer(t, e->b);
        return ANSWER_TAKEN;
    }
    if (e->kind == KE_SETTING) {
        if (e->a == 1 && e->b >= 0) t->own_cursor = e->b;
        return ANSWER_TAKEN;
    }
    if (e->kind != KE_CURSOR) return ANSWER_KEYS;
    t->answers_due = false;
    cursor_answer(t, e->a, e->b);
    return ANSWER_LAST;
}

// An answer the pop-up's reader took: the kit's, while they are due. The
// cursor's place ends them, for the reader too.
struct popup_reading {
    kit_term *t;
    key_reader *r;
};
popup_reading popup_reader;

void popup_answer(const key_event *e, void *arg)
{
    popup_reading *pr = static_cast<popup_reading *>(arg);
    if (pr->t->answers_due) take_answer(e, pr->t);
    if (!pr->t->answers_due) pr->r->keys.cursor_due = pr->r->keys.setting_due = false;
}

}  // namespace

void kit_term_popup_answers(kit_term *t, key_reader *r)
{
    if (!t->answers_due) return;
    r->keys.cursor_due = t->answers.keys.cursor_due;
    r->keys.setting_due = t->answers.keys.setting_due;
    popup_reader = {t, r};
    r->answer = popup_answer;
    r->answer_arg = &popup_reader;
}

void kit_term_start(kit_term *t)
{
    raw_enter(t->in, t->out, TCSAFLUSH);
    // Whether xterm's Alt sends ESC first (mode 1036), then where the
    // cursor is. Every terminal answers the second, in order, so it ends
    // the answers. Only xterm itself is asked the first, found by what it
    // sets in its children: others that call themselves xterm print the
    // request's last byte (zutty, the Linux console).
    // Through a multiplexer the answer would not come in time: xterm keeps
    // its own setting to restore instead.
    if (t->alt == ALT_ASK) kit_term_write(t, "\x1b[?1036$p", 10);
    std::string set = alt_set(t->alt);
    if (!set.empty()) {
        kit_term_write(t, set.data(), set.size());
        t->alt_through = t->alt;
    }
    bool shape_due = ask_cursor_shape(t);
    kit_term_write(t, "\x1b[6n", 4);
    t->answers_due = true;
    t->answers_until_ms = clock_ms() + ANSWER_MS;
    keydec_init(&t->answers.keys);
    t->answers.keys.cursor_due = true;
    t->answers.keys.setting_due = shape_due;
    t->answers.take = take_answer;
    t->answers.arg = t;
    out_hold_store(t->relay, ANSWER_MS);
}

int kit_term_answer_wait(const kit_term *t)
{
    if (!t->answers_due) return -1;
    long long left = t->answers_until_ms - clock_ms();
    return left > 0 ? (int)left : 0;
}

void kit_term_answers(kit_term *t, const uint8_t *buf, size_t n, std::string *earlier, std::string *keys)
{
    if (!t->answers_due) {
        if (n) keys->append((const char *)buf, n);
        return;
    }
    // An answer the read may have cut waits while there is time.
    bool overdue = clock_ms() >= t->answers_until_ms;
    answers_split(&t->answers, buf, n, !overdue, earlier, keys);
    if (overdue) t->answers_due = false;
}

bool kit_term_size(const kit_term *t, int *rows, int *cols)
{
    winsize ws;
    if (ioctl(t->out, TIOCGWINSZ, &ws) < 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
    *rows = ws.ws_row;
    *cols = ws.ws_col;
    return true;
}

void kit_term_write(const kit_term *t, const char *p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(t->out, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd pf = {t->out, POLLOUT, 0};
                poll(&pf, 1, 1000);
                continue;
            }
            return;  // the terminal is gone: nothing more to show
        }
        p += w;
        n -= (size_t)w;
    }
}

void kit_term_flush(const kit_term *t, tsr_view *v)
{
    if (v->out.empty()) return;
    kit_term_write(t, v->out.data(), v->out.size());
    v->out.clear();
}

void kit_term_alt_back(kit_term *t)
{
    std::string out = t->alt_escape_set ? "\x1b[?1036l" : "";
    out += alt_put_back(t->alt_through);
    if (out.empty()) return;
    out_drain(t->relay);
    kit_term_write(t, out.data(), out.size());
    t->alt_escape_set = false;
    t->alt_through = ALT_NONE;
}

void kit_term_back(kit_term *t, tsr_store *s)
{
    if (!raw_on()) return;
    std::string out = t->on_alt ? "\x1b[?1049l" : "";
    out += modes_left_on(s, t->own_cursor);
    if (t->alt_escape_set) out += "\x1b[?1036l";
    out += alt_put_back(t->alt_through);
    // Keys typed for the session's programs are dropped, not left to the
    // caller's shell.
    raw_leave(out.data(), out.size(), TCSAFLUSH);
}
