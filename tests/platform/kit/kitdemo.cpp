// A small resident program built on the TSR kit, for the kit's tests and
// benchmark: its pop-up draws a dialog, waits for one key, logs it to the
// file named by KITDEMO_LOG and returns; F ends the program through the
// screen library's fatal, as a disk error does in the editor. With
// KITDEMO_BLOCK set, its cursor is a block.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc.h"
#include "screen.h"
#include "tsr.h"

namespace {

void say(int row, int col, const char *text, uint8_t attr)
{
    for (int i = 0; text[i] && col + i < PC_COLS; i++)
        pc_vram[row * PC_COLS + col + i] = (uint16_t)(attr << 8 | (uint8_t)text[i]);
}

}  // namespace

void popup_main(void)
{
    const char *frame = "+------------------------------+";
    say(9, 3, frame, 0x1E);
    say(10, 3, "|  KITDEMO: press any key      |", 0x1E);
    say(11, 3, frame, 0x1E);
    REGS r;
    r.h.ah = 0x02;
    r.h.dh = 10;
    r.h.dl = 28;
    r.h.bh = 0;
    int86(0x10, &r, &r);
    if (std::getenv("KITDEMO_BLOCK")) {
        r.h.ah = 0x01;
        r.h.ch = 0;
        r.h.cl = 7;
        int86(0x10, &r, &r);
    }
    r.h.ah = 0x00;
    int86(0x16, &r, &r);
    uint16_t key = r.x.ax;
    r.h.ah = 0x02;
    int86(0x16, &r, &r);
    if (const char *log = std::getenv("KITDEMO_LOG")) {
        if (FILE *f = std::fopen(log, "a")) {
            std::fprintf(f, "key %04X shift %02X\n", key, r.h.al);
            std::fclose(f);
        }
    }
    if ((key & 0xFF) == 'F') fatal("KITDEMO: fatal error");
}

void tsr_hook(uint16_t value)
{
    if (value == 0) std::printf("kitdemo resident\n");
}

int tsr_bg_check(void) { return 0; }
void tsr_bg_work(void) {}
void tsr_timer(void) {}
void tsr_usr(void) {}

int main(int argc, char **argv)
{
    tsr_guard();
    uint16_t num = 0;
    const char *id = argc > 1 ? argv[1] : "KITDEMO1";
    if (tsr_find(id, &num)) {
        std::printf("kitdemo already resident\n");
        return 1;
    }
    tsr_hook(0);  // the banner, as ringbox shows it before it installs
    int rc = tsr_install(0x20, 0x0A, TSR_POPUP | TSR_TEXTONLY, 0);
    std::printf("kitdemo: cannot install\n");
    return rc ? 1 : 0;
}
