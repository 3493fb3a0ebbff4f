// othertsr: another resident program on the kit, for the end-to-end tests.
//   othertsr [scan]   install with hotkey Alt-Left Shift and this scan code
//                     (hex, default 20: the same D as ringbox); the hotkey is
//                     not checked, so it can sit inside ringbox's session
//   othertsr quit     ask the resident othertsr to leave
// Its pop-up shows "OTHERTSR POPUP" until a key.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "conio.h"
#include "tsr.h"

void popup_main(void)
{
    static char saved[2 * 20 * 3];
    gettext(30, 10, 49, 12, saved);
    textattr(0x4E);
    for (int row = 10; row <= 12; row++) {
        gotoxy(30, row);
        cputs(row == 11 ? "   OTHERTSR POPUP   " : "                    ");
    }
    if (getch() == 0) getch();
    puttext(30, 10, 49, 12, saved);
}

void tsr_hook(uint16_t value)
{
    if (value == 0) {
        printf("OTHERTSR installed\n");
        fflush(stdout);
    }
}

int tsr_bg_check(void) { return 0; }
void tsr_bg_work(void) {}
void tsr_timer(void) {}
void tsr_usr(void) {}

int main(int argc, char *argv[])
{
    uint16_t n = 0;
    tsr_guard();
    tsr_set_stack(NULL, NULL);
    if (tsr_find("OTHERTSR", &n) == -1) {
        if (argc == 2 && strcmp(argv[1], "quit") == 0) {
            int r = tsr_release(n);
            printf(r == 0 ? "OTHERTSR released\n" : "OTHERTSR refused\n");
            return r == 0 ? 0 : 1;
        }
        printf("OTHERTSR already loaded\n");
        return 1;
    }
    unsigned scan = 0x20;
    if (argc == 2 && strcmp(argv[1], "quit") != 0) scan = (unsigned)strtoul(argv[1], nullptr, 16);
    tsr_hook(0);  // the banner, as ringbox shows it before it installs
    int r = tsr_install((uint8_t)scan, 0x0A, TSR_POPUP, 64);
    printf("OTHERTSR cannot install (%d)\n", r);
    return 2;
}
