// Terminal input bytes -> BIOS keystrokes (scan code high byte, character
// low byte) with the BIOS shift flags (KF_* of pc.h). Knows the common
// xterm, VT220, rxvt and Linux-console sequences, the modifier-encoded
// forms (xterm "CSI 1;m X" and "CSI n;m ~", kitty "CSI c;m u", xterm
// modifyOtherKeys "CSI 27;m;c ~"), ESC-prefixed Alt, and UTF-8 text with a
// code page 437 form. More sequences (the terminal's own key strings, from
// terminfo) can be given as a table; they take precedence.
//
// Terminals cannot tell left from right Shift: Shift is reported as Left
// Shift.
#ifndef RINGBOX_KEYDECODE_H
#define RINGBOX_KEYDECODE_H

#include <cstddef>
#include <cstdint>

// How long a lone ESC (or an unfinished sequence) waits for more bytes
// before it is taken as it stands.
enum { KEYDEC_TIMEOUT_MS = 25 };

enum { KEYDEC_MAXSEQ = 32 };

typedef void (*key_emit)(uint16_t key, uint8_t shift, void *arg);

// One extra sequence: its bytes (zero-terminated) and the keystroke.
struct keydec_key {
    const char *seq;
    uint16_t key;
    uint8_t shift;
};

struct key_decoder {
    uint8_t buf[KEYDEC_MAXSEQ];  // bytes held back
    int len;
    int skip;  // dropping the rest of an overlong sequence
    const struct keydec_key *extra;
    int nextra;
};

void keydec_init(struct key_decoder *d);
// The table stays the caller's and must live as long as the decoder.
void keydec_set_table(struct key_decoder *d, const struct keydec_key *keys, int n);
// One call per read(): a lone ESC at the end of one read and a byte other
// than '[' or 'O' at the start of the next are Esc and that byte, not Alt.
void keydec_feed(struct key_decoder *d, const uint8_t *buf, size_t n, key_emit emit, void *arg);
// The one key at the start of buf, given to emit (none for bytes that are
// no key): the bytes it takes, or 0 when buf is the start of a key that
// is not complete yet. The same reading as keydec_feed, without a table.
size_t keydec_one(const uint8_t *buf, size_t n, key_emit emit, void *arg);
// Bytes held back (lone ESC, partial sequence).
int keydec_pending(const struct key_decoder *d);
// KEYDEC_TIMEOUT_MS passed without input: resolve what is pending (a lone
// ESC is Esc, ESC and one byte is Alt with it, the rest is dropped).
void keydec_timeout(struct key_decoder *d, key_emit emit, void *arg);

// Modifier bits, as the xterm modifier parameter minus one encodes them.
enum { KM_SHIFT = 1, KM_ALT = 2, KM_CTRL = 4 };

// The extended keys, for building tables of extra sequences.
enum keydec_ext {
    KX_UP, KX_DOWN, KX_RIGHT, KX_LEFT, KX_HOME, KX_END, KX_PGUP, KX_PGDN, KX_INS, KX_DEL,
    KX_CENTER, KX_F1, KX_F2, KX_F3, KX_F4, KX_F5, KX_F6, KX_F7, KX_F8, KX_F9, KX_F10, KX_F11,
    KX_F12, KX_COUNT
};
// The BIOS keystroke and flags of extended key k with the modifiers mods.
void keydec_extended(int k, int mods, uint16_t *key, uint8_t *shift);

// The BIOS keystroke and flags of an ASCII character typed with the
// modifiers mods (bit 0 Shift, bit 1 Alt, bit 2 Ctrl) on a US keyboard.
// Returns 0 when the BIOS has no keystroke for it.
int keydec_ascii(uint8_t c, int mods, uint16_t *key, uint8_t *shift);

#endif
