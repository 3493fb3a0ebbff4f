// Code page 437, the PC's character set, and Unicode.
#ifndef RINGBOX_CP437_H
#define RINGBOX_CP437_H

#include <cstdint>
#include <string>

// The character a cell shows. The control codes 0x01-0x1F and 0x7F show as
// the PC's glyphs (smileys, card suits, arrows, the house). 0x00 shows as a
// blank (U+0020) and 0xFF, the PC's non-breaking space, as U+00A0.
uint32_t cp437_to_unicode(uint8_t c);

// The code page 437 character for u, or -1 when it has none. Plain ASCII
// (0x20-0x7E) is itself; U+0000-U+001F and U+007F are their own codes; a
// few look-alikes (Greek beta for the sharp s, the ohm sign for omega, ...)
// map to the character the PC shows for them.
int cp437_from_unicode(uint32_t u);

// u's UTF-8 bytes appended to out, as the terminal takes them.
void utf8_put(std::string &out, uint32_t u);

#endif
