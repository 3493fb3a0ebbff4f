// xterm's ESC-prefixed Alt (mode 1036) when a multiplexer stands between
// the kit and the xterm: with 8-bit Alt the hotkey arrives as a letter
// ("Ä"), in tmux's bindings and in the session alike. The multiplexer does
// not hand back xterm's answer in time, so xterm is asked to save its own
// setting and restore it at the end.
#ifndef RINGBOX_TSR_ALTKEY_H
#define RINGBOX_TSR_ALTKEY_H

#include <string>

#include "tsr_kind.h"

// How mode 1036 reaches the terminal: asked directly of xterm (ALT_ASK),
// through GNU screen or tmux's passthrough, not at all (ALT_NONE: no xterm
// known), or a line of advice (ALT_ADVICE: xterm behind tmux without
// passthrough). Inside tmux this asks tmux (one call): the caller keeps
// the answer.
enum { ALT_NONE, ALT_ASK, ALT_SCREEN, ALT_TMUX, ALT_ADVICE };
int alt_way(const term_kind &kind);
// The bytes that save xterm's setting and turn ESC-prefixed Alt on, and
// that restore the setting; empty unless the way is through screen or tmux.
std::string alt_set(int way);
std::string alt_put_back(int way);
// The one line of advice on the standard error, for ALT_ADVICE only.
void alt_advise(int way);
// Bytes to the standard output when it is a terminal (outside the session).
void alt_write(const std::string &bytes);

#endif
