// Text from outside (an argument, a setting, a path) written for the user
// to read on a terminal, never for the terminal to obey: C0 controls and
// DEL as ^X and ^?, C1 controls (U+0080-U+009F in UTF-8, as CSI U+009B)
// and bytes that are no UTF-8 as M- and the form of their low seven bits,
// the way cat -v shows them (CSI as M-^[); every other UTF-8 character as
// it is.
#ifndef RINGBOX_SHOWN_H
#define RINGBOX_SHOWN_H

#include <cstdio>
#include <string>

void put_shown(FILE *to, const char *s);
// The same text, as a string to put in a message.
std::string shown(const std::string &s);

#endif
