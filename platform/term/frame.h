// The frame writer of both terminals: a copy of what the terminal shows and
// the bytes that bring it to a new frame. Only cells that differ are sent,
// the pen is changed only where it differs, the cursor takes the shortest
// move the terminal has, runs of blanks are erased and shifted rows
// scrolled where the terminal can. What a cell is (its pen, its glyph, its
// width) and what the terminal's strings are come plugged in: the terminal
// front end's PC cells in terminfo's strings (termframe), the session's
// cells in the kit's fixed sequences (tsr_view).
#ifndef RINGBOX_FRAME_H
#define RINGBOX_FRAME_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The cells a writer draws, as their size and the operations on them.
// Cells compare byte by byte: every byte is set.
struct frame_ops {
    size_t size;          // bytes of a cell
    const void *unknown;  // what the terminal may show anything in: never equal to a cell drawn
    const void *blank;    // a cleared screen's cell, in the pen a frame starts with
    // 1; 2 starts a wide character, 0 is the cell it covers.
    int (*width)(const void *c);
    // A blank that an erase in its pen draws as it looks (where the
    // terminal erases in the pen).
    bool (*erasable)(const void *c);
    // Its background is the terminal's own: an erase may reach past the
    // cells drawn.
    bool (*plain_bg)(const void *c);
    bool (*same_pen)(const void *a, const void *b);
    // Its character, appended.
    void (*glyph)(const void *c, std::string &out);
    // Appends what changes the terminal's pen from that of from (nullptr:
    // not known) to that of to.
    void (*pen)(const void *from, const void *to, std::string &out);
    // The pen has attributes a terminal without msgr cannot move in.
    bool (*standout)(const void *pen);
};

// The terminal's strings with parameters; a writer asks for those it has.
enum { FT_CUP, FT_HPA, FT_VPA, FT_CUF, FT_CUB, FT_CUU, FT_CUD, FT_CSR, FT_INDN, FT_RIN, FT_ECH, FT_ICH, FT_PARAMS };

// What the terminal can do, as bytes; "" where it cannot.
struct frame_terminal {
    bool has[FT_PARAMS];
    // The string of a parameter capability for a (and b): rows and columns
    // from 0, counts as they are.
    std::string (*param)(int cap, int a, int b);
    std::string cuf1, cub1, cuu1, cud1, cr, el, clear, ind, ri, sgr0, civis, cnorm, cvvis, rmam, smam, ich1, smir, rmir;
    bool am, xenl, msgr;
    bool erase_in_pen;        // erases fill in the pen's background (bce, or no colours at all)
    bool hide_while_drawing;  // the cursor hidden while a frame's rows go out
};

struct frame_writer {
    const frame_ops *cell;
    const frame_terminal *term;
    int rows, cols;                    // the terminal's size
    int height, width;                 // the cells drawn, at its top left
    std::vector<unsigned char> shown;  // height x width cells as the terminal shows them
    std::vector<unsigned char> pen;    // a cell in the terminal's pen; empty: not known
    bool valid;                        // false: the next frame starts with a cleared screen
    int cur_row, cur_col;              // the terminal's cursor, -1 when not known
    int shape;                         // cursor: 0 hidden, 1 normal, 2 very visible, -1 not known
    std::string out;                   // bytes not yet written
};

// A writer of these cells on this terminal, its contents unknown.
void fw_init(frame_writer *f, const frame_ops *cell, const frame_terminal *term, int rows, int cols, int height,
             int width);
// A new size, or a screen somebody else drew on: the next frame starts
// afresh. The bytes not yet written and the cursor's shape stay.
void fw_resize(frame_writer *f, int rows, int cols, int height, int width);

// Appends what brings the terminal's top-left cells to rows (the first
// `count` of the writer's height, each of its width), its cursor to
// (cur_row, cur_col) when that is on them and its shape to shape. With
// `maybe`, a row whose entry is 0 is known to be the row drawn last and
// is not looked at.
void fw_draw(frame_writer *f, const void *const *rows, int count, int cur_row, int cur_col, int shape,
             const uint8_t *maybe = nullptr);

// The terminal shows these rows (all of the writer's height), the cursor
// there and the pen of cell pen.
void fw_assume(frame_writer *f, const void *const *rows, int cur_row, int cur_col, int shape, const void *pen);
// The screen cleared now, in the blank's pen.
void fw_clear(frame_writer *f);
// The pen of cell c, if it is not so already.
void fw_pen(frame_writer *f, const void *c);
// Appends the move of the cursor to (row, col) from wherever it is.
void fw_jump(frame_writer *f, int row, int col);

#endif
