// Direct-screen helpers: drawing through the video BIOS and the console,
// the yes/no dialog and the exit on unrecoverable errors. Rows and columns
// are 0-based, row first, except hilite and unhilite, which take console
// coordinates (1-based).
#ifndef RINGBOX_SCREEN_H
#define RINGBOX_SCREEN_H

enum { ATTR_BOX = 0x1E, ATTR_BAR = 0x30, ATTR_PROMPT = 0x9E };

void wrchatt(int charc, int attrib, int repeat);
void catsay(int row, int col, const char *string, int color);
void doublebox(int R1, int C1, int R2, int C2, int color);
void clear(int R1, int C1, int R2, int C2, int attrib);
int hilite(int row, int scol, int endcol);
int unhilite(int row, int scol, int endcol);

// 1 when the key typed was Y or y, else 0. Screen, cursor, attribute and
// text mode are as before when it returns.
int dialog(const char *str1, const char *str2, int uprow, int leftcol);
// The same box with a wait of its own: once it is up, wait(arg) gives the
// key that ends it, which is returned; the screen is put back as dialog's.
int dialog_with(const char *str1, const char *str2, int uprow, int leftcol, int (*wait)(void *), void *arg);
[[noreturn]] void fatal(const char *msg);

// The resident dialer's dialogs cast a shadow: one row below the box and
// two columns to its right stay blank on black.
extern int dialog_shadow;

#endif
