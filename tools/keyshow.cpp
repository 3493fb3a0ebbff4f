// keyshow: shows each key as the BIOS gives it (scan code and character,
// four hex digits) with the shift flags, to check what a terminal sends.
// F2 opens a dialog, which must leave the screen as it was; Esc twice quits.
#include <cstdio>
#include <cstring>

#include "conio.h"
#include "dos.h"
#include "screen.h"

// The list takes rows 5 to 17, inside the box that draw_screen draws from row 3 to row 18 and
// below the headings in row 4.
enum { HIST_TOP = 5, HIST_ROWS = 13, ATTR_TEXT = 0x07, ATTR_BRIGHT = 0x0F, ATTR_TITLE = 0x1E };

// Newest first: show_key writes entry 0 and moves the older ones down. Each entry has room for a
// full 80-column row and its terminator.
static char history[HIST_ROWS][81];
static int history_count;

struct named_scan {
    unsigned char scan;
    const char *name;
};

// Names of the keys the BIOS gives without a character, by scan code.
static const struct named_scan extended[] = {
    // clang-format off
    {0x01, "Alt-Esc"}, {0x03, "Ctrl-2"}, {0x0E, "Alt-Backspace"}, {0x0F, "Shift-Tab"},
    {0x1C, "Alt-Enter"}, {0x47, "Home"}, {0x48, "Up"}, {0x49, "PgUp"}, {0x4B, "Left"},
    {0x4C, "Keypad 5"}, {0x4D, "Right"}, {0x4F, "End"}, {0x50, "Down"}, {0x51, "PgDn"},
    {0x52, "Ins"}, {0x53, "Del"}, {0x73, "Ctrl-Left"}, {0x74, "Ctrl-Right"}, {0x75, "Ctrl-End"},
    {0x76, "Ctrl-PgDn"}, {0x77, "Ctrl-Home"}, {0x84, "Ctrl-PgUp"}, {0x85, "F11"}, {0x86, "F12"},
    {0x87, "Shift-F11"}, {0x88, "Shift-F12"}, {0x89, "Ctrl-F11"}, {0x8A, "Ctrl-F12"},
    {0x8B, "Alt-F11"}, {0x8C, "Alt-F12"}, {0x8D, "Ctrl-Up"}, {0x8F, "Ctrl-Keypad 5"},
    {0x91, "Ctrl-Down"}, {0x92, "Ctrl-Ins"}, {0x93, "Ctrl-Del"}, {0x94, "Ctrl-Tab"},
    {0x97, "Alt-Home"}, {0x98, "Alt-Up"}, {0x99, "Alt-PgUp"}, {0x9B, "Alt-Left"},
    {0x9D, "Alt-Right"}, {0x9F, "Alt-End"}, {0xA0, "Alt-Down"}, {0xA1, "Alt-PgDn"},
    {0xA2, "Alt-Ins"}, {0xA3, "Alt-Del"}, {0xA5, "Alt-Tab"},
    // clang-format on
};

// The letters and symbols of the US keyboard rows, for the Alt keys.
static const char alt_row1[] = "QWERTYUIOP[]";  // scan codes 0x10-0x1B
static const char alt_row2[] = "ASDFGHJKL;'`";  // 0x1E-0x29
// Each row string must be as long as its scan code range, since key_name indexes it straight from
// the scan code: 0x2C - 0x2B = 1 gives Z.
static const char alt_row3[] = "\\ZXCVBNM,./";  // 0x2B-0x35

