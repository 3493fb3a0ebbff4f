// How a PC attribute byte looks on a terminal: the colour pair and the
// video attributes for it. Kept apart from curses so it can be tested.
#ifndef RINGBOX_TERMCOLOR_H
#define RINGBOX_TERMCOLOR_H

#include <cstdint>

// What the terminal offers.
enum term_palette {
    TP_MONO,  // no colours: reverse for a background, bold for bright
    TP_8,     // 8 colours, 64 pairs: bright foregrounds through bold
    TP_16,    // 16 colours, 128 pairs: bright foregrounds as colours
};
enum term_palette term_palette_of(int colors, int pairs);

// Curses colour numbers (0 black, 1 red, 2 green, 3 yellow, 4 blue,
// 5 magenta, 6 cyan, 7 white; +8 bright) for the PC's colours 0-15.
// The order is its own inverse: the PC colour of a palette colour 0-15 too.
int term_curses_colour(int pc_colour);

struct term_style {
    int pair;  // colour pair; pair p has foreground term_pair_fg(p), background term_pair_bg(p)
    bool bold, blink, reverse;
};
struct term_style term_style_of(uint8_t attr, enum term_palette p);
// The pairs a palette uses are 0 to term_pair_count(p) - 1.
int term_pair_count(enum term_palette p);
int term_pair_fg(int pair, enum term_palette p);
int term_pair_bg(int pair, enum term_palette p);

#endif
