// What the real terminal shows, and the bytes that bring it to a new frame:
// the frame writer over the session's cells, in the kit's own sequences
// (ECMA-48 as xterm takes them; the program's scroll region never
// touched). The session and the pop-up draw through the same view, so each
// redraw sends only what the other changed.
#ifndef RINGBOX_TSR_VIEW_H
#define RINGBOX_TSR_VIEW_H

#include <string>

#include "frame.h"
#include "tsr_store.h"

// rows x cols of tsr_cell, the whole terminal.
typedef frame_writer tsr_view;

// A view of a terminal of this size whose contents are unknown.
void view_init(tsr_view *v, int rows = ST_ROWS, int cols = ST_COLS);
// The terminal is now this size: its contents are unknown.
void view_resize(tsr_view *v, int rows, int cols);
// The terminal shows these rows (of v->cols cells), the cursor there and
// the pen as given: what the session's own output left on it.
void view_assume(tsr_view *v, const tsr_cell *const *rows, int cur_row, int cur_col, bool cursor_visible,
                 const tsr_cell &pen);
// The terminal's contents are unknown: the next frame clears and redraws.
void view_invalidate(tsr_view *v);

// Append to v->out what brings the terminal to these rows (v->rows of
// v->cols cells) and cursor. With `maybe`, a row whose entry is 0 is known
// to be the row this view drew last, and is not looked at.
void view_frame(tsr_view *v, const tsr_cell *const *rows, int cur_row, int cur_col, bool cursor_visible,
                const uint8_t *maybe = nullptr);
// Set the terminal's pen to that of cell c, if it is not so already.
void view_pen(tsr_view *v, const tsr_cell &c);

// The SGR sequence that sets the pen of cell c ("\x1b[0;1;31m").
std::string view_sgr(const tsr_cell &c);

#endif
