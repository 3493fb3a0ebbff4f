// Frames for the terminal front end: the frame writer over PC cells, in
// terminfo's own strings (a copy of what the terminal shows and the bytes
// that bring it to the video memory; the pen never reset at the end of a
// frame). Needs the terminal's terminfo entry set up (newterm or
// setupterm) and the locale that decides which glyphs it can show.
#ifndef RINGBOX_TERMFRAME_H
#define RINGBOX_TERMFRAME_H

#include <cstdint>
#include <string>

#include "frame.h"
#include "termcolor.h"

// The writer of the PC's PC_COLS x PC_ROWS cells at the terminal's top left.
typedef frame_writer term_frame;

// Reads the capabilities; the palette falls back to TP_MONO where the
// terminal cannot set colours (tf_palette).
void tf_init(term_frame *f, enum term_palette palette, int rows, int cols);
enum term_palette tf_palette(void);
// A new size, or a screen somebody else drew on: the next frame starts afresh.
void tf_resize(term_frame *f, int rows, int cols);

// Appends what brings the terminal's top-left PC_COLS x rows cells to
// cells (PC_COLS a row), its cursor to (cur_row, cur_col) when that is on
// them and its cursor shape to shape.
void tf_draw(term_frame *f, const uint16_t *cells, int rows, int cur_row, int cur_col, int shape);

// A cleared screen with lines of text at its top, light grey on black,
// the cursor hidden; the next frame starts afresh.
void tf_message(term_frame *f, const char *const *text, int count);

// The terminal's string for a capability, padding done; "" where it has none.
std::string tf_string(const char *cap);
// Appends the move of the cursor to (row, col) from wherever it is.
void tf_jump(term_frame *f, int row, int col);

#endif
