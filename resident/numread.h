// A number given as one argument (ringbox dial) or a tel: link, read as
// the pop-up reads numbers on a screen: the written forms the dialer has
// always known, with their own text and bytes, and today's through the
// same library and rules as the pop-up's scan.
#ifndef RINGBOX_NUMREAD_H
#define RINGBOX_NUMREAD_H

// The kind (NUM_LOCAL: the local prefix; NUM_AREA: the long-distance
// prefix and the suffix question) and, in text, what follows the prefix
// to the modem: the number text of a written form (blanks as written,
// tel: links' dots as dashes), or the digits of today's forms. NUM_NONE
// when arg is no number ringbox can dial, with *why saying what is wrong.
// text holds NUMTEXT_MAX + 1 bytes.
int dial_read(const char *arg, char *text, const char **why);

#endif
