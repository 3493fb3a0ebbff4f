// The pop-up: one session over the user's screen, the numbers found on
// it, and the resident phone list read afresh for every pop-up.
#ifndef RINGBOX_POPUP_H
#define RINGBOX_POPUP_H

#include <cstdint>

#include "phone.h"

// 1 while the number about to be dialed is local, 0 for long distance;
// set before every call of dial_number.
extern int16_t localcall;

// The user's screen as it was when the pop-up came up: cells row by row,
// character then attribute. Room for the largest screen the console
// reports, 255 x 255 cells.
enum { POPSCREEN_SIZE = 255 * 255 * 2 };
extern char popscreen[POPSCREEN_SIZE];

// Longest number text a match gives (the terminator not counted).
enum { NUMTEXT_MAX = 23 };

// Number kinds of match_number.
enum { NUM_NONE = 0, NUM_AREA = 1, NUM_LOCAL = 3 };

// At start-up: the pop-up becomes the dialer's host (its show_error,
// localcall and suffix dialog; the pick-up message waits for the key).
void popup_init(void);

// Called by the resident kit on the hotkey: settings and phone book from
// their files, one session, the phone book given back.
void popup_main(void);
// Saves the screen, offers the numbers on it, else the phone list; puts
// the screen and the cursor back.
void popup_session(struct phone_base *list, int16_t count);

// Offers every number found in the image of w x h cells in turn; 1 when
// one was taken and handed to the dialer, else 0.
int scan_screen(int w, int h, const char *image);
// The kind of number starting at cell `cell` of an image of ncells cells;
// when not NUM_NONE, *len is the number of cells it covers.
int match_number(const char *image, int cell, int ncells, int *len);
// The text shown and dialed for the len cells from `cell`: digits, "(",
// ")", "-", "/" and blanks. guest is 1 when the last cell is the one after
// the digits of an area-code number, which is left out when it does not
// fit. 0, or -1 when the number itself would not fit in NUMTEXT_MAX
// characters. text holds NUMTEXT_MAX + 1 bytes.
int number_text(const char *image, int cell, int len, int guest, char *text);

// The resident dialer's error message: shown until a key, then back to
// the caller.
void show_error(const char *msg);

// ringbox.dat from volpath as a ring from the resident heap: its first
// entry (NULL when empty) and, in *count, its entries.
struct phone_base *read_phonebook(int16_t *count);
void free_phonebook(struct phone_base *first, int16_t count);
// The phone list with Enter dialing the highlighted entry after "Are you
// sure?". The caller saves and restores the screen. 0.
int pick_and_dial(int left, int top, struct phone_base *first, int16_t count);

#endif
