// The pick-up message, and what the modem answers while it is up: a modem
// that says the call could not be made (ERROR, NO DIALTONE, BUSY, NO
// ANSWER, or their digits) ends it at once, so that the call is neither
// shown nor logged as made.
#include <cstdio>
#include <cstring>

#include "conio.h"
#include "dial.h"
#include "screen.h"

namespace {

struct result_code {
    const char *word, *digits;
    int meaning;  // 1 the call goes on, -1 it was not made, 0 no answer to it
};

const result_code results[] = {
    {"OK", "0", 1},        {"CONNECT", "1", 1},  {"RING", "2", 0},     {"NO CARRIER", "3", 1},
    {"ERROR", "4", -1},    {"NO DIALTONE", "6", -1}, {"BUSY", "7", -1}, {"NO ANSWER", "8", -1},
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
            while (++n < 256 && com_ready(port) == 1 && com_getc(port) >= 0) {
            }
            *meaning = m;
            return 0;
        }
    }
    return 1;
}

} // namespace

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

int pickup(int port, const char *dialstr, char *answer)
{
    const char *str1 = "Pick up the phone when it starts ringing";
    const char *str2 = "Hit the spacebar when call is complete";
    const int uprow = 10, leftcol = 4;
    static char saved[4001];
    struct text_info ti, box;
    gettextinfo(&ti);
    gettext(1, 1, 80, 25, saved);

    // The dialog's own look, shadow included.
    int lowrow = uprow + 4;
    int longest = (int)(std::strlen(str1) > std::strlen(str2) ? std::strlen(str1) : std::strlen(str2));
    int rightcol = leftcol + longest + 2;
    if (dialog_shadow) {
        textbackground(BLACK);
        textcolor(WHITE);
        gettextinfo(&box);
        clear(uprow + 1, leftcol + 2, lowrow + 1, rightcol + 2, box.attribute);
    }
    textbackground(BLUE);
    textcolor(YELLOW);
    gettextinfo(&box);
    clear(uprow, leftcol, lowrow, rightcol, box.attribute);
    doublebox(uprow, leftcol, lowrow, rightcol, box.attribute);
    catsay(uprow + 1, leftcol + 1, str1, box.attribute);
    catsay(uprow + 2, leftcol + 1, str2, box.attribute);
    catsay(uprow + 3, leftcol + 1, " ", box.attribute);
    textcolor(YELLOW | BLINK);
    gotoxy(leftcol + 2, uprow + 4);
    putch('_');

    // The modem is read until its answer to the dial has come; after
    // that only the key closes the message.
    reply r = {};
    int meaning = 0;
    int listening = 1;
    for (;;) {
        // The keyboard first, so that the message is on the screen before
        // an answer that was already waiting takes it down.
        int key = kbhit();
        if (listening) listening = listen(port, &r, dialstr, answer, &meaning);
        if (meaning < 0) break;
        if (!listening || key) {
            int key = getch();
            if (key == 0) getch();  // an extended key's scan code
            // An answer that came with the key still counts.
            if (listening) listen(port, &r, dialstr, answer, &meaning);
            break;
        }
    }

    textattr(ti.attribute);
    textmode(ti.currmode);
    puttext(1, 1, 80, 25, saved);
    gotoxy(ti.curx, ti.cury);
    return meaning < 0 ? -1 : 0;
}
