// Terminal input bytes -> keystrokes, paste marks and answers.
#include "keydecode.h"

#include <cstring>

#include "cp437.h"
#include "pc.h"

namespace {

enum { ESC = 0x1B };

// BIOS keystrokes of the extended keys: plain, Shift, Ctrl, Alt (the BIOS
// gives Alt precedence over Ctrl, and Ctrl over Shift).
// clang-format off
const uint16_t ext_codes[KX_COUNT][4] = {
    {0x4800, 0x4800, 0x8D00, 0x9800},  // Up
    {0x5000, 0x5000, 0x9100, 0xA000},  // Down
    {0x4D00, 0x4D00, 0x7400, 0x9D00},  // Right
    {0x4B00, 0x4B00, 0x7300, 0x9B00},  // Left
    {0x4700, 0x4700, 0x7700, 0x9700},  // Home
    {0x4F00, 0x4F00, 0x7500, 0x9F00},  // End
    {0x4900, 0x4900, 0x8400, 0x9900},  // PgUp
    {0x5100, 0x5100, 0x7600, 0xA100},  // PgDn
    {0x5200, 0x5200, 0x9200, 0xA200},  // Ins
    {0x5300, 0x5300, 0x9300, 0xA300},  // Del
    {0x4C00, 0x4C00, 0x8F00, 0x4C00},  // keypad 5
    {0x3B00, 0x5400, 0x5E00, 0x6800},  // F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},  // F2
    {0x3D00, 0x5600, 0x6000, 0x6A00},  // F3
    {0x3E00, 0x5700, 0x6100, 0x6B00},  // F4
    {0x3F00, 0x5800, 0x6200, 0x6C00},  // F5
    {0x4000, 0x5900, 0x6300, 0x6D00},  // F6
    {0x4100, 0x5A00, 0x6400, 0x6E00},  // F7
    {0x4200, 0x5B00, 0x6500, 0x6F00},  // F8
    {0x4300, 0x5C00, 0x6600, 0x7000},  // F9
    {0x4400, 0x5D00, 0x6700, 0x7100},  // F10
    {0x8500, 0x8700, 0x8900, 0x8B00},  // F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},  // F12
};
// clang-format on

uint8_t flags_of(int mods)
{
    return (uint8_t)((mods & KM_SHIFT ? KF_LSHIFT : 0) | (mods & KM_ALT ? KF_ALT : 0) | (mods & KM_CTRL ? KF_CTRL : 0));
}

int column_of(int mods) { return mods & KM_ALT ? 3 : mods & KM_CTRL ? 2 : mods & KM_SHIFT ? 1 : 0; }

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta); Meta
// is the PC's Alt.
int xterm_mods(int param)
{
    if (param < 2) return 0;
    int bits = param - 1;
    return (bits & 1 ? KM_SHIFT : 0) | (bits & (2 | 8) ? KM_ALT : 0) | (bits & 4 ? KM_CTRL : 0);
}

// kitty's "CSI c;m u": 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Super, 16 Hyper,
// 32 Meta, 64 Caps Lock, 128 Num Lock). Meta is the PC's Alt; the PC has
// no Super or Hyper, so a key with one of them held is none of its keys
// (-1). The lock keys do not matter.
int kitty_mods(int param)
{
    if (param < 2) return 0;
    int bits = param - 1;
    if (bits & (8 | 16)) return -1;
    return (bits & 1 ? KM_SHIFT : 0) | (bits & (2 | 32) ? KM_ALT : 0) | (bits & 4 ? KM_CTRL : 0);
}

int mods_of(uint8_t shift)
{
    return (shift & (KF_LSHIFT | KF_RSHIFT) ? KM_SHIFT : 0) | (shift & KF_ALT ? KM_ALT : 0) |
        (shift & KF_CTRL ? KM_CTRL : 0);
}

// Where one decode puts its event (at most one).
struct out {
    key_event *ev;
    int mods;  // added to every key: Alt for an ESC-prefixed sequence
    bool cursor_due, setting_due;
};

void put_key(const out &o, uint16_t key, uint8_t shift)
{
    o.ev->kind = KE_KEY;
    o.ev->key = key;
    o.ev->shift = shift;
}

