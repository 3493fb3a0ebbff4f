// The real terminal, as the kit has it: raw mode while the session runs,
// what the kit asks of it at the start (its answers taken out of the keys
// as they come), writes to it, and what the kit puts back at the end.
#ifndef RINGBOX_TSR_TERM_H
#define RINGBOX_TSR_TERM_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "keyread.h"
#include "tsr_kind.h"
#include "tsr_relay_in.h"
#include "tsr_relay_out.h"
#include "tsr_store.h"
#include "tsr_view.h"

// Set up by its owner before the output's threads start; then the main
// thread's, but for `out`, which the sender thread writes to as well.
struct kit_term {
    int in = -1, out = -1;   // the descriptors, set once
    term_kind kind = {};     // set once
    int alt = 0;             // how xterm's Alt is reached (ALT_*), found once
    int rows = 0, cols = 0;  // its size, as the kit last took it
    bool on_alt = false;     // a pop-up over the main screen has the alternate one up
    int own_cursor = -1;     // its own cursor shape as it answered (tsr_modes.h), -1 while it has not
    // The session's output, which the answers at the start steer (null
    // outside a session: nothing is asked then).
    out_relay *relay = nullptr;
    // What kit_term_start asked: until the cursor's place has come or the
    // time is over, the answers are taken out of the keys.
    bool alt_escape_set = false;  // the kit turned xterm's ESC-prefixed Alt on
    int alt_through = 0;          // the way it was set through a multiplexer, if one
    bool answers_due = false;
    long long answers_until_ms = 0;
    answer_split answers = {};
};

// Raw mode; ESC-prefixed Alt asked of xterm (mode 1036, its own setting
// put back at the end), the cursor's shape (own_cursor) and its
// position, which the store takes (through t->relay). Nothing waits for
// the answers: they are taken out of the keys as they come
// (kit_term_answers), for a second at most.
void kit_term_start(kit_term *t);
// One read from the terminal: the answers to the kit's own queries taken
// out and acted on, the rest appended to *keys. An answer the read may
// have cut waits for the next read; what waited and was none goes to
// *earlier, the keys of earlier reads.
void kit_term_answers(kit_term *t, const uint8_t *buf, size_t n, std::string *earlier, std::string *keys);
// A pop-up's key reader while the answers are due (the hotkey came before
// them): it reads them as answers, which the kit takes and acts on as the
// session's keys would, never as keys typed into the pop-up.
void kit_term_popup_answers(kit_term *t, key_reader *r);
// How long the poll may wait before kit_term_answers must see the
// answers' time run out (with no bytes); -1 once nothing is due.
int kit_term_answer_wait(const kit_term *t);
// The terminal's size; false when it has none.
bool kit_term_size(const kit_term *t, int *rows, int *cols);
// Write to the terminal, all of it (unless it is gone).
void kit_term_write(const kit_term *t, const char *p, size_t n);
// Write the view's bytes to the terminal.
void kit_term_flush(const kit_term *t, tsr_view *v);
// xterm's own Alt setting back now, once (the copy has been released: the
// session's programs get the terminal's keys as they were), after the
// output relayed so far.
void kit_term_alt_back(kit_term *t);
// Cooked mode and xterm's Alt setting back, and the modes the session's
// programs left on (as the store has them).
void kit_term_back(kit_term *t, tsr_store *s);

#endif
