// The serial port through the BIOS serial service (INT 14h).
#include "dial.h"
#include "dos.h"

namespace {

// Masks for the whole of AX, where the line status in AH is the high byte: 0x8000 is AH's bit 7,
// 0x0100 its bit 0.
enum { BIOS_COM = 0x14, TIMEDOUT = 0x8000, DATA_READY = 0x0100 };

unsigned bioscom(int fn, int byte, int port)
{
    union REGS r;
    r.h.ah = (uint8_t)fn;
    r.h.al = (uint8_t)byte;
    r.x.dx = (uint16_t)port;
    return (unsigned)int86(BIOS_COM, &r, &r);
}

// Only bits 7-5 may be set, or the speed would spill into the other codes: 0x60 passes, 0x70 fails
// on 0x10.
bool speed_ok(int s) { return s >= 0 && s <= 0xE0 && (s & 0x1F) == 0; }

}  // namespace

int com_setup(int port, int speed, int bits, int parity, int stop)
{
    if (port < 0 || port > 3) return -1;
    if (!speed_ok(speed)) return -2;
    if (bits != 0x02 && bits != 0x03) return -3;
    if (parity != 0x00 && parity != 0x18 && parity != 0x08) return -4;
    if (stop != 0x00 && stop != 0x04) return -5;
    // The codes share no bits, so OR joins them: 0xE0 | 0x18 | 0x04 | 0x03 is 0xFF.
    if (bioscom(0x00, speed | parity | stop | bits, port) & TIMEDOUT) dial_error("bioscom() didn't work");
    return 0;
}

int com_putc(int c, int port)
{
    if (port < 0 || port > 3) return -1;
    if (bioscom(0x01, c, port) & TIMEDOUT) {
        dial_error("It didn't work");
        return -1;
    }
    return 0;
}

int com_puts(int port, const char *text)
{
    for (; *text; text++) {
        // Stopping at the first failure shows one message, not one per character.
        if (com_putc((unsigned char)*text, port) != 0) return 0;
    }
    com_putc('\r', port);  // its failure is shown, the string counts as sent
    return 1;
}

int com_ready(int port)
{
    if (port < 0 || port > 3) return -1;
    unsigned st = bioscom(0x03, 0, port);
    if (st & TIMEDOUT) return -1;
    return (st & DATA_READY) != 0;
}

int com_getc(int port)
{
    if (port < 0 || port > 3) return -1;
    unsigned st = bioscom(0x02, 0, port);
    if (st & TIMEDOUT) return -1;
    // AL holds the byte, so 0 to 255 never collides with -1.
    return (int)(st & 0xFF);
}

int com_claim(int port)
{
    int r = pc_com_claim(port);
    // dial_call gives up only on 0; after -1 it goes on.
    return r == 0 ? 1 : r == -2 ? 0 : -1;
}

void com_release(int port) { pc_com_close(port); }