void put_ext(const out &o, int k, int mods)
{
    uint16_t key;
    uint8_t shift;
    keydec_extended(k, mods | o.mods, &key, &shift);
    put_key(o, key, shift);
}

// The keystrokes of the ASCII characters typed without modifiers, worked
// out once: text is most of what the terminal sends (a paste).
struct ascii_key {
    uint16_t key;
    uint8_t shift;
    bool ok;
};

bool make_plain_keys(ascii_key *t)
{
    for (int c = 0; c < 0x80; c++) t[c].ok = keydec_ascii((uint8_t)c, 0, &t[c].key, &t[c].shift) != 0;
    return true;
}

const ascii_key *plain_keys(void)
{
    static ascii_key table[0x80];
    static const bool made = make_plain_keys(table);
    (void)made;
    return table;
}

void put_ascii(const out &o, uint32_t c, int mods)
{
    uint16_t key;
    uint8_t shift;
    if (c < 0x80 && (mods | o.mods) == 0) {
        const ascii_key &k = plain_keys()[c];
        if (k.ok) put_key(o, k.key, k.shift);
        return;
    }
    if (c < 0x80) {
        if (keydec_ascii((uint8_t)c, mods | o.mods, &key, &shift)) put_key(o, key, shift);
        return;
    }
    int pc = cp437_from_unicode(c);
    if (pc >= 0) put_key(o, (uint16_t)pc, flags_of(mods | o.mods));
}

// A keystroke from the table of extra sequences, with o.mods added.
void put_fixed(const out &o, uint16_t key, uint8_t shift)
{
    if (!o.mods) {
        put_key(o, key, shift);
        return;
    }
    int mods = mods_of(shift) | o.mods;
    if (key & 0xFF) {
        put_ascii(o, key & 0xFF, mods);
        return;
    }
    for (int k = 0; k < KX_COUNT; k++)
        for (int col = 0; col < 4; col++)
            if (ext_codes[k][col] == key) {
                put_ext(o, k, mods);
                return;
            }
    put_key(o, key, (uint8_t)(shift | flags_of(o.mods)));
}

// Keys that differ between terminals by their final character.
int ext_by_final(uint8_t f)
{
    switch (f) {
    case 'A': return KX_UP;
    case 'B': return KX_DOWN;
    case 'C': return KX_RIGHT;
    case 'D': return KX_LEFT;
    case 'H': return KX_HOME;
    case 'F': return KX_END;
    case 'E': return KX_CENTER;
    case 'P': return KX_F1;
    case 'Q': return KX_F2;
    case 'R': return KX_F3;
    case 'S': return KX_F4;
    default: return -1;
    }
}

// The number in "CSI n ~" (VT220, xterm, rxvt, Linux console).
int ext_by_tilde(int n, int *mods)
{
    // clang-format off
    switch (n) {
    case 1: case 7: return KX_HOME;
    case 2: return KX_INS;
    case 3: return KX_DEL;
    case 4: case 8: return KX_END;
    case 5: return KX_PGUP;
    case 6: return KX_PGDN;
    case 11: case 12: case 13: case 14: case 15: return KX_F1 + n - 11;
    case 17: case 18: case 19: case 20: case 21: return KX_F6 + n - 17;
    case 23: return KX_F11;
    case 24: return KX_F12;
    // F13-F20, the Linux console's Shift-F1 to Shift-F8
    case 25: case 26: *mods |= KM_SHIFT; return KX_F1 + n - 25;
    case 28: case 29: *mods |= KM_SHIFT; return KX_F3 + n - 28;
    case 31: case 32: case 33: case 34: *mods |= KM_SHIFT; return KX_F5 + n - 31;
    default: return -1;
    }
    // clang-format on
}

// A parameter list "1;5" or "97:65;2": the first number of each parameter.
int parse_params(const uint8_t *p, int n, int *param, int max)
{
    int count = 0, value = 0;
    bool sub = false;
    for (int i = 0; i < n; i++) {
        if (p[i] >= '0' && p[i] <= '9') {
            if (!sub && value < 100000000) value = value * 10 + (p[i] - '0');
        } else if (p[i] == ':') {
            sub = true;
        } else if (p[i] == ';') {
            if (count < max) param[count] = value;
            count++;
            value = 0;
            sub = false;
        } else {
            return -1;  // private markers: mouse reports, answers to queries
        }
    }
    if (count < max) param[count] = value;
    return count + 1 < max ? count + 1 : max;
}

