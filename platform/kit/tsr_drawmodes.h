// Where the terminal puts the text it is sent and how it shows it: the
// program's modes, which the pop-up must not draw through, as the store
// reads them, the pop-up's own, and the way back.
//
// The pop-up draws with absolute moves, ASCII and UTF-8 text, SGR, ECH and
// EL, and counts on writing the last column without a scroll. What can
// change that is set for it: origin mode (DECOM: moves relative to the
// margins), the margins (DECSTBM, DECSLRM with DECLRMM), insert mode
// (IRM), auto-wrap (DECAWM), GL's character set (SI, G0 as ASCII; G2 and
// G3 too where the program designated them, for a single shift the
// program left pending) and UTF-8 where the program left it; and, for the
// keys, a keyboard the program locked (KAM) and the terminal's own echo
// (SRM). The rest the terminal keeps cannot move or change the pop-up's
// cells: the pen and the cursor's visibility are set whole by the view,
// reverse video, the mouse, bracketed paste and the cursor's shape by
// tsr_modes; GR's sets take no part in UTF-8; line feed/new line mode
// acts on LF, which the view never sends (CR and absolute moves only);
// tab stops, the cursor keys' and keypad's modes are never used. Not set:
// a row the program made double width (the store keeps no line sizes)
// and VT52 mode (the store does not read it).
#ifndef RINGBOX_TSR_DRAWMODES_H
#define RINGBOX_TSR_DRAWMODES_H

#include <string>

#include "tsr_filter.h"
#include "tsr_store.h"

struct draw_modes {
    bool origin, wrap, lr_margins;  // DECOM, DECAWM, DECLRMM
    int top, bottom, left, right;   // the margins, 1 to rows (cols), inclusive
    bool region;                    // top and bottom are not the whole screen's
    filter_text text;               // the character sets, GL, UTF-8, IRM, KAM, SRM
};

// The session program's, from the store (libvterm's answers and what the
// filter followed); the store's filter stands in the ground state.
draw_modes draw_modes_of_store(tsr_store *s);
// What gives the pop-up its own from the program's, the cursor put back
// at the screen's row and column given (0-based): some of it moves the
// cursor home.
std::string draw_modes_for_popup(const draw_modes &program, int row, int col);
// What puts the program's back after the pop-up's, then the cursor at
// the screen's row and column given (none when row < 0), as its origin
// mode counts them.
std::string draw_modes_put_back(const draw_modes &program, int row, int col);

#endif
