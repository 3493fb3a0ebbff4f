// The menu bar: a one-line framed window across the top of the screen
// whose items are lit with the arrow keys and chosen with Enter or their
// hot-key letter. Items are numbered from 1.
#ifndef RINGBOX_TMENU_H
#define RINGBOX_TMENU_H

#include <cstdint>

// An item's action is passed the item's number and 1.
typedef void (*menu_action)(int16_t item, int16_t one);

// A bar is an array of items ended by one whose mname is null. The bar
// calls the first action of func; it never opens a sub-menu from mselcs.
typedef struct w_menu {
    const char *mname;          // as shown, a blank at each end
    const char *const *mselcs;  // sub-menu strings, ended by null; not read
    const menu_action *func;    // actions; the first is called
} MENU;

// Hot keys "pce"; the bar stays up after an action and closes on Esc,
// E or the third item.
void menu_select(const char *name, MENU *mn);
// Hot keys "eid"; one choice, its action run, then the bar closes.
void menu_select2(const char *name, MENU *mn);

#endif