// A code point with modifiers: kitty's "CSI c;m u" and xterm's
// modifyOtherKeys "CSI 27;m;c ~".
void put_codepoint(const out &o, int cp, int mods)
{
    if (cp > 0 && cp < 0x110000) put_ascii(o, (uint32_t)cp, mods);
}

void interpret_csi(const out &o, const uint8_t *p, int n, uint8_t f)
{
    int param[4] = {0, 0, 0, 0};
    int count = parse_params(p, n, param, 4);
    if (count < 0) return;
    int mods = count >= 2 ? xterm_mods(param[1]) : 0;
    int k = ext_by_final(f);
    if (k >= 0) {
        put_ext(o, k, mods);
        return;
    }
    switch (f) {
    case 'Z': put_ascii(o, '\t', mods | KM_SHIFT); return;
    // rxvt Shift-arrows
    case 'a':
    case 'b':
    case 'c':
    case 'd': put_ext(o, ext_by_final((uint8_t)(f - 'a' + 'A')), KM_SHIFT); return;
    case 'u':
        mods = count >= 2 ? kitty_mods(param[1]) : 0;
        if (mods >= 0) put_codepoint(o, param[0], mods);
        return;
    case '~':
    case '$':
    case '^':
    case '@':
        if (f == '~' && param[0] == 27 && count >= 3) {
            put_codepoint(o, param[2], mods);
            return;
        }
        // rxvt marks Shift, Ctrl and both by the final character
        if (f == '$' || f == '@') mods |= KM_SHIFT;
        if (f == '^' || f == '@') mods |= KM_CTRL;
        k = ext_by_tilde(param[0], &mods);
        if (k >= 0) put_ext(o, k, mods);
        return;
    default: return;
    }
}

void interpret_ss3(const out &o, const uint8_t *p, int n, uint8_t f)
{
    int param[2] = {0, 0};
    int count = parse_params(p, n, param, 2);
    if (count < 0) return;
    // "ESC O 2 P" (old xterm) and "ESC O 1;2 P" both carry the modifiers
    int mods = xterm_mods(count >= 2 ? param[1] : param[0]);
    int k = ext_by_final(f);
    if (k >= 0) {
        put_ext(o, k, mods);
        return;
    }
    static const uint16_t keypad_digits[10] = {0x5230, 0x4F31, 0x5032, 0x5133, 0x4B34,
                                               0x4C35, 0x4D36, 0x4737, 0x4838, 0x4939};
    uint16_t key = 0;
    switch (f) {
    // rxvt Ctrl-arrows
    case 'a':
    case 'b':
    case 'c':
    case 'd': put_ext(o, ext_by_final((uint8_t)(f - 'a' + 'A')), KM_CTRL); return;
    case 'M': put_ascii(o, '\r', mods); return;
    case 'j': key = 0x372A; break;
    case 'k': key = 0x4E2B; break;
    case 'l': key = 0x332C; break;
    case 'm': key = 0x4A2D; break;
    case 'n': key = 0x532E; break;
    case 'o': key = 0x352F; break;
    case 'X': key = 0x0D3D; break;
    default:
        if (f >= 'p' && f <= 'y') key = keypad_digits[f - 'p'];
        break;
    }
    if (key) put_fixed(o, key, flags_of(mods));
}

