// The session's screen in the store and the PC's video memory, one into
// the other: Unicode to code page 437 and back, the terminal's colours to
// the PC's 16 and back.
#ifndef RINGBOX_TSR_VRAM_H
#define RINGBOX_TSR_VRAM_H

#include <cstdint>

#include "tsr_store.h"

// The store's screen as video memory: its columns (80 at least) of the
// rows that end at the cursor's row (the first ones while it is higher;
// 25 at least, blank beyond the store); the BIOS cursor from the store's.
// The store's row of the PC's first.
int vram_from_store(tsr_store *s);
// A PC attribute as the pen of a terminal cell (palette colours 0-15).
void vram_to_cell(uint16_t vram, tsr_cell *c);
// The nearest of the PC's 16 colours for a store colour.
int vram_pc_colour(const tsr_color &c, bool fg);

#endif
