// The session's screen, kept on libvterm's state layer: libvterm parses the
// output and moves the cursor, this store keeps the cells, at the size of
// the real terminal. Rows sit in a ring of row indices, so scrolling the
// whole width moves row indices, not cells.
#ifndef RINGBOX_TSR_STORE_H
#define RINGBOX_TSR_STORE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include <vterm.h>

#include "tsr_filter.h"

// The size a store starts at, and the characters of one cell.
enum { ST_ROWS = 25, ST_COLS = 80, ST_CHARS = 6 };
// The rows a store keeps at most: more than any screen shows (the session
// gives its programs no more rows than this, so the store is always as
// tall as their terminal).
enum { ST_MAX_ROWS = 1024 };

// Colour of a cell: default, palette index or direct RGB.
enum { COL_DEFAULT = 0, COL_INDEXED = 1, COL_RGB = 2 };
struct tsr_color {
    uint8_t kind, r, g, b;  // r is the index when COL_INDEXED
};

enum {
    AT_BOLD = 0x0001,
    AT_ITALIC = 0x0002,
    AT_BLINK = 0x0004,
    AT_REVERSE = 0x0008,
    AT_STRIKE = 0x0010,
    AT_UNDER_SHIFT = 5,
    AT_UNDER = 0x0060,  // 1 single, 2 double, 3 curly
    AT_FONT_SHIFT = 8,
    AT_FONT = 0x0F00,
    // What libvterm's pen does not keep, as the filter follows it
    // (FILTER_FAINT... shifted).
    AT_EXTRA_SHIFT = 12,
    AT_FAINT = FILTER_FAINT << AT_EXTRA_SHIFT,
    AT_CONCEAL = FILTER_CONCEAL << AT_EXTRA_SHIFT,
    AT_OVERLINE = FILTER_OVERLINE << AT_EXTRA_SHIFT,
    AT_EXTRA = AT_FAINT | AT_CONCEAL | AT_OVERLINE,
};

// One cell, compared byte by byte: every byte is set, padding included.
// ch[0] == 0 is an empty (erased) cell; width 2 starts a wide character
// and width 0 is the cell it covers.
struct tsr_cell {
    uint32_t ch[ST_CHARS];
    tsr_color fg, bg;
    uint16_t attr;
    int8_t width;
    uint8_t pad;
};

bool cell_equal(const tsr_cell &a, const tsr_cell &b);

struct tsr_store {
    VTerm *vt;
    tsr_filter filter;  // what of the output libvterm may be given
    VTermState *state;
    int rows, cols;
    tsr_cell *cells[2];  // primary and alternate screen, rows * cols each
    int *rowmap[2];      // screen row -> row of cells
    uint8_t *wide[2];    // row of cells may hold a wide character
    int *rowmap_spare;   // room for the rows a scroll turns
    int alt;
    tsr_cell pen;  // what putglyph writes; erase uses its background
    int cur_row, cur_col;
    int cursor_visible, cursor_blink, cursor_shape;  // shape as VTERM_PROP_CURSORSHAPE_*
    int reverse;                                     // DECSCNM
    int mouse;                                       // VTERM_PROP_MOUSE_*
    // What libvterm answers goes nowhere, except into this string while
    // store_modes probes the modes.
    std::string *answers;
    // The last line feed on the last row scrolled a region that ends there,
    // and the cursor has not jumped since (store_skippable).
    bool bottom_scrolls;
    // The glyph libvterm put last, while its cell holds it (no erase, move
    // or scroll over it since): a combining character joins it where the
    // cursor has not moved on since (the filter's joins).
    bool last;
    int last_row, last_col, last_width;
    // The combining characters joined to it, which a REP repeats with it
    // (libvterm repeats what it was given).
    uint32_t last_marks[ST_CHARS - 1];
    int last_nmarks;
    // Which code points libvterm takes as combining, found per block of 256
    // (mark_block[cp >> 8]: 0 not yet, 1 none, else 2 + the block's index
    // in mark_bits, one bit a code point).
    uint16_t mark_block[0x1100];
    uint8_t (*mark_bits)[32];
    int mark_blocks;
    VTerm *probe;  // a small screen of libvterm's that says what combines
};

void store_init(tsr_store *s, int rows = ST_ROWS, int cols = ST_COLS);
void store_free(tsr_store *s);
// The session's output, through the filter into libvterm.
void store_write(tsr_store *s, const char *bytes, size_t n);
// The terminal's new size: the rows around the cursor kept, as a terminal
// keeps them.
void store_resize(tsr_store *s, int rows, int cols);
const tsr_cell *store_row(const tsr_store *s, int row);

// Output the store may leave unparsed when it is behind: plain lines (text,
// SGR and the simple controls, as the filter reads them from the ground
// state it stands in) that the plain lines after them scroll off any
// screen, the cursor being on the last row. The length of that start of
// bytes (ending after a CR LF), 0 when there is none, or when the filter is
// inside a sequence or a string; its SGR sequences, which set the pen for
// what follows, go to *pens. The caller writes *pens and then the rest.
// *simple (when given) is how far from the start the bytes were such
// lines, so far as they went.
size_t store_skippable(const tsr_store *s, const char *bytes, size_t n, std::string *pens, size_t *simple = nullptr);

// Input modes the program asked for, found by asking libvterm to encode a
// key (nothing reaches the program: the store answers nothing).
struct tsr_modes {
    bool app_cursor, app_keypad, paste;
};
tsr_modes store_modes(tsr_store *s);

// libvterm's answer to a query of its state (DECRQM, DECRQSS), which
// changes nothing; given only while the filter stands in the ground state.
std::string store_ask(tsr_store *s, const char *query);

// libvterm's calls into the store, for tests that call them as a broken
// libvterm might: every position and count in them is checked.
const VTermStateCallbacks *store_callbacks(void);

#endif