int utf8_length(uint8_t lead)
{
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// One UTF-8 character: bytes used (1 drops a stray or broken byte), or 0
// when it is not complete yet.
int decode_utf8(const out &o, const uint8_t *b, int len)
{
    int n = utf8_length(b[0]);
    if (n == 0) return 1;
    uint32_t u = b[0] & (0x7F >> n);
    for (int i = 1; i < n; i++) {
        if (i >= len) return 0;
        if ((b[i] & 0xC0) != 0x80) return 1;
        u = u << 6 | (b[i] & 0x3F);
    }
    static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (u >= least[n] && u < 0x110000 && (u < 0xD800 || u > 0xDFFF)) put_ascii(o, u, 0);
    return n;
}

int decode(const key_decoder *d, const out &o, const uint8_t *b, int len);

// "number;number", all of p: true with the numbers in a and b.
bool two_numbers(const uint8_t *p, int n, int *a, int *b)
{
    int v[2] = {0, 0}, k = 0, digits = 0;
    for (int i = 0; i < n; i++) {
        if (p[i] == ';' && k == 0 && digits) {
            k = 1;
            digits = 0;
        } else if (p[i] >= '0' && p[i] <= '9') {
            if (v[k] < 100000000) v[k] = v[k] * 10 + (p[i] - '0');
            digits++;
        } else {
            return false;
        }
    }
    if (k != 1 || !digits) return false;
    *a = v[0];
    *b = v[1];
    return true;
}

// The CSIs that are no key: the paste marks and the answers to our own
// queries (parameters p, n bytes of them, then `inter` intermediates).
bool answer_or_mark(const out &o, const uint8_t *p, int n, int inter, uint8_t f)
{
    if (f == '~' && inter == 0 && n == 3 && p[0] == '2' && p[1] == '0' && (p[2] == '0' || p[2] == '1')) {
        o.ev->kind = p[2] == '0' ? KE_PASTE_START : KE_PASTE_END;
        return true;
    }
    int a, b;
    if (f == 'R' && o.cursor_due && inter == 0 && two_numbers(p, n, &a, &b)) {
        o.ev->kind = KE_CURSOR;
    } else if (f == 'y' && inter == 1 && p[n] == '$' && n > 1 && p[0] == '?' && two_numbers(p + 1, n - 1, &a, &b)) {
        o.ev->kind = KE_MODE;
    } else {
        return false;
    }
    o.ev->a = a;
    o.ev->b = b;
    return true;
}

// "CSI ... final": bytes used, or 0 while it is not complete.
int decode_csi(const out &o, const uint8_t *b, int len)
{
    if (len < 3) return 0;
    if (b[2] == '[') {  // Linux console F1-F5: ESC [ [ A-E
        if (len < 4) return 0;
        if (b[3] >= 'A' && b[3] <= 'E') put_ext(o, KX_F1 + b[3] - 'A', 0);
        return b[3] >= 0x40 && b[3] <= 0x7E ? 4 : 3;
    }
    int i = 2;
    while (i < len && b[i] >= 0x30 && b[i] <= 0x3F) i++;
    // A private marker (<, =, >, ?) starts a report, never a key: there '$'
    // is an intermediate byte, not rxvt's Shift.
    bool report = i > 2 && b[2] >= 0x3C;
    int params = i - 2;
    while (i < len && b[i] >= 0x20 && b[i] <= 0x2F && (b[i] != '$' || report)) i++;
    if (i == len) return 0;
    uint8_t f = b[i];
    if (f == '$' || (f >= 0x40 && f <= 0x7E)) {
        if (!answer_or_mark(o, b + 2, params, i - 2 - params, f)) interpret_csi(o, b + 2, params, f);
        return i + 1;
    }
    return i;  // broken off: the byte that broke it is a key of its own
}

int decode_ss3(const out &o, const uint8_t *b, int len)
{
    int i = 2;
    while (i < len && ((b[i] >= '0' && b[i] <= '9') || b[i] == ';')) i++;
    if (i == len) return 0;
    if (b[i] >= 0x40 && b[i] <= 0x7E) {
        interpret_ss3(o, b + 2, i - 2, b[i]);
        return i + 1;
    }
    return i;
}

// DECSCUSR's "Ps SP q": Ps (0-6), or -1 for other text.
int cursor_shape_of(const uint8_t *p, int n)
{
    if (n < 2 || n > 4 || p[n - 2] != ' ' || p[n - 1] != 'q') return -1;
    int shape = 0;
    for (int i = 0; i < n - 2; i++) {
        if (p[i] < '0' || p[i] > '9') return -1;
        shape = shape * 10 + (p[i] - '0');
    }
    return shape <= 6 ? shape : -1;
}

// DECRQSS's answer, "ESC P v $ r text ESC \": bytes used, 0 while it is
// not complete, -1 when the bytes are none (Alt-Shift-P and keys). One
// broken off by a byte that has no place in it is nothing, up to that byte.
int decode_setting(const out &o, const uint8_t *b, int len)
{
    static const char start[] = "\x1bP1$r";
    for (int i = 2; i < 5; i++) {
        if (i >= len) return 0;
        bool ok = i == 2 ? b[i] == '0' || b[i] == '1' : b[i] == (uint8_t)start[i];
        if (!ok) return -1;
    }
    for (int i = 5; i < len; i++) {
        if (b[i] == ESC) {
            if (i + 1 == len) return 0;
            if (b[i + 1] != '\\') return i;
            o.ev->kind = KE_SETTING;
            o.ev->a = b[2] - '0';
            o.ev->b = o.ev->a == 1 ? cursor_shape_of(b + 5, i - 5) : -1;
            return i + 2;
        }
        if (b[i] < 0x20 || b[i] > 0x7E) return i;
    }
    return 0;
}

int decode_esc(const key_decoder *d, const out &o, const uint8_t *b, int len)
{
    if (len < 2) return 0;
    switch (b[1]) {
    case '[': return decode_csi(o, b, len);
    case 'O': return decode_ss3(o, b, len);
    case 'P':
        if (o.setting_due) {
            int r = decode_setting(o, b, len);
            if (r >= 0) return r;
        }
        put_ascii(o, 'P', KM_ALT);
        return 2;
    case ESC: {
        // ESC ESC [ ... is Alt with a cursor or function key; ESC ESC and
        // anything else is Esc twice.
        if (len < 3) return 0;
        if (b[2] != '[' && b[2] != 'O') {
            put_ascii(o, ESC, 0);
            return 1;
        }
        out alt = {o.ev, o.mods | KM_ALT, o.cursor_due, o.setting_due};
        int r = decode(d, alt, b + 1, len - 1);
        if (r && o.ev->kind != KE_KEY && o.ev->kind != KE_NONE) {
            // A mark or an answer after Esc: Esc first, it next.
            o.ev->kind = KE_NONE;
            put_ascii(o, ESC, 0);
            return 1;
        }
        return r ? r + 1 : 0;
    }
    default:
        if (b[1] < 0x80) {
            put_ascii(o, b[1], KM_ALT);
            return 2;
        }
        out alt = {o.ev, o.mods | KM_ALT, o.cursor_due, o.setting_due};
        int r = decode_utf8(alt, b + 1, len - 1);
        return r ? r + 1 : 0;
    }
}

// Decodes one key at the start of b: bytes used, or 0 when b is the start
// of a sequence that is not complete yet.
int decode(const key_decoder *d, const out &o, const uint8_t *b, int len)
{
    // The cursor's place, while it is due, before the terminal's own keys
    // (its Shift-F3 may look the same).
    if (o.cursor_due && d->nextra && len >= 2 && b[0] == ESC && b[1] == '[') {
        int r = decode_csi(o, b, len);
        if (r == 0 || o.ev->kind == KE_CURSOR) return r;
        o.ev->kind = KE_NONE;
    }
    const keydec_key *best = nullptr;
    int best_len = 0;
    bool prefix = false;
    for (int i = 0; i < d->nextra; i++) {
        const keydec_key &e = d->extra[i];
        int n = (int)std::strlen(e.seq);
        if (n == 0 || (n == 1 && e.seq[0] == ESC)) continue;
        if (n <= len) {
            if (n > best_len && std::memcmp(b, e.seq, (size_t)n) == 0) {
                best = &e;
                best_len = n;
            }
        } else if (std::memcmp(b, e.seq, (size_t)len) == 0) {
            prefix = true;
        }
    }
    if (best) {
        put_fixed(o, best->key, best->shift);
        return best_len;
    }
    if (prefix) return 0;
    if (b[0] == ESC) return decode_esc(d, o, b, len);
    if (b[0] >= 0x80) return decode_utf8(o, b, len);
    put_ascii(o, b[0], 0);
    return 1;
}

void drop(key_decoder *d, int n)
{
    std::memmove(d->buf, d->buf + n, (size_t)(d->len - n));
    d->len -= n;
}

// The held bytes' first r, as event e (or none), to `on`. True when `on`
// stops the decoder: then it holds nothing, and what it read ends with e.
bool deliver(key_decoder *d, key_event *e, int r, key_event_fn on, void *arg)
{
    e->at = d->fed - (uint64_t)d->len;
    e->len = (size_t)r;
    drop(d, r);
    if (e->kind == KE_NONE || !on(e, arg)) return false;
    d->len = 0;
    d->skip = 0;
    d->fed = e->at + e->len;
    return true;
}

key_event no_event(void)
{
    key_event e;
    std::memset(&e, 0, sizeof e);
    return e;
}

bool resolve(key_decoder *d, key_event_fn on, void *arg)
{
    while (d->len > 0) {
        key_event e = no_event();
        out o = {&e, 0, d->cursor_due, d->setting_due};
        int r = decode(d, o, d->buf, d->len);
        if (r == 0) {
            if (d->len < KEYDEC_MAXSEQ) return false;
            e.kind = KE_NONE;
            // Longer than any key: drop it, and the rest of it as it comes.
            if (d->buf[0] == ESC && (d->buf[1] == '[' || d->buf[1] == 'O')) {
                d->skip = 1;
                r = d->len;
            } else {
                r = 1;
            }
        }
        if (deliver(d, &e, r, on, arg)) return true;
    }
    return false;
}

}  // namespace

