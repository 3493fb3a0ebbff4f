// The menu bar: items lit with the arrow keys, chosen with Enter or a hot
// key, their actions run; the cursor hidden while the bar waits.
#include <cstring>

#include "tmenu.h"
#include "twindow.h"

namespace {

enum { HOT_KEYS = 3, BELOW_SCREEN = 26 };

void hide_cursor(void) { cursor(0, BELOW_SCREEN); }

int16_t item_count(const MENU *mn)
{
    int16_t n = 0;
    while (mn[n].mname) n++;
    return n;
}

int lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

void light(MENU *mn, WINDOW *hmenu, int16_t hsel, int16_t d)
{
    size_t col = 0;
    for (int16_t i = 1; i < hsel; i++) col += std::strlen(mn[i - 1].mname) + 2;
    if (d) hmenu->wcolor[WC_NORMAL] = hmenu->wcolor[WC_ACCENT];
    wcursor(hmenu, (int16_t)(col + 1), 0);
    wprintf(hmenu, "%s", mn[hsel - 1].mname);
    hmenu->wcolor[WC_NORMAL] = hmenu->_pn;
    hide_cursor();
}

// The first item follows the last, both ways.
int16_t haccent(MENU *mn, WINDOW *hmenu, int16_t hsel, int16_t sel)
{
    const int16_t n = item_count(mn);
    clear_message();
    light(mn, hmenu, hsel, 0);
    if (sel == KEY_LEFT) hsel = hsel > 1 ? (int16_t)(hsel - 1) : n;
    else hsel = hsel < n ? (int16_t)(hsel + 1) : (int16_t)1;
    light(mn, hmenu, hsel, 1);
    return hsel;
}

WINDOW *open_menu(const char *mnm, MENU *mn, int16_t hsel)
{
    WINDOW *hmenu = establish_window(0, 0, 3, 80);
    if (!hmenu) return nullptr;
    set_title(hmenu, mnm);
    set_colors(hmenu, WC_ALL, 1, 6, 8);
    set_colors(hmenu, WC_ACCENT, 7, 0, 0);
    set_border(hmenu, 1);
    display_window(hmenu);
    wcursor(hmenu, 0, 0);
    for (const MENU *m = mn; m->mname; m++) wprintf(hmenu, " %s ", m->mname);
    light(mn, hmenu, hsel, 1);
    return hmenu;
}

// The item chosen, 0 for leaving. The third hot key leaves when it is E.
int16_t gethmenu(MENU *mn, WINDOW *hmenu, int16_t hsel, const char *selstring)
{
    const int16_t n = item_count(mn);
    light(mn, hmenu, hsel, 1);
    for (;;) {
        int16_t c = get_char();
        for (int16_t i = 0; i < HOT_KEYS && i < n && selstring[i]; i++) {
            if (lower(c) != lower((unsigned char)selstring[i])) continue;
            clear_message();
            for (int16_t j = 1; j <= n; j++)
                if (j != i + 1) light(mn, hmenu, j, 0);
            light(mn, hmenu, (int16_t)(i + 1), 1);
            return i == 2 && lower(c) == 'e' ? 0 : (int16_t)(i + 1);
        }
        switch (c) {
        case KEY_ENTER: clear_message(); return hsel;
        case KEY_ESC: clear_message(); return 0;
        case KEY_LEFT:
        case KEY_RIGHT:
            hsel = haccent(mn, hmenu, hsel, c);
            clear_message();
            break;
        default:
            clear_message();
            error_message("Invalid Key");
            break;
        }
    }
}

void run_action(MENU *mn, int16_t sel)
{
    const menu_action *func = mn[sel - 1].func;
    if (func && func[0]) func[0](sel, 1);
}

// Runs the bar; once: one choice, else until the user leaves. The cursor
// is hidden meanwhile and put back where it was.
void run_bar(const char *name, MENU *mn, const char *selstring, int once)
{
    int16_t x, y;
    curr_cursor(&x, &y);
    hide_cursor();
    WINDOW *hmenu = item_count(mn) ? open_menu(name, mn, 1) : nullptr;
    if (hmenu) {
        int16_t hsel = 1;
        for (;;) {
            int16_t sel = gethmenu(mn, hmenu, hsel, selstring);
            if (sel == 0 || (!once && sel == 3)) break;
            hsel = sel;
            run_action(mn, sel);
            // An action that closed every window took the bar with it.
            if (once || !verify_wnd(&hmenu)) break;
        }
        delete_window(hmenu);
    }
    cursor(x, y);
}

}  // namespace

void menu_select(const char *name, MENU *mn) { run_bar(name, mn, "pce", 0); }

void menu_select2(const char *name, MENU *mn) { run_bar(name, mn, "eid", 1); }
