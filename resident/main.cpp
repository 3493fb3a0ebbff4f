// ringbox: installs the resident dialer with its hotkey Alt-Shift-D (Alt
// with Left Shift, another letter if the user chose one), reports a copy
// already loaded (restarting one that waits to be released), or, with
// "quit", asks the resident copy to leave. Refusals and errors go to the
// standard error.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialcmd.h"
#include "dos.h"
#include "firstrun.h"
#include "popup.h"
#include "telnum.h"
#include "tsr.h"
#include "volpath.h"

#define TSR_ID "ZIDAVIZE"
#define HOTKEY_LETTER 'D'
#define HOTKEY_SHIFT 0x0A  // Alt + Left Shift
#define INSTALL_FLAGS (TSR_POPUP | TSR_TEXTONLY)

// Exit statuses (EXIT STATUS in man ringbox).
enum { EXIT_DONE = 0, EXIT_REFUSED = 1, EXIT_USAGE = 2 };

// The letter of the hotkey, and its BIOS scan code.
char hotkey_letter = HOTKEY_LETTER;
uint8_t hotkey_scan;

// The scan code of a letter key: the keyboard's three rows of letters.
uint8_t letter_scan(char letter)
{
    // clang-format off
    static const struct { const char *keys; uint8_t first; } rows[] = {
        {"QWERTYUIOP", 0x10},
        {"ASDFGHJKL",  0x1E},
        {"ZXCVBNM",    0x2C},
    };
    // clang-format on
    char c = (char)toupper((unsigned char)letter);
    for (const auto &r : rows)
        if (const char *at = c ? strchr(r.keys, c) : NULL) return (uint8_t)(r.first + (at - r.keys));
    return 0;
}

// Paragraphs from the start of the program to the top of its stack: the
// static data, the heap and the stack, with one paragraph to round up.
// Code and data share one segment here, so nothing lies before the data.
unsigned resident_size(void)
{
    unsigned long e = tsr_static_size();
    return (unsigned)((e + tsr_heap_size() + tsr_stack_size() + 16) / 16);
}

void show_banner(void)
{
    // Clears the screen, as ANSI.SYS understands it; a file or a pipe
    // gets the text alone.
    if (dos_isdevice(1)) printf("\x1b[H\x1b[2J");
    printf("RINGBOX:  Resident dialing program\n");
    printf("Published by the ringbox project\n");
    printf("Created with the ringbox TSR kit for Linux\n");
    printf("TSR kit by the ringbox project\n");
    printf("Designed by the ringbox developers\n");
    printf("Type \"ringbox quit\" to release TSR\n");
    printf("\n\nHit Alt-Left Shift-%c to activate ringbox\n", hotkey_letter);
    fflush(stdout);
    first_run();
}

// 0 at installation shows the banner. At removal the serial ports the
// pop-ups opened are given back: a released copy dials no more, and the
// next copy opens the modem afresh.
void tsr_hook(uint16_t value)
{
    if (value == 0) show_banner();
    else pc_com_close_all();
}

// Hooks no install flag of this program enables.
int tsr_bg_check(void) { return 0; }
void tsr_bg_work(void) {}
void tsr_timer(void) {}
void tsr_usr(void) {}

static int usage_error(const char *what, const char *arg)
{
    fprintf(stderr, "ringbox: %s %s; see ringbox --help\n", what, arg);
    return EXIT_USAGE;
}

// The hotkey's letter chosen on the command line (--key X or --key=X),
// taken out of argv; NULL when none.
static const char *key_option(int *argc, char **argv)
{
    const char *chosen = NULL;
    for (int i = 1; i < *argc; i++) {
        int used = 0;
        if (strcmp(argv[i], "--key") == 0 && i + 1 < *argc) chosen = argv[i + 1], used = 2;
        else if (strncmp(argv[i], "--key=", 6) == 0) chosen = argv[i] + 6, used = 1;
        if (!used) continue;
        for (int j = i; j + used <= *argc; j++) argv[j] = argv[j + used];
        *argc -= used;
        i--;
    }
    return chosen;
}

// The hotkey's letter: the command line's, else the host's (tmux's option
// @ringbox-key), else RINGBOX_KEY's, else D. -1 when it is no letter.
static int choose_key(const char *chosen)
{
    const char *from = "--key";
    if (!chosen) chosen = tsr_host_key(), from = "@ringbox-key";
    if (!chosen) chosen = getenv("RINGBOX_KEY"), from = "RINGBOX_KEY";
    if (chosen && *chosen) {
        if (strlen(chosen) != 1 || !letter_scan(chosen[0])) {
            fprintf(stderr, "ringbox: %s %s is no letter A-Z\n", from, chosen);
            return -1;
        }
        hotkey_letter = (char)toupper((unsigned char)chosen[0]);
    }
    hotkey_scan = letter_scan(hotkey_letter);
    return 0;
}

