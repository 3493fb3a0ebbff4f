// The pop-up: the session held, the PC's screen taken from the store into
// video memory, the program's popup_main on the console and keyboard over
// the terminal's screen, then the terminal given back as it was. Below
// 80 x 24 a notice instead, wrapped to the width, until the next key.
//
// Its files: taking and giving back the terminal and the notice
// (tsr_popup.cpp), presenting video memory over the session's rows
// (tsr_popup_draw.cpp), the keyboard (tsr_popup_keys.cpp).
#ifndef RINGBOX_TSR_POPUP_H
#define RINGBOX_TSR_POPUP_H

#include <cstdint>
#include <string>
#include <vector>

#include "keyread.h"
#include "pc.h"
#include "tsr_drawmodes.h"
#include "tsr_modes.h"
#include "tsr_store.h"
#include "tsr_term.h"
#include "tsr_view.h"

struct kit_session;

// The main thread's, all of it. The session fills the first part once.
struct kit_popup {
    kit_session *session;  // whose pop-up: its signals, its end, its output caught up
    tsr_store *store;      // the session's screen (held while the pop-up is up)
    tsr_view *view;        // what the terminal shows
    kit_term *term;
    int sigfd;  // the session's signals, -1 for none

    bool up;  // one pop-up at a time
    // What the pop-up started from: video memory as loaded (cells the
    // pop-up left alone show as the session's own) and as the last frame
    // showed it (rows alike need no look). The PC's row r is the
    // terminal's top + r.
    uint16_t loaded[PC_MAX_CELLS];
    uint16_t presented[PC_MAX_CELLS];
    int top;
    std::vector<tsr_cell> frame;   // the PC's rows as the terminal shows them, full width
    std::vector<tsr_cell> padded;  // the session's rows made up to the terminal's size
    std::vector<tsr_cell> notice;  // the notice of a terminal too small: its rows, full width
    int notice_rows;               // 0 when there is none
    key_reader keys;               // the terminal's keys
    // The terminal's modes as the session's program had them, and as they
    // are while the pop-up is up.
    term_modes program_modes, popup_modes;
    // Where and how the program's text lands: the pop-up draws with its own.
    draw_modes program_draw;
    // Over the main screen the pop-up draws on the alternate one.
    bool over_main;
};

// The console and the keyboard are this pop-up's from now on.
void kit_popup_bind(kit_popup *p);
// Hold the session, run popup_main over a copy of its screen, give the
// screen back. `typed` are bytes that came after the hotkey in the same
// read.
void kit_popup_run(kit_popup *p, const std::string &typed);
// A pop-up that is up gives the terminal back (the program ends inside it).
void kit_popup_end(kit_popup *p);

// Within the pop-up's files:
// The session's rows at the terminal's size.
void kit_popup_rows(kit_popup *p, std::vector<const tsr_cell *> &rows);
// The terminal's rows as the pop-up shows them, drawn.
void kit_popup_present(kit_popup *p);
void kit_popup_beep(kit_popup *p);
// A fresh keyboard, the bytes typed after the hotkey in it.
void kit_popup_feed(kit_popup *p, const std::string &typed);
// Keys from the terminal into the keyboard queue, for at most timeout_ms
// from the call (-1: until one comes): 1 when some were queued. A resize
// meanwhile redraws, the ending signals and a hang-up end the session.
int kit_popup_wait(kit_popup *p, int timeout_ms);

#endif
