// The modes of the real terminal the pop-up changes while it is up (mouse
// reporting, bracketed paste, reverse video, the cursor's shape) and puts
// back as the session's program had them; what the session's programs
// left on, turned off at the end.
#ifndef RINGBOX_TSR_MODES_H
#define RINGBOX_TSR_MODES_H

#include <string>

#include "tsr_store.h"

struct term_modes {
    int paste, reverse;  // 0 or 1
    int mouse;           // VTERM_PROP_MOUSE_*; its encoding is never touched
    int cursor;          // DECSCUSR: 0 the terminal's own, 1-6 block, underline, bar (blinking, steady)
};
// own_cursor, below: the terminal's own cursor shape as it answered at the
// start (DECRQSS, DECSCUSR's 0-6), or -1 while it has not: the pop-up then
// leaves the shape as it is, since nothing could put the user's own back.
//
// Append to out what brings the terminal from *m to want; *m becomes want.
void modes_apply(term_modes *m, const term_modes &want, int own_cursor, std::string &out);
// What the session's program asked for.
term_modes modes_of_store(tsr_store *s);
// Plain modes for the pop-up, its cursor shape from the BIOS cursor (a
// hidden one, or any while the terminal's own shape is not known, keeps
// the shape of `now`).
term_modes modes_for_popup(const term_modes &now, int own_cursor);
// What the session's programs left on, turned off: the end of the session.
std::string modes_left_on(tsr_store *s, int own_cursor);

// What puts the terminal back when the copy could not: normal screen,
// modes off, cursor on.
extern const char term_reset_seq[];

#endif