void keydec_extended(int k, int mods, uint16_t *key, uint8_t *shift)
{
    if (k < 0 || k >= KX_COUNT) k = KX_CENTER;
    *key = ext_codes[k][column_of(mods)];
    *shift = flags_of(mods);
}

int keydec_ascii(uint8_t c, int mods, uint16_t *key, uint8_t *shift)
{
    // Keys whose code does not come from the character rows.
    struct special {
        uint8_t c;
        uint16_t code[4];  // plain, Shift, Ctrl, Alt
    };
    static const special specials[] = {
        {'\r', {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00}}, {'\t', {0x0F09, 0x0F00, 0x9400, 0xA500}},
        {0x7F, {0x0E08, 0x0E08, 0x0E7F, 0x0E00}}, {ESC, {0x011B, 0x011B, 0x011B, 0x0100}},
        {' ', {0x3920, 0x3920, 0x3920, 0x3920}},
    };
    if (c == '\b') c = 0x7F;  // terminals send either for Backspace
    if (c == '\n') {          // Ctrl-Enter, Ctrl-J
        c = '\r';
        mods |= KM_CTRL;
    } else if (c == 0) {  // Ctrl-@, Ctrl-Space
        c = '2';
        mods |= KM_CTRL;
    } else if (c < 0x20 && c != '\r' && c != '\t' && c != ESC) {
        static const char ctrl_keys[] = "\\]6-";  // 0x1C-0x1F
        c = c <= 0x1A ? (uint8_t)(c + 0x60) : (uint8_t)ctrl_keys[c - 0x1C];
        mods |= KM_CTRL;
    }
    for (const special &s : specials)
        if (s.c == c) {
            *key = s.code[column_of(mods)];
            *shift = flags_of(mods);
            return 1;
        }
    const pc_us_key *k = pc_us_key_of(c);
    if (!k) return 0;
    if (c == (uint8_t)k->shifted) mods |= KM_SHIFT;
    bool letter = k->plain >= 'a' && k->plain <= 'z';
    *shift = flags_of(mods);
    if (mods & KM_ALT) {
        // Alt with the digit row gives codes of its own (Alt-1 0x7800 ...)
        if (k->scan >= 0x02 && k->scan <= 0x0D) *key = (uint16_t)((k->scan + 0x76) << 8);
        else *key = (uint16_t)(k->scan << 8);
        return 1;
    }
    if (mods & KM_CTRL) {
        if (letter) {
            *key = (uint16_t)(k->scan << 8 | (k->plain & 0x1F));
            return 1;
        }
        static const uint16_t ctrl_codes[][2] = {
            {'2', 0x0300}, {'6', 0x071E}, {'-', 0x0C1F}, {'[', 0x1A1B}, {']', 0x1B1D}, {'\\', 0x2B1C},
        };
        for (const auto &cc : ctrl_codes)
            if (cc[0] == (uint16_t)k->plain) {
                *key = cc[1];
                return 1;
            }
        return 0;  // the BIOS has no keystroke for it
    }
    *key = (uint16_t)(k->scan << 8 | (uint8_t)(mods & KM_SHIFT ? k->shifted : k->plain));
    return 1;
}

