// Teletype output into windows, scrolling, selection lists, and the error
// and information message windows.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "conio.h"
#include "dos.h"
#include "twindow.h"

WINDOW *ewnd = nullptr;
WINDOW *iwnd = nullptr;

namespace {

enum { WPRINTF_MAX = 100 };

// Interior line y (window row y + 1) of wnd receives text; the bottom
// frame line, where wcursor may leave the cursor, does not.
int text_line(const WINDOW *wnd, int y) { return y >= 0 && y + 1 <= wnd->_wh - 2; }

void blank_line(WINDOW *wnd, int16_t y)
{
    for (int16_t x = 1; x < wnd->_ww - 1; x++) displ(wnd, x, y, ' ', wnd->wcolor[WC_NORMAL]);
}

void copy_line(WINDOW *wnd, int16_t from, int16_t to)
{
    for (int16_t x = 1; x < wnd->_ww - 1; x++) {
        uint16_t c = dget(wnd, x, from);
        displ(wnd, x, to, (int16_t)(c & 0xFF), (int16_t)(c >> 8));
    }
}

void write_text(WINDOW *wnd, const char *s)
{
    for (; *s; s++) wputchar(wnd, (unsigned char)*s);
}

// The console's bell, so that it sounds on the machine's own speaker.
void bell(void) { putch('\a'); }

int16_t width_for(size_t len, int16_t least)
{
    if (len > 78) len = 78;
    int16_t w = (int16_t)(len + 2);
    return w < least ? least : w;
}

}  // namespace

void wputchar(WINDOW *wnd, int c)
{
    if (!verify_wnd(&wnd)) return;
    c &= 0xFF;
    if (c == '\t') {
        if (!text_line(wnd, wnd->_wsp)) return;
        while (wnd->_cr + 1 < wnd->_ww - 1) {
            displ(wnd, (int16_t)(wnd->_cr + 1), (int16_t)(wnd->_wsp + 1), ' ', wnd->wcolor[WC_NORMAL]);
            wnd->_cr++;
            if (wnd->_cr % 4 == 0) break;
        }
    } else if (c == '\n') {
        // From the last line, or from the bottom frame line, the window
        // scrolls and the cursor stays on (or comes back to) the last line.
        int16_t last = (int16_t)(wnd->_wh - 3);
        if (wnd->_wsp >= last) {
            scroll(wnd, KEY_UP);
            wnd->_wsp = last < 0 ? 0 : last;
        } else {
            wnd->_wsp++;
        }
        wnd->_cr = 0;
    } else if (wnd->_cr + 1 < wnd->_ww - 1 && text_line(wnd, wnd->_wsp)) {
        displ(wnd, (int16_t)(wnd->_cr + 1), (int16_t)(wnd->_wsp + 1), (int16_t)c, wnd->wcolor[WC_NORMAL]);
        wnd->_cr++;
    }
}

// One call writes at most 99 characters; the rest is cut.
void wprintf(WINDOW *wnd, const char *ln, ...)
{
    if (!verify_wnd(&wnd)) return;
    char buf[WPRINTF_MAX];
    va_list ap;
    va_start(ap, ln);
    std::vsnprintf(buf, sizeof buf, ln, ap);
    va_end(ap);
    write_text(wnd, buf);
}

void wcursor(WINDOW *wnd, int16_t x, int16_t y)
{
    if (!verify_wnd(&wnd)) return;
    if (x < 0 || y < 0 || x >= wnd->_ww - 1 || y >= wnd->_wh - 1) return;
    wnd->_cr = x;
    wnd->_wsp = y;
    cursor((int16_t)(wnd->_wx + x + 1), (int16_t)(wnd->_wy + y + 1));
}

