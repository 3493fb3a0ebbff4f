// The pick-up message, and what the modem answers while it is up: a modem
// that says the call could not be made (ERROR, NO DIALTONE, BUSY, NO
// ANSWER, or their digits) ends it at once, so that the call is neither
// shown nor logged as made.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "conio.h"
#include "dial.h"
#include "screen.h"

namespace {

struct result_code {
    const char *word, *digits;
    int meaning;  // 1 the call goes on, -1 it was not made, 0 no answer to it
};

const result_code results[] = {
    {"OK", "0", 1},     {"CONNECT", "1", 1},      {"RING", "2", 0},  {"NO CARRIER", "3", 1},
    {"ERROR", "4", -1}, {"NO DIALTONE", "6", -1}, {"BUSY", "7", -1}, {"NO ANSWER", "8", -1},
};

// The line the modem is writing; one longer than any result code is
// none.
struct reply {
    char line[MODEM_ANSWER_SIZE];
    size_t len;
    int overlong;
};

bool all_digits(const char *s)
{
    if (!*s) return false;
    for (; *s; s++)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// A byte of the modem's answer; at the end of a line, what it means. The
// dial string's echo is no answer, whatever it holds.
int take(reply *r, int c, const char *dialstr, char *answer)
{
    if (c != '\r' && c != '\n') {
        if (r->len + 1 < sizeof r->line) r->line[r->len++] = (char)c;
        else r->overlong = 1;
        return 0;
    }
    r->line[r->len] = '\0';
    int meaning = r->overlong || !std::strcmp(r->line, dialstr) ? 0 : modem_result(r->line);
    if (meaning) std::strcpy(answer, r->line);
    r->len = 0;
    r->overlong = 0;
    return meaning;
}

// Reads what the modem has sent so far. 1 while its answer to the dial
// may still come; 0 once it has come (*meaning says which) or the port
// cannot be read.
int listen(int port, reply *r, const char *dialstr, char *answer, int *meaning)
{
    // A line that never stops talking still lets the keyboard be read.
    for (int n = 0; n < 256; n++) {
        int ready = com_ready(port);
        if (ready < 0) return 0;
        if (ready == 0) return 1;
        int c = com_getc(port);
        if (c < 0) return 0;
        int m = take(r, c, dialstr, answer);
        if (m) {
            // The answer is read whole: the line feed after its carriage
            // return, and anything else already there, is taken too.
            while (++n < 256 && com_ready(port) == 1 && com_getc(port) >= 0) {}
            *meaning = m;
            return 0;
        }
    }
    return 1;
}

}  // namespace

int modem_result(const char *line)
{
    while (*line == ' ') line++;
    char word[MODEM_ANSWER_SIZE];
    std::snprintf(word, sizeof word, "%s", line);
    size_t n = std::strlen(word);
    while (n > 0 && word[n - 1] == ' ') word[--n] = '\0';
    for (const result_code &r : results)
        if (!std::strcmp(word, r.word) || !std::strcmp(word, r.digits)) return r.meaning;
    // CONNECT with the line's speed, in words or in the digits that
    // stand for it.
    if (!std::strncmp(word, "CONNECT ", 8) || all_digits(word)) return 1;
    return 0;
}

void modem_result_text(const char *answer, char *msg, size_t size)
{
    for (const result_code &r : results) {
        if (!std::strcmp(answer, r.digits)) {
            std::snprintf(msg, size, "Modem answered %s (%s), call not made", answer, r.word);
            return;
        }
    }
    std::snprintf(msg, size, "Modem answered %s, call not made", answer);
}

void pickup_ready(int port)
{
    // What the modem said to the strings before the dial string (their
    // echo, its OK or ERROR) is no answer to the call.
    for (int n = 0; n < 4096 && com_ready(port) == 1; n++)
        if (com_getc(port) < 0) break;
}

namespace {

struct pickup_wait {
    int port;
    const char *dialstr;
    char *answer;
    int meaning;
    std::time_t until;  // closes by itself then, or once answered; 0 never
};

// The modem is read until its answer to the dial has come; after that
// only the key closes the message, unless it closes by itself. A failing
// answer closes it at once.
int wait_call(void *arg)
{
    pickup_wait *w = static_cast<pickup_wait *>(arg);
    reply r = {};
    int listening = 1;
    for (;;) {
        // The keyboard first, so that the message is on the screen before
        // an answer that was already waiting takes it down.
        int key = kbhit();
        if (listening) listening = listen(w->port, &r, w->dialstr, w->answer, &w->meaning);
        if (w->meaning < 0) return 0;
        if (w->until && !key && (!listening || std::time(nullptr) >= w->until)) return 0;
        if (!listening || key) {
            key = getch();
            if (key == 0) getch();  // an extended key's scan code
            // An answer that came with the key still counts.
            if (listening) listen(w->port, &r, w->dialstr, w->answer, &w->meaning);
            return key;
        }
    }
}

}  // namespace

int pickup(int port, const char *dialstr, char *answer, int wait)
{
    pickup_wait w = {port, dialstr, answer, 0, wait > 0 ? std::time(nullptr) + wait : 0};
    dialog_with("Pick up the phone when it starts ringing", "Hit the spacebar when call is complete", 10, 4, wait_call,
                &w);
    return w.meaning < 0 ? -1 : w.meaning > 0 ? 1 : 0;
}