// Splits the keystroke into scan code (high byte) and character (low byte). A key with a character
// is named from the whole word or the character, one without it from the scan code alone.
static void key_name(unsigned key, char *out, int size)
{
    unsigned scan = key >> 8, ch = key & 0xFF;
    if (ch != 0) {
        // The whole keystrokes come first, because Enter (0x1C0D) would otherwise pass as Ctrl-M:
        // 0x0D + 0x40 is M.
        if (key == 0x1C0D) snprintf(out, size, "Enter");
        else if (key == 0x1C0A) snprintf(out, size, "Ctrl-Enter");
        else if (key == 0x011B) snprintf(out, size, "Esc");
        else if (key == 0x0F09) snprintf(out, size, "Tab");
        else if (key == 0x0E08) snprintf(out, size, "Backspace");
        else if (key == 0x0E7F) snprintf(out, size, "Ctrl-Backspace");
        else if (key == 0x3920) snprintf(out, size, "Space");
        else if (ch < 0x20 && scan != 0) snprintf(out, size, "Ctrl-%c", (int)(ch + 0x40));
        else snprintf(out, size, "'%c'", (int)ch);  // shown in its PC glyph
        return;
    }
    for (const struct named_scan &e : extended)
        if (e.scan == scan) {
            snprintf(out, size, "%s", e.name);
            return;
        }
    // The function key runs count from 1: 0x3C - 0x3A = 2 is F2, and 0x44 is F10. F11 and F12 lie
    // outside these runs and come from the table.
    if (scan >= 0x3B && scan <= 0x44) snprintf(out, size, "F%u", scan - 0x3A);
    else if (scan >= 0x54 && scan <= 0x5D) snprintf(out, size, "Shift-F%u", scan - 0x53);
    else if (scan >= 0x5E && scan <= 0x67) snprintf(out, size, "Ctrl-F%u", scan - 0x5D);
    else if (scan >= 0x68 && scan <= 0x71) snprintf(out, size, "Alt-F%u", scan - 0x67);
    else if (scan >= 0x78 && scan <= 0x83) snprintf(out, size, "Alt-%c", "1234567890-="[scan - 0x78]);
    else if (scan >= 0x10 && scan <= 0x1B) snprintf(out, size, "Alt-%c", alt_row1[scan - 0x10]);
    else if (scan >= 0x1E && scan <= 0x29) snprintf(out, size, "Alt-%c", alt_row2[scan - 0x1E]);
    else if (scan >= 0x2B && scan <= 0x35) snprintf(out, size, "Alt-%c", alt_row3[scan - 0x2B]);
    else snprintf(out, size, "?");
}

// Flags of 0x06 become "Ctrl LShift". All eight names take 42 characters, which fits show_key's
// buffer of 48, though its list column cuts them at 34.
static void flag_names(unsigned flags, char *out, int size)
{
    static const struct {
        unsigned bit;
        const char *name;
    } names[] = {{0x08, "Alt"},    {0x04, "Ctrl"}, {0x02, "LShift"}, {0x01, "RShift"},
                 {0x10, "Scroll"}, {0x20, "Num"},  {0x40, "Caps"},   {0x80, "Ins"}};
    out[0] = '\0';
    for (const auto &n : names)
        if (flags & n.bit) {
            if (out[0]) strncat(out, " ", size - strlen(out) - 1);
            strncat(out, n.name, size - strlen(out) - 1);
        }
    if (!out[0]) snprintf(out, size, "-");
}

// BIOS function 0 waits for a keystroke and removes it; function 2 then reads the shift state,
// which is therefore that of the moment after the key was taken.
static void read_key(unsigned *key, unsigned *flags)
{
    union REGS r;
    r.h.ah = 0x00;
    int86(0x16, &r, &r);
    *key = r.x.ax;
    r.h.ah = 0x02;
    int86(0x16, &r, &r);
    *flags = r.h.al;
}

// Cuts or pads the text to exactly width columns, so that a shorter line wipes out a longer one
// drawn before it. width may be at most 80, the room in line.
static void say_padded(int row, int col, const char *text, int width, int attr)
{
    char line[81];
    snprintf(line, sizeof line, "%-*.*s", width, width, text);
    catsay(row, col, line, attr);
}

static void draw_history(void)
{
    for (int i = 0; i < HIST_ROWS; i++)
        say_padded(HIST_TOP + i, 2, i < history_count ? history[i] : "", 76, i == 0 ? ATTR_BRIGHT : ATTR_TEXT);
}

static void show_key(unsigned key, unsigned flags)
{
    char name[32], fnames[48];
    key_name(key, name, sizeof name);
    flag_names(flags, fnames, sizeof fnames);
    // Source and destination overlap, so this needs memmove. Once the list is full, the oldest of
    // its 13 entries drops off the end.
    memmove(history[1], history[0], sizeof history[0] * (HIST_ROWS - 1));
    // 4 + 3 + 2 + 5 + 34 + 1 + 27 = 76 columns: the width of the list.
    snprintf(history[0], sizeof history[0], "%04X   %02X     %-34.34s %.27s", key, flags, fnames, name);
    if (history_count < HIST_ROWS) history_count++;
    draw_history();
}

