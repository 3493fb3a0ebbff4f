// ringbox: installs the resident dialer with its hotkey Alt-Shift-D (Alt
// with Left Shift), reports a copy already loaded (restarting one that
// waits to be released), or, with "quit", asks the resident copy to leave.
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
#define HOTKEY_SCAN 0x20   // D
#define HOTKEY_SHIFT 0x0A  // Alt + Left Shift
#define INSTALL_FLAGS (TSR_POPUP | TSR_TEXTONLY)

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
    printf("\x1b[H\x1b[2J");  // clear the screen, as ANSI.SYS understands it
    printf("RINGBOX:  Resident dialing program\n");
    printf("Published by the ringbox project\n");
    printf("Created with the ringbox TSR kit for Linux\n");
    printf("TSR kit by the ringbox project\n");
    printf("Designed by the ringbox developers\n");
    printf("Type \"ringbox quit\" to release TSR\n");
    printf("\n\nHit Alt-Left Shift-D to activate ringbox\n");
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

int main(int argc, char *argv[])
{
    if (dos_start(argc, argv) != 0) return 1;
    uint16_t tsrnum = 0;

    tsr_guard();  // the copy started afresh as the guard stays it here

    // Asked for help or the version, it installs nothing, inside a
    // session or not.
    if (argc > 1 && strcmp(argv[1], "--help") == 0) {
        printf("usage: ringbox [--session] [quit] | ringbox dial NUMBER\n"
               "Installs the resident dialer around your shell: Alt-Shift-D pops it up over\n"
               "any program and dials a number on the screen or in the phone book through\n"
               "the modem on COM1; \"ringbox quit\" in its session releases it. Inside tmux\n"
               "it binds Alt-Shift-D in the tmux server instead (--session: a session of its\n"
               "own there too). \"ringbox dial\" dials one number (or tel: link). Keys: KEYS\n"
               "in man ringbox. Its files (ringbox.dat, ringbox.par, ringbox.log and the COM1\n"
               "link) are in\n%s",
               dos_progdir_why());
        return 0;
    }
    if (argc > 1 && strcmp(argv[1], "--version") == 0) {
        printf("ringbox %s\n", RINGBOX_VERSION);
        return 0;
    }

    tsr_set_stack(NULL, NULL);
    set_volpath(argv[0]);
    telnum_home_from_env();  // the country whose numbers are dialed as its own
    if (argc > 1 && strcmp(argv[1], "dial") == 0) return dial_command(argc, argv);
    popup_init();
    int popped = tsr_args(&argc, argv);
    if (popped >= 0) return popped;  // the tmux binding's pop-up has run

    if (tsr_find(TSR_ID, &tsrnum) == -1) {
        if (argc == 2 && (strcmp(argv[1], "quit") == 0 || strcmp(argv[1], "QUIT") == 0)) {
            if (tsr_release(tsrnum) == 0) {
                printf("RINBOX has been released\n");
                // Released, the copy still holds the user's shell.
                if (!tsr_host_tmux(tsrnum)) printf("  The session goes on until its shell exits\n");
            } else {
                printf("Unable to release RINGBOX TSR\n");
            }
            exit(0);
        }
        printf("The RINGBOX TSR has already been loaded\n");
        if (tsrnum >> 8) {
            printf("  But it is currently waiting to be released from memory\n");
            printf("  Restarting the RINGBOX Program Now\n");
            tsr_restart((uint8_t)(tsrnum & 0xFF));
        } else {
            printf("  Use ALT-LeftShift-D to PopUp the ringbox resident program\n");
        }
        exit(1);
    }

    if (tsr_check_hotkey(HOTKEY_SCAN) == -1) {
        printf("The RINGBOX TSR cannot be loaded because\n");
        printf("  another TSR currently resident on this system is using\n");
        printf("  the same hotkey!\n");
        exit(1);
    }

    tsr_hook(0);
    if (tsr_install(HOTKEY_SCAN, HOTKEY_SHIFT, INSTALL_FLAGS, resident_size()) != 0) {
        printf("Bad DoInit\n");
        printf("\n");
        exit(1);
    }
    return 0;
}
