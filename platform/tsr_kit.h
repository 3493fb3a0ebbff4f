// Inside the TSR kit: the pieces of the resident session, shared by its
// files. The program sees only tsr.h.
#ifndef RINGBOX_TSR_KIT_H
#define RINGBOX_TSR_KIT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "tsr_store.h"
#include "tsr_view.h"

// ---- keys from the real terminal (tsr_relay_in.cpp)

// The hotkey as the terminal sends it: ESC and the character in one read,
// or the modifier-encoded forms (CSI c;m u and CSI 27;m;c ~), for the BIOS
// keystroke with this scan code and exactly these four low shift flags.
struct hk_match {
    uint8_t scan, shift;
};
// Length of the hotkey sequence at buf[0], or 0 when none starts there.
size_t hotkey_at(const hk_match *h, const uint8_t *buf, size_t n);

// One read from the terminal, split: the bytes for the session's program
// go to `pass`, mouse reports (SGR form, which the kit asks the terminal
// for) are re-encoded through the store in the program's own form. True
// when the read holds the hotkey: the bytes after it, typed into the
// pop-up, go to `after`. Bytes of an unfinished mouse report wait in
// `held` for the next read.
struct key_relay {
    hk_match hk;
    bool enabled;       // false: the hotkey passes on like any key
    bool in_paste;      // inside a bracketed paste: no hotkey there
    std::string held;   // start of a mouse report cut by the read
};
bool relay_keys(key_relay *r, tsr_store *s, const uint8_t *buf, size_t n, std::string &pass, std::string &after);

// ---- the real terminal (tsr_relay_out.cpp)

// Input modes, cursor shape and screen mode the real terminal is in, so that
// it sends keys the way the session's program asked for them.
struct term_modes {
    int app_cursor, app_keypad, paste, reverse;  // 0 or 1
    int mouse;   // VTERM_PROP_MOUSE_*; the terminal reports in SGR form
    int cursor;  // DECSCUSR: 0 the terminal's own, 1-6 block, underline, bar (blinking, steady)
};
// The modes a terminal starts in.
extern const term_modes modes_default;
// Append to out what brings the terminal from *m to want; *m becomes want.
void modes_apply(term_modes *m, const term_modes &want, std::string &out);
// What the session's program asked for.
term_modes modes_of_store(tsr_store *s);
// Plain modes for the pop-up, its cursor shape from the BIOS cursor.
term_modes modes_for_popup(void);

// What puts the terminal back at the end: main screen, modes off, cursor on.
extern const char term_reset_seq[];

// The guard: a small parent that holds the terminal's saved state and puts
// it back however the resident copy ends. Returns in the copy (the child);
// the guard itself exits with the copy's status. -1 when it cannot fork.
int guard_start(void);

// ---- the session (tsr_session.cpp)

struct kit_state {
    tsr_store store;
    tsr_view view;
    term_modes modes;   // what the real terminal is in
    key_relay keys;
    int tty_in, tty_out;  // the real terminal
    int master;           // the session's pseudo-terminal
    int sigfd;            // SIGWINCH, SIGCHLD and the ending signals
    int shell;            // pid of the session's shell
    uint16_t flags;
    bool small;           // the terminal is below 80 x 25: the notice shows
    bool shell_gone;
};
extern kit_state kit;

// Write the view's bytes (and anything queued in it) to the real terminal.
void kit_flush(void);
// Look at the terminal's size; show the notice or leave it. True when it
// changed between too small and big enough.
bool kit_size_changed(void);
// Handle what the signal descriptor holds: resize, child exit, the ending
// signals (which end the session and do not return).
void kit_signals(void);
// The terminal hung up or the copy is told to end: hang up the session,
// wait for its shell, drop the registration, put the terminal back, exit.
[[noreturn]] void kit_end(int code);

// ---- the pop-up (tsr_popup.cpp)

// Hold the session, run popup_main over a copy of its screen, redraw it.
// `typed` are bytes that came after the hotkey in the same read.
void popup_run(const std::string &typed);
// The console and keyboard of a pop-up: video memory drawn through the
// view, keys read from the terminal. It is the default front end of a
// program that links no other.
struct pc_frontend;
extern const pc_frontend kit_frontend;

// The store's screen as video memory: Unicode to code page 437, colours to
// attributes; the BIOS cursor from the store's.
void popup_load_vram(tsr_store *s);
// A PC attribute as the pen of a terminal cell (palette colours 0-15).
void popup_cell_of(uint16_t vram, tsr_cell *c);
// The nearest of the PC's 16 colours for a store colour.
int popup_pc_colour(const tsr_color &c, bool fg);

#endif