[[noreturn]] static void bad_doinit(void)
{
    fprintf(stderr, "Bad DoInit\n");
    fprintf(stderr, "\n");
    exit(EXIT_REFUSED);
}

int main(int argc, char *argv[])
{
    if (dos_start(argc, argv) != 0) return 1;
    uint16_t tsrnum = 0;

    tsr_guard();  // the copy started afresh as the guard stays it here

    // Asked for help or the version, it installs nothing, inside a
    // session or not.
    if (argc > 1 && strcmp(argv[1], "--help") == 0) {
        printf("usage: ringbox [--session] [--key LETTER] [quit] | ringbox dial NUMBER\n"
               "Installs the resident dialer around your shell: Alt-Shift-D pops it up over\n"
               "any program and dials a number on the screen or in the phone book through\n"
               "the modem on COM1; \"ringbox quit\" in its session releases it. Inside tmux\n"
               "it binds Alt-Shift-D in the tmux server instead (--session: a session of its\n"
               "own there too). --key (RINGBOX_KEY, tmux: @ringbox-key) picks another letter.\n"
               "\"ringbox dial\" dials one number (or tel: link). Keys: KEYS in man ringbox.\n"
               "Its files (ringbox.dat, ringbox.par, ringbox.log, the COM1 link) are in\n%s",
               dos_progdir_why());
        return EXIT_DONE;
    }
    if (argc > 1 && strcmp(argv[1], "--version") == 0) {
        printf("ringbox %s\n", RINGBOX_VERSION);
        return EXIT_DONE;
    }

    tsr_set_stack(NULL, NULL);
    set_volpath(argv[0]);
    telnum_home_from_env();  // the country whose numbers are dialed as its own
    if (argc > 1 && strcmp(argv[1], "dial") == 0) return dial_command(argc, argv);
    popup_init();
    const char *key = key_option(&argc, argv);
    int popped = tsr_args(&argc, argv);
    if (popped >= 0) return popped;  // the tmux binding's pop-up has run
    if (choose_key(key) < 0) return EXIT_USAGE;
    // Any other word is a plain start; an option this program does not
    // know starts nothing.
    for (int i = 1; i < argc; i++)
        if (argv[i][0] == '-' && argv[i][1]) return usage_error("unknown option", argv[i]);
    bool quit = argc == 2 && (strcmp(argv[1], "quit") == 0 || strcmp(argv[1], "QUIT") == 0);

    if (tsr_find(TSR_ID, &tsrnum) == -1) {
        if (quit) {
            if (tsr_release(tsrnum) != 0) {
                fprintf(stderr, "Unable to release RINGBOX TSR\n");
                exit(EXIT_REFUSED);
            }
            printf("RINBOX has been released\n");
            // Released, the copy still holds the user's shell.
            if (!tsr_host_tmux(tsrnum)) printf("  The session goes on until its shell exits\n");
            exit(EXIT_DONE);
        }
        fprintf(stderr, "The RINGBOX TSR has already been loaded\n");
        if (tsrnum >> 8) {
            fprintf(stderr, "  But it is currently waiting to be released from memory\n");
            fprintf(stderr, "  Restarting the RINGBOX Program Now\n");
            tsr_restart((uint8_t)(tsrnum & 0xFF));
        } else {
            fprintf(stderr, "  Use ALT-LeftShift-%c to PopUp the ringbox resident program\n", hotkey_letter);
        }
        exit(EXIT_REFUSED);
    }

    if (tsr_check_hotkey(hotkey_scan) == -1) {
        // Nothing of ours to release: the key is another program's.
        if (quit) {
            fprintf(stderr, "ringbox: no RINGBOX TSR is resident here; there is nothing to release\n");
            exit(EXIT_REFUSED);
        }
        fprintf(stderr, "The RINGBOX TSR cannot be loaded because\n");
        fprintf(stderr, "  another TSR currently resident on this system is using\n");
        fprintf(stderr, "  the same hotkey!\n");
        exit(EXIT_REFUSED);
    }

    // What would stop the install is said before the banner.
    if (tsr_can_install(hotkey_scan, HOTKEY_SHIFT, INSTALL_FLAGS) != 0) bad_doinit();
    tsr_hook(0);
    if (tsr_install(hotkey_scan, HOTKEY_SHIFT, INSTALL_FLAGS, resident_size()) != 0) bad_doinit();
    return EXIT_DONE;
}