void scroll(WINDOW *wnd, int16_t dir)
{
    if (!verify_wnd(&wnd) || wnd->_ww < 3 || wnd->_wh < 3) return;
    const int16_t bottom = (int16_t)(wnd->_wh - 2);
    if (!wnd->_nx && wnd->_wv && wnd->_wh > 3) {
        // The top window's interior is on the screen as it stands.
        union REGS r;
        r.h.ah = dir == KEY_UP ? 0x06 : 0x07;
        r.h.al = 1;
        r.h.bh = (uint8_t)wnd->wcolor[WC_NORMAL];
        r.h.ch = (uint8_t)(wnd->_wy + 1);
        r.h.cl = (uint8_t)(wnd->_wx + 1);
        r.h.dh = (uint8_t)(wnd->_wy + wnd->_wh - 2);
        r.h.dl = (uint8_t)(wnd->_wx + wnd->_ww - 2);
        int86(0x10, &r, &r);
        return;
    }
    if (dir == KEY_UP) {
        for (int16_t y = 2; y <= bottom; y++) copy_line(wnd, y, (int16_t)(y - 1));
        blank_line(wnd, bottom);
    } else {
        for (int16_t y = (int16_t)(bottom - 1); y >= 1; y--) copy_line(wnd, y, (int16_t)(y + 1));
        blank_line(wnd, 1);
    }
}

void acline(WINDOW *wnd, int16_t set)
{
    if (!verify_wnd(&wnd) || wnd->_sp < 1 || wnd->_sp > wnd->_wh - 2) return;
    for (int16_t x = 1; x < wnd->_ww - 1; x++) {
        uint16_t c = dget(wnd, x, wnd->_sp);
        displ(wnd, x, wnd->_sp, (int16_t)(c & 0xFF), set);
    }
}

int16_t get_selection(WINDOW *wnd, int16_t s, const char *keys)
{
    if (!verify_wnd(&wnd)) return 0;
    // The list runs from the first interior line to the cursor's line,
    // never onto the frame.
    int16_t last = (int16_t)(wnd->_wsp + 1);
    if (last > wnd->_wh - 2) last = (int16_t)(wnd->_wh - 2);
    if (last < 1) last = 1;
    wnd->_sp = s < 1 ? 1 : s > last ? last : s;
    for (;;) {
        acline(wnd, wnd->wcolor[WC_ACCENT]);
        int16_t c = get_char();
        acline(wnd, wnd->wcolor[WC_NORMAL]);
        switch (c) {
        case KEY_ENTER: return wnd->_sp;
        case KEY_ESC: return 0;
        case KEY_LEFT:
        case KEY_RIGHT: return c;
        case KEY_UP: wnd->_sp = wnd->_sp > 1 ? (int16_t)(wnd->_sp - 1) : last; break;
        case KEY_DOWN: wnd->_sp = wnd->_sp < last ? (int16_t)(wnd->_sp + 1) : (int16_t)1; break;
        default:
            if (!keys || c < 0 || c > 255) break;
            for (int16_t i = 0; keys[i]; i++) {
                int k = (unsigned char)keys[i];
                if (k == std::toupper(c) || k == std::tolower(c)) return (int16_t)(i + 1);
            }
            break;
        }
    }
}

// An earlier error box is taken away first, so none is ever left behind.
// Without memory for the box the bell still tells the user.
void error_message(const char *s)
{
    if (!s) s = "";
    clear_message();
    ewnd = establish_window(50, 22, 3, width_for(std::strlen(s), 10));
    if (ewnd) {
        set_colors(ewnd, WC_ALL, 4, 6, 8);
        set_title(ewnd, " ERROR! ");
        display_window(ewnd);
        write_text(ewnd, s);
    }
    bell();
}

void clear_message(void)
{
    if (ewnd) delete_window(ewnd);
    ewnd = nullptr;
}

void info_message(const char *s, const char *s2)
{
    if (!s) s = "";
    if (!s2) s2 = "";
    clear_info();
    size_t n = std::strlen(s), n2 = std::strlen(s2);
    iwnd = establish_window(10, 20, 4, width_for(n > n2 ? n : n2, 0));
    if (!iwnd) return;
    set_colors(iwnd, WC_ALL, 1, 6, 8);
    set_title(iwnd, " Information ");
    display_window(iwnd);
    write_text(iwnd, s);
    write_text(iwnd, s2);
}

void clear_info(void)
{
    if (iwnd) delete_window(iwnd);
    iwnd = nullptr;
}
