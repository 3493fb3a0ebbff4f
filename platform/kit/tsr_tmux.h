// The tmux host: inside tmux the resident copy is a key binding of the
// tmux server, and each pop-up a tmux pop-up over the active pane that
// reads the pane's screen as tmux holds it. Nothing sits in the pane's
// output path.
#ifndef RINGBOX_TSR_TMUX_H
#define RINGBOX_TSR_TMUX_H

#include <cstdint>
#include <string>
#include <vector>

#include "tsr_kind.h"

// The kit's number of a copy resident in tmux (the session's copies count
// from 1).
enum { TMUX_NUMBER = 0 };

// True when this start is inside tmux, the tmux server answers and the
// session host was not asked for ("--session"): tmux hosts the copy.
bool tmux_host(const term_kind &kind);

// The registration's answers for a copy in tmux: our binding found (-1,
// *tsrnum set); the hotkey bound by someone else (-1); the binding removed
// (0, else -1); each 0 when there is nothing to find.
int tmux_find(uint16_t *tsrnum);
int tmux_check_hotkey(uint8_t scan);
int tmux_release(const term_kind &kind);

// 0 when the hotkey can be bound in tmux, 1 when it has no tmux name (the
// session hosts it then), -1 with a message on the standard error when
// tmux cannot be given this program's path.
int tmux_can_bind(uint8_t scan, uint8_t shift);
// Binds the hotkey in tmux and ends the program (exit code 0); returns 1
// when the hotkey has no tmux name (the session hosts it then), -1 with a
// message on the standard error when it cannot bind.
int tmux_install(uint8_t scan, uint8_t shift, const term_kind &kind);

// tmux run with these arguments, no shell: its exit status, its standard
// output in *out.
int tmux_run(const std::vector<std::string> &args, std::string *out);

// The command our binding runs for the program at `path`, in tmux's
// command syntax (run-shell -C expands its formats); empty when the path
// cannot be quoted safely.
std::string tmux_binding(const std::string &path);

// The pane's screen as terminal output for the store: its rows (capture-
// pane -e: characters and pens), then the cursor put where tmux has it.
// rows and cols give the pane's size; false when tmux cannot show it.
bool tmux_pane_screen(const std::string &pane, std::string *bytes, int *rows, int *cols);

// The hotkey's letter the user set in tmux's option @ringbox-key; empty
// when none.
std::string tmux_key_option(void);

// "--session": the session hosts the copy even inside tmux.
void tmux_ask_session(void);
// The arguments are the binding's pop-up call (the pane, then where it
// lies in the pop-up).
bool tmux_popup_call(int argc, char **argv);

// The pop-up over this pane (%N), in the tmux pop-up this program runs in,
// the pane's top left cell dx, dy from the pop-up's: the exit code.
int tmux_popup(const char *pane, int dx, int dy, const term_kind &kind);

#endif