size_t keydec_one(const uint8_t *buf, size_t n, struct key_event *e)
{
    key_decoder none;
    keydec_init(&none);
    *e = no_event();
    out o = {e, 0, false, false};
    int len = n > 0 ? decode(&none, o, buf, n > 0x7FFFFFFF ? 0x7FFFFFFF : (int)n) : 0;
    e->len = (size_t)len;
    return (size_t)len;
}

void keydec_init(struct key_decoder *d)
{
    std::memset(d->buf, 0, sizeof d->buf);
    d->len = 0;
    d->skip = 0;
    d->extra = nullptr;
    d->nextra = 0;
    d->cursor_due = false;
    d->setting_due = false;
    d->fed = 0;
}

void keydec_set_table(struct key_decoder *d, const struct keydec_key *keys, int n)
{
    d->extra = keys;
    d->nextra = keys ? n : 0;
}

size_t keydec_feed(struct key_decoder *d, const uint8_t *buf, size_t n, key_event_fn on, void *arg)
{
    if (n == 0) return 0;
    const uint64_t start = d->fed;
    // A lone ESC that ended the last read was the Esc key, unless this read
    // goes on with the rest of a sequence.
    if (d->len == 1 && d->buf[0] == ESC && buf[0] != '[' && buf[0] != 'O') {
        key_event e = no_event();
        put_ascii(out{&e, 0, false, false}, ESC, 0);
        if (deliver(d, &e, 1, on, arg)) return 0;
    }
    for (size_t i = 0; i < n; i++) {
        d->fed++;
        if (d->skip) {
            if (buf[i] >= 0x20 && buf[i] <= 0x7E) {
                if (buf[i] >= 0x40) d->skip = 0;  // its final byte
                continue;
            }
            d->skip = 0;
        }
        d->buf[d->len++] = buf[i];
        if (resolve(d, on, arg)) return d->fed > start ? (size_t)(d->fed - start) : 0;
    }
    return n;
}

