// The session's screen, kept on libvterm's state layer: libvterm parses the
// output and moves the cursor, this store keeps the cells. Rows sit in a
// ring of row indices, so scrolling the whole width moves 25 indices, not
// 2000 cells.
#ifndef RINGBOX_TSR_STORE_H
#define RINGBOX_TSR_STORE_H

#include <cstddef>
#include <cstdint>

#include <vterm.h>

#include "tsr_filter.h"

enum { ST_ROWS = 25, ST_COLS = 80, ST_CHARS = 6 };

// Colour of a cell: default, palette index or direct RGB.
enum { COL_DEFAULT = 0, COL_INDEXED = 1, COL_RGB = 2 };
struct tsr_color {
    uint8_t kind, r, g, b;  // r is the index when COL_INDEXED
};

enum {
    AT_BOLD = 0x0001, AT_ITALIC = 0x0002, AT_BLINK = 0x0004, AT_REVERSE = 0x0008,
    AT_STRIKE = 0x0010, AT_UNDER_SHIFT = 5, AT_UNDER = 0x0060,  // 1 single, 2 double, 3 curly
    AT_FONT_SHIFT = 8, AT_FONT = 0x0F00,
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

// A row changed since it was last drawn (a frame), and since it was last
// copied into video memory (a pop-up).
enum { DIRTY_FRAME = 1, DIRTY_POPUP = 2, DIRTY_ALL = 3 };

struct tsr_store {
    VTerm *vt;
    tsr_filter filter;  // what of the output libvterm may be given
    VTermState *state;
    tsr_cell cells[2][ST_ROWS * ST_COLS];  // primary and alternate screen
    int rowmap[2][ST_ROWS];                // screen row -> row of cells
    uint8_t wide[2][ST_ROWS];              // row of cells may hold a wide character
    int alt;
    tsr_cell pen;  // what putglyph writes; erase uses its background
    int cur_row, cur_col;
    int cursor_visible, cursor_blink, cursor_shape;  // shape as VTERM_PROP_CURSORSHAPE_*
    int reverse;   // DECSCNM
    int mouse;     // VTERM_PROP_MOUSE_*
    unsigned bells;
    uint8_t dirty[ST_ROWS];  // DIRTY_* of each screen row: copies of it now stale
    bool any_dirty;
    // Input modes as last found (store_modes); only output changes them.
    bool modes_known;
    bool modes_cache[3];
    // Bytes the terminal sends back to the program (query answers, keys
    // encoded in the program's modes).
    void (*answer)(const char *s, size_t n, void *arg);
    void *answer_arg;
};

void store_init(tsr_store *s);
void store_free(tsr_store *s);
// The session's output, through the filter into libvterm.
void store_write(tsr_store *s, const char *bytes, size_t n);
const tsr_cell *store_row(const tsr_store *s, int row);
void store_clean(tsr_store *s);  // every row drawn: DIRTY_FRAME cleared

// Input modes the program asked for, found by asking libvterm to encode a
// key (its answers are diverted, nothing reaches the program).
struct tsr_modes {
    bool app_cursor, app_keypad, paste;
};
tsr_modes store_modes(tsr_store *s);

// Encode keys through libvterm, in the program's modes, to the answer sink.
void store_mouse(tsr_store *s, int row, int col, int button, bool pressed, bool motion, int mods);

// libvterm's calls into the store, for tests that call them as a broken
// libvterm might: every position and count in them is checked.
const VTermStateCallbacks *store_callbacks(void);

#endif
