// Headless front end for tests.
#include "headless.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "conio.h"

namespace {

headless_hook hook;
void *hook_arg;
unsigned long beeps, presents;
int empty_waits;

void present() { presents++; }

int wait_input(int)
{
    if (hook) hook(hook_arg);
    if (pc_key_count() > 0) {
        empty_waits = 0;
        return 1;
    }
    // A poll may find nothing now and then; a program that keeps waiting
    // with nobody to type would never end.
    if (++empty_waits > 100000) {
        std::fprintf(stderr, "headless: the program waits for a key that no test types\n");
        std::abort();
    }
    return 0;
}

void beep() { beeps++; }

}  // namespace

const pc_frontend headless_frontend = {present, wait_input, beep, nullptr};

void headless_set_hook(headless_hook h, void *arg)
{
    hook = h;
    hook_arg = arg;
}

// Scan codes of the US keyboard for the ASCII characters.
static uint8_t ascii_scan(unsigned char c)
{
    if (const pc_us_key *k = pc_us_key_of(c)) return k->scan;
    switch (c) {
    case '\r': return 0x1C;
    case '\n': return 0x1C;
    case '\t': return 0x0F;
    case '\b': return 0x0E;
    case 27: return 0x01;
    default: return 0;
    }
}

void headless_key(uint16_t key, uint8_t shift) { pc_key_push(key, shift); }

void headless_type(const char *text)
{
    for (const unsigned char *p = (const unsigned char *)text; *p; p++)
        pc_key_push((uint16_t)(ascii_scan(*p) << 8 | *p), 0);
}

void headless_reset(void)
{
    pc_frontend_set(&headless_frontend);
    pc_key_clear();
    hook = nullptr;
    hook_arg = nullptr;
    empty_waits = 0;
    pc_screen_size(PC_COLS, PC_ROWS);
    union REGS r;
    r.h.ah = 0x00;
    r.h.al = 3;
    pc_bios.mode = 0xFF;  // force the mode set, which blanks the screen
    int86(0x10, &r, &r);
    pc_bios.shift = 0;
    pc_console_reset();
    pc_port_reset();
}

std::string headless_row(int row, int col, int len)
{
    std::string s;
    for (int c = col; c < col + len && c < pc_cols; c++) s += (char)(pc_vram[row * pc_cols + c] & 0xFF);
    return s;
}

uint8_t headless_attr(int row, int col) { return (uint8_t)(pc_vram[row * pc_cols + col] >> 8); }

uint8_t headless_char(int row, int col) { return (uint8_t)pc_vram[row * pc_cols + col]; }

unsigned long headless_beeps(void) { return beeps; }

unsigned long headless_presents(void) { return presents; }
