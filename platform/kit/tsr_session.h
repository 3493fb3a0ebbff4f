// The resident session, as one record: the real terminal, the screen store
// and view, the keys' relay, the shell and its pty, the output's relay and
// the pop-up. One start fills it for both hosts: the session host (the
// user's shell in a pty of the terminal's size, whose output the main
// thread reads, the sender thread writes to the terminal byte for byte and
// the parser thread puts into the store, so that the kit knows what is on
// the screen when the hotkey comes) and the tmux host's pop-up (the
// pane's screen as tmux holds it).
//
// The record is the session module's own: its fields are known only in
// tsr_session.cpp, which passes the other modules the parts they work on.
#ifndef RINGBOX_TSR_SESSION_H
#define RINGBOX_TSR_SESSION_H

#include <cstdint>
#include <string>

#include "tsr_kind.h"
#include "tsr_store.h"

struct kit_session;

// The store's largest size: a larger terminal's rows and columns beyond
// it are not kept (the pop-up shows them blank).
enum { KIT_MAX_ROWS = ST_MAX_ROWS, KIT_MAX_COLS = 512 };

// The one start: the real terminal on the standard input and output, the
// store keeping rows x cols (0 x 0: the terminal's size), the view at the
// terminal's size (rows x cols when it has none), the pop-up bound to
// them, the install flags. The program's one session.
kit_session *session_open(int rows, int cols, uint16_t flags, const term_kind &kind);
// Output the store takes as the session's screen so far.
void session_show(kit_session *s, const std::string &bytes);
// The cells of another screen as the session's: its top left cell at row
// dy, column dx of the session's (either may be negative), the rest blank;
// its cursor where it lies, hidden where the session's screen does not
// show it.
void session_show_cells(kit_session *s, const tsr_store *from, int dy, int dx);
// A pop-up over the session's screen now.
void session_popup(kit_session *s, const std::string &typed);

// Whether the session host can install here (a terminal on the standard
// input and output, a UTF-8 locale); false with the reason, one line, on
// the standard error.
bool session_can_install(void);
// The session host's install: checks the terminal, starts the guard,
// registers, starts the shell and relays until the session ends. Does not
// return when it succeeds; non-zero, with the reason on the standard
// error, when it cannot install.
int session_install(uint8_t scan, uint8_t shift, uint16_t flags, const term_kind &kind);

// For the pop-up while it waits for keys. Handle what the signal
// descriptor holds: resize, child exit, the ending signals (which end the
// session and do not return). True when the terminal's size changed.
bool session_signals(kit_session *s);
// The terminal hung up or the copy is told to end: hang up the session,
// wait for its shell, drop the registration, put the terminal back, exit.
[[noreturn]] void session_end(kit_session *s, int code);
// Every byte read is on the terminal and in the store: the store as the
// terminal shows it; nothing more is read while the caller holds it.
void session_sync(kit_session *s);

#endif
