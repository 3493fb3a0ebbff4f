// Frames for the terminal front end: a copy of what the terminal shows and
// the bytes, in terminfo's own strings, that bring it to the video memory.
// Only cells that differ are sent, the pen is changed only where it
// differs and never reset at the end of a frame, the cursor takes the
// shortest move, runs of blanks are erased and shifted rows scrolled where
// the terminal can. Needs the terminal's terminfo entry set up (newterm or
// setupterm) and the locale that decides which glyphs it can show.
#ifndef RINGBOX_TERMFRAME_H
#define RINGBOX_TERMFRAME_H

#include <cstdint>
#include <string>
#include <vector>

#include "termcolor.h"

struct term_frame {
    enum term_palette palette;
    int rows, cols;                 // the terminal's size
    std::vector<uint32_t> shown;    // PC cells as the terminal shows them, PC_COLS a row
    bool valid;                     // false: start with a cleared screen
    int cur_row, cur_col;           // -1: not known
    int pen;                        // attribute the terminal draws with, -1 not known
    int shape;                      // cursor: 0 hidden, 1 line, 2 block, -1 not known
    std::string out;                // bytes not yet written
};

// Reads the capabilities; the palette falls back to TP_MONO where the
// terminal cannot set colours.
void tf_init(term_frame *f, enum term_palette palette, int rows, int cols);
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
