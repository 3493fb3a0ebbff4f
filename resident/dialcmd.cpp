// ringbox dial NUMBER: the number read as the pop-up reads a screen, the
// same dialer with the settings of ringbox.par, the long-distance suffix
// asked on the terminal, the call logged; what was done said on the
// terminal. With no terminal (a desktop's handler of tel: links, a script)
// nothing is asked and no suffix is taken.
#include "dialcmd.h"

#include <cstdio>
#include <cstring>

#include "dial.h"
#include "dos.h"
#include "firstrun.h"
#include "popup.h"
#include "shown.h"
#include "volpath.h"

namespace {

enum { ARG_MAX = 64, ROW = 80 };  // an argument longer than a number could be; a screen row

int16_t callflag = 1;  // the dialer's localcall
int messages;          // the dialer's messages so far

void say_error(const char *msg)
{
    // The reader's messages end in a line feed of their own.
    size_t n = std::strlen(msg);
    while (n > 0 && msg[n - 1] == '\n') n--;
    std::fprintf(stderr, "ringbox: %.*s\n", (int)n, msg);
    messages++;
}

const struct dial_host command_host = {say_error, &callflag};

int digit(int c) { return c >= '0' && c <= '9'; }

long log_size(void)
{
    char name[VOLFILE];
    volfile(name, "ringbox.log");
    FILE *f = std::fopen(name, "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fclose(f);
    return n;
}

// Asked on the terminal; only Y or y is yes.
int ask_suffix(void)
{
    std::printf("Long distance: attach your long-distance suffix ");
    put_shown(stdout, suffix);
    std::printf(" to the number? (Y/N) ");
    std::fflush(stdout);
    char answer[16];
    if (!std::fgets(answer, sizeof answer, stdin)) {
        std::printf("\n");
        return 0;
    }
    return answer[0] == 'Y' || answer[0] == 'y';
}

// The dialer's question, answered before it is asked: its dialogs are not
// drawn, and a key it waits for that is not stored is Enter, a no.
void answer_yes(void)
{
    union REGS r;
    r.h.ah = 0x05;
    r.h.ch = 0x15;  // Y
    r.h.cl = 'Y';
    int86(0x16, &r, &r);
}

}  // namespace

int dial_read(const char *arg, char *text, const char **why)
{
    text[0] = '\0';
    size_t n = std::strlen(arg);
    if (n > ARG_MAX) {
        *why = "too long for a telephone number";
        return NUM_NONE;
    }
    // A tel: link: its visual separators are "-", ".", "(" and ")"; what
    // a ";" brings (an extension, a context) is nothing a modem can dial,
    // so it is refused with the rest.
    int tel = n >= 4 && (arg[0] == 't' || arg[0] == 'T') && (arg[1] == 'e' || arg[1] == 'E') &&
        (arg[2] == 'l' || arg[2] == 'L') && arg[3] == ':';
    const char *s = tel ? arg + 4 : arg;
    for (const char *p = s; *p; p++) {
        int ok = digit(*p) || std::strchr("-.()+", *p) || (!tel && (*p == ' ' || *p == '/'));
        if (!ok) {
            *why = tel ? "a tel: link may hold only digits, + - . ( and )"
                       : "a number may hold only digits, blanks and + - . / ( )";
            return NUM_NONE;
        }
    }
    // +1, the North American country code, is where this modem dials.
    while (*s == ' ') s++;
    if (*s == '+') {
        if (s[1] != '1') {
            *why = "only numbers of North America (+1) can be dialed";
            return NUM_NONE;
        }
        s += 2;
        while (*s == '-' || *s == '.' || *s == ' ') s++;
    }
    if (std::strchr(s, '+')) {
        *why = "a + belongs only in front of the country code";
        return NUM_NONE;
    }
    // Dots separate like dashes; bare digits get the dashes of the
    // written forms: seven a local number, ten one with its area code.
    char line[ROW + 1];
    size_t len = std::strlen(s), digits = 0;
    for (size_t i = 0; i < len; i++) digits += digit(s[i]);
    if (digits == len && (len == 7 || len == 10)) {
        if (len == 10) std::snprintf(line, sizeof line, "%.3s-%.3s-%.4s", s, s + 3, s + 6);
        else std::snprintf(line, sizeof line, "%.3s-%.4s", s, s + 3);
    } else {
        std::snprintf(line, sizeof line, "%s", s);
        for (char *p = line; *p; p++)
            if (*p == '.') *p = '-';
    }
    // On a screen row of its own, as the pop-up would find it there.
    char image[2 * ROW];
    for (int k = 0; k < ROW; k++) {
        image[2 * k] = k < (int)std::strlen(line) ? line[k] : ' ';
        image[2 * k + 1] = 0x07;
    }
    *why = "not written as a telephone number: 555-0199, (212) 555-0199, 212-555-0199 or 212/555-0199";
    int start = 0;
    while (start < ROW && image[2 * start] == ' ') start++;
    if (start == ROW) return NUM_NONE;
    int cells = 0;
    int kind = match_number(image, start, ROW, &cells);
    if (kind == NUM_NONE) return NUM_NONE;
    // An area-code number takes in the cell after its digits (the row is
    // longer than any argument, so there is one): a blank here, as
    // nothing may follow the number.
    int guest = kind == NUM_AREA;
    for (int k = start + cells - guest; k < ROW; k++)
        if (image[2 * k] != ' ') return NUM_NONE;
    if (number_text(image, start, cells, guest, text) != 0) {
        *why = "too long for a telephone number";
        return NUM_NONE;
    }
    return kind;
}

int dial_command(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: ringbox dial NUMBER\n"
                     "  NUMBER as written on a screen (555-0199, (212) 555-0199, 212-555-0199)\n"
                     "  or a tel: link (tel:+1-212-555-0199)\n");
        return 2;
    }
    char text[NUMTEXT_MAX + 1];
    const char *why = "";
    int kind = dial_read(argv[2], text, &why);
    if (kind == NUM_NONE) {
        // The argument as typed, its control characters made visible: it
        // may be anything a link held.
        char shown[ARG_MAX + 1];
        std::snprintf(shown, sizeof shown, "%s", argv[2]);
        std::fprintf(stderr, "ringbox: cannot dial \"");
        put_shown(stderr, shown);
        std::fprintf(stderr, "%s\": %s; nothing was sent\n", std::strlen(argv[2]) > ARG_MAX ? "..." : "", why);
        return 1;
    }
    int terminal = dos_isdevice(0) && dos_isdevice(1);
    // The dialer's dialogs are the pop-up's; here they are not drawn.
    dos_console_none();
    first_run();
    dial_set_host(&command_host);
    read_settings();
    if (messages) {
        std::fprintf(stderr, "ringbox: ");
        put_shown(stderr, volpath);
        std::fprintf(stderr, "ringbox.par cannot be used; nothing was sent\n");
        return 1;
    }
    callflag = kind == NUM_LOCAL;
    const char *pfx = callflag ? prefix : prefixl;
    int with_suffix = !callflag && terminal && ask_suffix();
    if (with_suffix) answer_yes();
    long logged = log_size();
    dial_number(text, pfx);
    if (log_size() <= logged) {
        std::fprintf(stderr, "ringbox: no call to %s was logged\n", text);
        return 1;
    }
    int shown = (int)std::strlen(text);
    while (shown > 0 && text[shown - 1] == ' ') shown--;  // the blank a number takes in
    std::printf("Dialed %.*s (%s) on COM%d: ", shown, text, callflag ? "local" : "long distance", mainport + 1);
    put_shown(stdout, pfx);
    std::printf("%s", text);
    if (with_suffix) put_shown(stdout, suffix);
    std::printf("\nPick up the phone when it starts ringing. Logged in ");
    put_shown(stdout, volpath);
    std::printf("ringbox.log\n");
    return 0;
}