int keydec_pending(const struct key_decoder *d) { return d->len; }

bool keydec_may_answer(const struct key_decoder *d)
{
    const uint8_t *b = d->buf;
    int len = d->len;
    if (len >= 2 && b[0] == ESC && b[1] == ESC) {  // Esc, then perhaps an answer
        b++;
        len--;
    }
    if (len == 0 || b[0] != ESC) return false;
    if (len == 1) return true;
    if (b[1] == 'P') {
        key_event e = no_event();
        return d->setting_due && decode_setting(out{&e, 0, false, true}, b, len) == 0;
    }
    if (b[1] != '[') return false;
    for (int i = 2; i < len; i++)
        if ((b[i] < 0x30 || b[i] > 0x3F) && b[i] != '$') return false;
    return true;
}

void keydec_timeout(struct key_decoder *d, key_event_fn on, void *arg)
{
    d->skip = 0;
    while (d->len > 0) {
        key_event e = no_event();
        out o = {&e, 0, d->cursor_due, d->setting_due};
        int r = decode(d, o, d->buf, d->len);
        if (r == 0) {
            e = no_event();
            if (d->buf[0] == ESC && (d->len == 1 || d->buf[1] == ESC)) {
                put_ascii(o, ESC, 0);
                r = 1;
            } else if (d->buf[0] == ESC && d->len == 2 && d->buf[1] < 0x80) {
                put_ascii(o, d->buf[1], KM_ALT);  // Alt-[ and Alt-O look like a sequence
                r = 2;
            } else {
                r = d->len;  // the rest of a sequence that never came
            }
        }
        if (deliver(d, &e, r, on, arg)) return;
    }
}
