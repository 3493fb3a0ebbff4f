// Terminal input bytes -> events: BIOS keystrokes (scan code high byte,
// character low byte) with the BIOS shift flags (KF_* of pc.h), the marks
// around a bracketed paste, and the terminal's answers to our own queries.
// Knows the common xterm, VT220, rxvt and Linux-console sequences, the
// modifier-encoded forms (xterm "CSI 1;m X" and "CSI n;m ~", kitty
// "CSI c;m u", xterm modifyOtherKeys "CSI 27;m;c ~"), ESC-prefixed Alt,
// and UTF-8 text with a code page 437 form. More sequences (the terminal's
// own key strings, from terminfo) can be given as a table; they take
// precedence.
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

// What the bytes were. An ESC before a paste mark or an answer is Esc, not
// Alt with it.
enum keydec_kind {
    KE_NONE,         // bytes that are nothing (keydec_one only)
    KE_KEY,          // a keystroke: key, shift
    KE_PASTE_START,  // ESC [ 200 ~
    KE_PASTE_END,    // ESC [ 201 ~
    KE_CURSOR,       // the cursor's place, ESC [ row ; col R: a = row, b = column (from 1)
    KE_MODE,         // DECRPM, ESC [ ? mode ; state $ y: a = mode, b = state (1 set, 2 reset, 0 unknown)
    KE_SETTING,      // DECRQSS, ESC P v $ r text ESC \: a = v (1 the terminal has the setting, 0 not), b = the
                     // cursor's shape when text is DECSCUSR's "Ps SP q" (0-6), else -1
};

struct key_event {
    int kind;
    uint16_t key;  // KE_KEY
    uint8_t shift;
    int a, b;     // KE_CURSOR, KE_MODE, KE_SETTING
    uint64_t at;  // its first byte: the bytes fed to the decoder before it
    size_t len;   // its bytes, all of them (some may be of earlier reads)
};

// Nonzero: the decoder stops after this event.
typedef int (*key_event_fn)(const struct key_event *e, void *arg);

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
    // An answer to "where is the cursor" is due. Only then is "CSI r;c R"
    // the cursor's place: otherwise it is F3 with modifiers (xterm's
    // Shift-F3 is CSI 1;2R).
    bool cursor_due;
    // An answer to DECRQSS is due: only then does ESC P start one;
    // otherwise it is Alt-Shift-P.
    bool setting_due;
    uint64_t fed;  // bytes fed so far
};

// A fresh decoder (a zeroed one is the same).
void keydec_init(struct key_decoder *d);
// The table stays the caller's and must live as long as the decoder.
void keydec_set_table(struct key_decoder *d, const struct keydec_key *keys, int n);
// One call per read(): a lone ESC at the end of one read and a byte other
// than '[' or 'O' at the start of the next are Esc and that byte, not Alt.
// Returns the bytes of buf read: all of them, unless `on` stopped it after
// an event; the bytes after that event are then the caller's again and
// the decoder holds none.
size_t keydec_feed(struct key_decoder *d, const uint8_t *buf, size_t n, key_event_fn on, void *arg);
// The one event at the start of buf, in *e (KE_NONE for bytes that are
// nothing; `at` 0): the bytes it takes, or 0 when buf is the start of one
// that is not complete yet. The same reading as keydec_feed, without a
// table or an answer due.
size_t keydec_one(const uint8_t *buf, size_t n, struct key_event *e);
// Bytes held back (lone ESC, partial sequence).
int keydec_pending(const struct key_decoder *d);
// The bytes held back may be the start of an answer to a query (one of
// DECRQSS only while it is due).
bool keydec_may_answer(const struct key_decoder *d);
// KEYDEC_TIMEOUT_MS passed without input: resolve what is pending (a lone
// ESC is Esc, ESC and one byte is Alt with it, the rest is dropped).
void keydec_timeout(struct key_decoder *d, key_event_fn on, void *arg);

// Modifier bits, as the xterm modifier parameter minus one encodes them.
enum { KM_SHIFT = 1, KM_ALT = 2, KM_CTRL = 4 };

// The extended keys, for building tables of extra sequences.
enum keydec_ext {
    KX_UP,
    KX_DOWN,
    KX_RIGHT,
    KX_LEFT,
    KX_HOME,
    KX_END,
    KX_PGUP,
    KX_PGDN,
    KX_INS,
    KX_DEL,
    KX_CENTER,
    KX_F1,
    KX_F2,
    KX_F3,
    KX_F4,
    KX_F5,
    KX_F6,
    KX_F7,
    KX_F8,
    KX_F9,
    KX_F10,
    KX_F11,
    KX_F12,
    KX_COUNT
};
// The BIOS keystroke and flags of extended key k with the modifiers mods.
void keydec_extended(int k, int mods, uint16_t *key, uint8_t *shift);

// The BIOS keystroke and flags of an ASCII character typed with the
// modifiers mods (bit 0 Shift, bit 1 Alt, bit 2 Ctrl) on a US keyboard.
// Returns 0 when the BIOS has no keystroke for it.
int keydec_ascii(uint8_t c, int mods, uint16_t *key, uint8_t *shift);

#endif