static void draw_screen(void)
{
    clear(0, 0, 24, 79, ATTR_TEXT);
    clear(0, 0, 0, 79, ATTR_TITLE);
    catsay(0, 2, "keyshow: each key as the BIOS gives it", ATTR_TITLE);
    catsay(0, 50, "F2 dialog   Esc Esc quit", ATTR_TITLE);
    catsay(1, 2, "Press keys. Terminals cannot tell left from right Shift: Shift shows as LShift.", ATTR_TEXT);
    doublebox(3, 0, 18, 79, ATTR_TEXT);
    catsay(4, 2, "Key    Flags  Shift state                        Name", ATTR_BRIGHT);
    draw_history();

    // The characters and colours the screen can show, to check the terminal;
    // all within 24 rows, so that an 80 x 24 terminal shows them too.
    catsay(19, 2, "Characters:", ATTR_TEXT);
    for (int c = 1; c < 32; c++) {
        union REGS r;
        r.h.ah = 0x02;
        r.h.bh = 0;
        r.h.dh = 19;
        r.h.dl = (unsigned char)(14 + c);
        int86(0x10, &r, &r);
        wrchatt(c, ATTR_TEXT, 1);
    }
    // The low six bits give the column and bit 6 the row: 0xC1 goes to row 21, column 16. The 64
    // characters of a row fill columns 15 to 78.
    for (int c = 0x80; c < 0x100; c++) {
        union REGS r;
        r.h.ah = 0x02;
        r.h.bh = 0;
        r.h.dh = (unsigned char)(c < 0xC0 ? 20 : 21);
        r.h.dl = (unsigned char)(15 + (c & 0x3F));
        int86(0x10, &r, &r);
        wrchatt(c, ATTR_TEXT, 1);
    }
    catsay(22, 2, "Colours:", ATTR_TEXT);
    // Black on black would not show, so colour 0 is drawn on light grey instead.
    for (int fg = 0; fg < 16; fg++) catsay(22, 15 + fg * 3, " # ", fg == 0 ? 0x70 : fg);
    // The background sits in bits 4 to 6; bit 7 makes the text blink, as in the sample after the
    // loop.
    for (int bg = 0; bg < 8; bg++) catsay(23, 15 + bg * 6, " Aa  ", bg << 4 | 0x0F);
    catsay(23, 64, " blink ", 0x9E);
}

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("usage: keyshow\n"
                    "Shows each key as its BIOS keystroke (scan code and character, four hex\n"
                    "digits) with the shift flags, to check what a terminal sends.\n"
                    "F2 opens a dialog; Esc twice quits.\n");
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("keyshow %s\n", RINGBOX_VERSION);
        return 0;
    }
    conio_open();
    // 80 x 25 cells of two bytes each, character and attribute.
    static char saved[4000];
    struct text_info ti;
    gettextinfo(&ti);
    gettext(1, 1, 80, 25, saved);
    _setcursortype(_NOCURSOR);
    draw_screen();

    unsigned last = 0;
    for (;;) {
        unsigned key, flags;
        read_key(&key, &flags);
        // F2 is not listed, but it still counts as the last key, so Esc, F2, Esc does not quit.
        if (key == 0x3C00) {  // F2
            dialog("A dialog over the screen; once answered the screen is as it was.", "Answer it (Y/N)", 10, 3);
            last = key;
            continue;
        }
        show_key(key, flags);
        // The second Esc is still listed before the loop ends. last starts at 0, so a single Esc
        // does not quit.
        if (key == 0x011B && last == 0x011B) break;
        last = key;
    }

    // Undoes draw_screen with the cells, attribute and cursor position taken before it ran.
    textattr(ti.attribute);
    puttext(1, 1, 80, 25, saved);
    _setcursortype(_NORMALCURSOR);
    gotoxy(ti.curx, ti.cury);
    return 0;
}
