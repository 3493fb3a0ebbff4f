// ringbox dial NUMBER: the number read as the pop-up reads a screen, the
// same dialer with the settings of ringbox.par, the call logged; what the
// dialer made of it said on the terminal. On a terminal the long-distance
// suffix is asked with one key, and a key ends the wait for the modem's
// answer; with no terminal (a desktop's handler of tel: links, a script)
// nothing is asked and no suffix is taken. Either way the wait ends by
// itself. With --wait (a handler's terminal window) the result stays until
// a key.
#include "dialcmd.h"

#include <cstdio>
#include <cstring>

#include "conio.h"
#include "dial.h"
#include "dos.h"
#include "firstrun.h"
#include "numread.h"
#include "popup.h"
#include "shown.h"
#include "volpath.h"

namespace {

enum { ARG_MAX = 64 };  // an argument longer than a number could be

// How long the dialer waits for the modem's answer to the dial: a modem
// answers within its own wait for carrier (ATS7=10 in the editor's
// strings), one that never does must not hold the command for good.
enum { ANSWER_WAIT = 30 };

int16_t callflag = 1;  // the dialer's localcall
int messages;          // the dialer's messages so far
int terminal;          // asked and answered on the terminal
const char *calling;   // the number text being dialed, and its length shown
int calling_len;
char dialed[DIALSTR_MAX + 1];  // the dial string the modem was sent

void say_error(const char *msg)
{
    // The reader's messages end in a line feed of their own.
    size_t n = std::strlen(msg);
    while (n > 0 && msg[n - 1] == '\n') n--;
    std::fprintf(stderr, "ringbox: %.*s\n", (int)n, msg);
    messages++;
}

// One key, of any kind.
int key(void)
{
    int c = getch();
    if (c == 0) getch();  // an extended key's scan code
    return c;
}

// Asked on the terminal with one key, as the pop-up asks; only Y or y is
// yes.
int ask_suffix(void)
{
    if (!terminal) return 0;
    std::printf("Long distance: attach your long-distance suffix ");
    put_shown(stdout, suffix);
    std::printf(" to the number? (Y/N) ");
    int c = key();
    int yes = c == 'Y' || c == 'y';
    std::printf("%s\n", yes ? "Y" : "N");
    return yes;
}

void say_dialed(void)
{
    std::printf("Dialed %.*s (%s) on COM%d: ", calling_len, calling, callflag ? "local" : "long distance",
                mainport + 1);
    put_shown(stdout, dialed);
    std::printf("\n");
}

// On a terminal the call is said as soon as it is dialed: the modem's
// answer may take a while.
void dialing(const char *dialstr)
{
    std::snprintf(dialed, sizeof dialed, "%s", dialstr);
    if (!terminal) return;
    say_dialed();
    std::printf("Pick up the phone when it starts ringing. Waiting for the modem; any key stops the wait.\n");
    std::fflush(stdout);
}

const struct dial_host command_host = {say_error, &callflag, ask_suffix, dialing, ANSWER_WAIT};

}  // namespace

namespace {

int usage(void)
{
    std::fprintf(stderr,
                 "usage: ringbox dial [--wait] NUMBER\n"
                 "  NUMBER as written on a screen (555-0199, (212) 555-0199, 212-555-0199)\n"
                 "  or a tel: link (tel:+1-212-555-0199); --wait: the result stays until a key\n");
    return DIALCMD_USAGE;
}

// The call, and what it came to: its exit status.
int dial_one(const char *arg)
{
    char text[NUMTEXT_MAX + 1];
    const char *why = "";
    int kind = dial_read(arg, text, &why);
    if (kind == NUM_NONE) {
        // The argument as typed, its control characters made visible: it
        // may be anything a link held.
        char shown[ARG_MAX + 1];
        std::snprintf(shown, sizeof shown, "%s", arg);
        std::fprintf(stderr, "ringbox: cannot dial \"");
        put_shown(stderr, shown);
        std::fprintf(stderr, "%s\": %s; nothing was sent\n", std::strlen(arg) > ARG_MAX ? "..." : "", why);
        return DIALCMD_NOT_DIALED;
    }
    first_run();
    dial_set_host(&command_host);
    read_settings();
    if (messages) {
        std::fprintf(stderr, "ringbox: ");
        put_shown(stderr, volpath);
        std::fprintf(stderr, "ringbox.par cannot be used; nothing was sent\n");
        return DIALCMD_NOT_DIALED;
    }
    callflag = kind == NUM_LOCAL;
    const char *pfx = callflag ? prefix : prefixl;
    calling = text;
    calling_len = (int)std::strlen(text);
    while (calling_len > 0 && text[calling_len - 1] == ' ') calling_len--;  // the blank a number takes in
    int made = dial_number(text, pfx);
    // Not made, the dialer has said why.
    if (made == DIAL_NOT_MADE) std::fprintf(stderr, "ringbox: no call to %.*s was made\n", calling_len, text);
    if (!(made & DIAL_MADE)) return DIALCMD_NOT_DIALED;
    if (!terminal) say_dialed();
    if (made & DIAL_UNANSWERED) std::printf("The modem gave no answer to the dial.\n");
    if (!terminal) std::printf("Pick up the phone when it starts ringing.%s", made & DIAL_LOGGED ? " " : "\n");
    if (!(made & DIAL_LOGGED)) {
        std::fflush(stdout);
        std::fprintf(stderr, "ringbox: the call was made but is not logged in ");
        put_shown(stderr, volpath);
        std::fprintf(stderr, "ringbox.log\n");
        return DIALCMD_NOT_LOGGED;
    }
    std::printf("Logged in ");
    put_shown(stdout, volpath);
    std::printf("ringbox.log\n");
    return DIALCMD_LOGGED;
}

}  // namespace

int dial_command(int argc, char *argv[])
{
    int wait = argc > 2 && !std::strcmp(argv[2], "--wait");
    terminal = dos_isdevice(0) && dos_isdevice(1);
    // The dialer's dialogs are the pop-up's; here they are not drawn.
    if (terminal) conio_keys();
    else dos_console_none();
    int status = argc == 3 + wait ? dial_one(argv[2 + wait]) : usage();
    if (wait && terminal) {
        std::printf("Hit any key to close ");
        key();
        std::printf("\n");
    }
    return status;
}
