// The cheap part of reading numbers written today: the stretches of text
// that could hold one and the rules on what stands around them, with no
// library behind them, so the resident copy can tell whether a screen
// needs the library at all. telnum.cpp confirms each stretch.
#ifndef RINGBOX_TELNUM_RULES_H
#define RINGBOX_TELNUM_RULES_H

// Text as cells (telnum.h): cell k's character is text[k * stride].
struct cells {
    const char *text;
    int stride, n;
};

// A cell as the rules read it: ASCII as it is, white space as a blank,
// the code page's letters as a letter, anything else (lines, symbols,
// controls) as a bar, which no number runs through; outside the text, a
// blank.
int telnum_at(const struct cells *t, int k);

// A stretch that could hold one number: from a digit, "+" or "(" to the
// last digit before anything no number holds (two blanks, a letter, a
// comma...). A "+" starts a stretch of its own.
struct window {
    int wa, wb;    // cells [wa, wb)
    int wdigits;   // digits in it
    int wwritten;  // a separator between its digits, or a "+": not a bare run
};

// The next window from cell *k on; 0 when there is none.
int telnum_window(const struct cells *t, int *k, struct window *w);
// Could the window be a number written on a screen? alone: the text is
// one number and nothing else (a bare run of digits will do).
int telnum_plausible(const struct cells *t, const struct window *w, int alone);

#endif
