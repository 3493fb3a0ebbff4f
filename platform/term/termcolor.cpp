// PC attributes -> terminal colours.
#include "termcolor.h"

// Maps PC attribute bytes to curses colour pairs and video attributes. The terminal's colour and
// pair counts choose a palette; term_style_of packs background and foreground into a pair number,
// and term_pair_fg and term_pair_bg unpack it, so they need the same palette.
enum term_palette term_palette_of(int colors, int pairs)
{
    if (colors >= 16 && pairs >= 128) return TP_16;
    if (colors >= 8 && pairs >= 64) return TP_8;
    return TP_MONO;
}

int term_curses_colour(int pc_colour)
{
    // The PC counts blue, green, red as bits 0, 1, 2; curses red, green, blue.
    static const int order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return order[pc_colour & 7] + (pc_colour & 8);
}

struct term_style term_style_of(uint8_t attr, enum term_palette p)
{
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    struct term_style s = {0, false, (attr & 0x80) != 0, false};
    switch (p) {
    case TP_16: s.pair = bg * 16 + fg; break;
    case TP_8:
        // Attribute 0x1E (foreground 14, background 1) becomes pair 14 with bold here, but pair 30
        // without bold under TP_16.
        s.pair = bg * 8 + (fg & 7);
        s.bold = (fg & 8) != 0;
        break;
    case TP_MONO:
        s.bold = (fg & 8) != 0;
        s.reverse = bg != 0;
        break;
    }
    return s;
}

int term_pair_count(enum term_palette p) { return p == TP_16 ? 128 : p == TP_8 ? 64 : 1; }

int term_pair_fg(int pair, enum term_palette p) { return term_curses_colour(p == TP_16 ? pair % 16 : pair % 8); }

int term_pair_bg(int pair, enum term_palette p) { return term_curses_colour(p == TP_16 ? pair / 16 : pair / 8); }
