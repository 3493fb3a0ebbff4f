// The session's output made safe for libvterm 0.1.4: its parser's states,
// followed byte by byte (see tsr_filter.h for what is changed and why).
#include "tsr_filter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

enum { F_TEXT, F_ESC, F_CSI, F_STR, F_STR_ESC };
// The strings: OSC and DCS as libvterm knows them; APC, PM and SOS, which
// it does not, ignored whole.
enum { S_OSC, S_DCS, S_IGNORED };
enum { P_LEADER, P_ARGS, P_INTER };
enum { HELD_ARGS = 64, MAX_KEPT = 15 };  // libvterm keeps 15 leader and intermediate bytes

void emit(tsr_filter *f, const void *p, size_t n)
{
    if (n) f->out(static_cast<const char *>(p), n, f->out_arg);
}

// An incomplete UTF-8 character cut short: libvterm shows U+FFFD for it.
void cut_utf8(tsr_filter *f)
{
    if (!f->u8n) return;
    f->u8n = 0;
    emit(f, "\xef\xbf\xbd", 3);
}

bool is_c1(uint8_t lead, uint8_t next) { return lead == 0xc2 && next >= 0x80 && next < 0xa0; }

// The code point of a whole UTF-8 character whose lead byte is 0xCC or
// above (U+0300 on), as libvterm decodes it; 0 for what it takes as
// invalid (overlong, a surrogate, U+FFFE/U+FFFF) or beyond Unicode, which
// never combine.
uint32_t code_point(const uint8_t *ch, size_t n)
{
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (n < 2 || n > 4) return 0;
    uint32_t cp = ch[0] & (0x7fu >> n);
    for (size_t i = 1; i < n; i++) cp = cp << 6 | (ch[i] & 0x3fu);
    if (cp < least[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff) || cp == 0xfffe || cp == 0xffff) return 0;
    return cp;
}

// The code point of ch when libvterm takes it as a combining character,
// else 0.
uint32_t mark_of(const tsr_filter *f, const uint8_t *ch, size_t n)
{
    if (ch[0] < 0xcc || !f->mark) return 0;  // below U+0300 nothing combines
    // The code point's run of 64, as the bytes give it (an invalid form
    // that falls in an unmarked run is no mark either).
    uint32_t run = n == 2 ? ch[0] & 0x1fu
        : n == 3          ? (ch[0] & 0x0fu) << 6 | (ch[1] & 0x3fu)
        : n == 4          ? (ch[0] & 0x07u) << 12 | (ch[1] & 0x3fu) << 6 | (ch[2] & 0x3fu)
                          : (uint32_t)FILTER_RUNS;
    if (run >= FILTER_RUNS || (f->unmarked[run >> 3] >> (run & 7) & 1)) return 0;
    uint32_t cp = code_point(ch, n);
    return cp && f->mark(cp, f->joins_arg) ? cp : 0;
}

void join(tsr_filter *f, const uint8_t *ch, size_t n, uint32_t cp)
{
    if (f->joins) f->joins(ch, n, cp, f->joins_arg);
}

// A character held from the last write, whole now: it starts what is
// handed on.
void utf8_done(tsr_filter *f)
{
    if (f->u8need == 1 && is_c1(f->u8[0], f->u8[1])) {  // dropped
    } else if (uint32_t cp = mark_of(f, f->u8, f->u8n)) {
        join(f, f->u8, f->u8n, cp);
    } else {
        emit(f, f->u8, f->u8n);
    }
    f->u8n = 0;
}

int utf8_need(uint8_t lead) { return lead < 0xe0 ? 1 : lead < 0xf0 ? 2 : lead < 0xf8 ? 3 : lead < 0xfc ? 4 : 5; }

void start_csi(tsr_filter *f)
{
    f->raw_ok = f->ninters == 0;
    f->state = F_CSI;
    f->phase = P_LEADER;
    f->nleader = 0;
    f->ninters = 0;
    f->nargs = 1;
    f->val[0] = 0;
    f->given[0] = f->more[0] = false;
    std::memcpy(f->raw, "\x1b[", 2);
    f->nraw = 2;
}

// CSI with leader, the arguments [from, to) and the intermediates.
void emit_csi(tsr_filter *f, int from, int to, char final)
{
    char buf[2 + MAX_KEPT + FILTER_MAX_ARGS * 6 + MAX_KEPT + 1];
    size_t n = 0;
    buf[n++] = 0x1b;
    buf[n++] = '[';
    std::memcpy(buf + n, f->leader, f->nleader);
    n += f->nleader;
    for (int i = from; i < to; i++) {
        if (f->given[i]) {
            unsigned v = std::min(f->val[i], (uint32_t)FILTER_ARG_CAP);
            n += (size_t)std::snprintf(buf + n, sizeof buf - n, "%u", v);
        }
        if (i + 1 < to) buf[n++] = f->more[i] ? ':' : ';';
    }
    std::memcpy(buf + n, f->inters, f->ninters);
    n += f->ninters;
    buf[n++] = final;
    emit(f, buf, n);
}

bool csi_emit(tsr_filter *f, char final);

void pen_changed(tsr_filter *f)
{
    if (f->pen) f->pen(f->pen_arg);
}

// The SGR of arguments [from, to) as libvterm 0.1.4 reads it: each code
// with its sub-parameters, 38 and 48 taking the colour arguments it takes
// (38;5;N one, 38;2;R;G;B three, whatever the separators), so that a 2 or
// an 8 among them is a colour, not faint or conceal.
void sgr_track(tsr_filter *f, int from, int to)
{
    const int n = to - from;
    auto arg = [&](int i) {
        return f->given[from + i] ? (long)std::min(f->val[from + i], (uint32_t)FILTER_ARG_CAP) : -1L;
    };
    auto more = [&](int i) { return i + 1 < n && f->more[from + i]; };
    uint8_t &a = f->attrs;
    for (int i = 0; i < n;) {
        switch (arg(i)) {
        case -1:
        case 0: a = 0; break;
        case 2: a |= FILTER_FAINT; break;
        case 8: a |= FILTER_CONCEAL; break;
        case 53: a |= FILTER_OVERLINE; break;
        case 22: a &= (uint8_t)~FILTER_FAINT; break;  // normal intensity: neither bold nor faint
        case 28: a &= (uint8_t)~FILTER_CONCEAL; break;
        case 55: a &= (uint8_t)~FILTER_OVERLINE; break;
        case 38:
        case 48: {
            if (i + 1 >= n) return;  // nothing follows to read
            long palette = arg(i + 1);
            int left = n - i - 2, used = 0;
            if (palette == 2) used = std::min(left, 3);
            else if (palette == 5) used = left ? 1 : 0;
            i += 1 + used;
            break;
        }
        default: break;
        }
        while (more(i++)) {}
    }
}

// A restore of the cursor brings back its character sets, not the modes.
void keep_sets(tsr_filter *f)
{
    std::memcpy(f->text.g, f->saved_text.g, sizeof f->text.g);
    f->text.gl = f->saved_text.gl;
}

// Saves or restores of the cursor among a mode's arguments.
bool cursor_mode(const tsr_filter *f, int from, int to)
{
    if (f->nleader != 1 || f->leader[0] != '?' || f->ninters) return false;
    for (int i = from; i < to && i < HELD_ARGS; i++)
        if (f->given[i] && (f->val[i] == 1048 || f->val[i] == 1049)) return true;
    return false;
}

// A saved cursor from a bigger screen, restored: an SGR libvterm ignores
// ends in its check that the cursor is inside.
void after_restore(tsr_filter *f)
{
    if (f->restore_clamp) emit(f, "\x1b[1000m", 7);
}

// A designation (ESC, one of ( ) * + - . / and the set's bytes) or a
// locking shift of GL (SI, SO, LS2, LS3).
void designate(tsr_filter *f, char final)
{
    static const char sets[] = "()*+-./";
    const char *at = std::strchr(sets, f->inters[0]);
    if (!at || f->ninters + 2 > FILTER_SET_BYTES) return;
    int g = (int)(at - sets);
    if (g >= 4) g -= 3;  // the 96-character sets: G1-G3
    char *to = f->text.g[g];
    std::memcpy(to, f->inters, f->ninters);
    to[f->ninters] = final;
    to[f->ninters + 1] = 0;
}

void shift_lock(tsr_filter *f, uint8_t c)
{
    if (c == 0x0f) f->text.gl = 0;  // SI
    if (c == 0x0e) f->text.gl = 1;  // SO
}

// KAM, IRM and SRM among the arguments of a set (h) or reset (l) of ANSI
// modes.
void ansi_modes(tsr_filter *f, char final)
{
    if (f->nleader || f->ninters || (final != 'h' && final != 'l')) return;
    bool set = final == 'h';
    for (int i = 0; i < f->nargs && i < HELD_ARGS; i++) {
        if (!f->given[i]) continue;
        if (f->val[i] == 2) f->text.locked = set;
        if (f->val[i] == 4) f->text.insert = set;
        if (f->val[i] == 12) f->text.echo = !set;
    }
}

void csi_final(tsr_filter *f, char final)
{
    if (final == 'h' && cursor_mode(f, 0, f->nargs)) f->restore_clamp = false;
    bool restores = final == 'l' && cursor_mode(f, 0, f->nargs);
    bool soft_reset = final == 'p' && !f->nleader && f->ninters == 1 && f->inters[0] == '!';  // DECSTR
    bool given = csi_emit(f, final);
    if (restores) after_restore(f);
    // libvterm 0.1.4 keeps its pen through DECSTR; terminals go back to
    // normal rendition.
    if (soft_reset && given) emit(f, "\x1b[m", 3);
    if (soft_reset && given && f->reset) f->reset(false, f->reset_arg);
    if (!given) return;
    // libvterm saves and restores its pen with the cursor (1048, 1049), and
    // a reset leaves the saved one.
    bool saves = final == 'h' && cursor_mode(f, 0, f->nargs);
    if (saves) f->saved_attrs = f->attrs;
    if (restores) f->attrs = f->saved_attrs;
    if (soft_reset) f->attrs = 0;
    ansi_modes(f, final);
    if (!f->ninters && !f->nleader && (final == 'r' || final == 's')) f->margins = true;  // DECSTBM, DECSLRM
    if (!f->ninters && f->nleader == 1 && f->leader[0] == '?' && (final == 'h' || final == 'l'))
        for (int i = 0; i < f->nargs && i < HELD_ARGS; i++) f->margins |= f->given[i] && f->val[i] == 69;  // DECLRMM
    if (saves) f->saved_text = f->text;
    if (restores) keep_sets(f);
    if (soft_reset) f->text = filter_text_default();
    if (saves || restores || soft_reset || (final == 'm' && !f->nleader && !f->ninters)) pen_changed(f);
}

// False when the CSI is dropped.
bool csi_emit(tsr_filter *f, char final)
{
    bool plain = !f->nleader && !f->ninters;
    if (final == 'b' && plain && f->rep_width <= 0) return false;
    int n = f->nargs;
    if (n <= FILTER_MAX_ARGS) {
        bool capped = false;
        for (int i = 0; i < n; i++) capped |= f->given[i] && f->val[i] > FILTER_ARG_CAP;
        f->repeating = final == 'b' && plain;
        if (!capped && f->raw_ok) emit(f, f->raw, f->nraw);
        else emit_csi(f, 0, n, final);
        f->repeating = false;
        if (final == 'm' && plain) sgr_track(f, 0, n);
        return true;
    }
    // Too many for libvterm: attributes and modes apply one group after
    // another, so they can go in several sequences; anything else cannot.
    bool modes =
        !f->ninters && (final == 'h' || final == 'l') && (!f->nleader || (f->nleader == 1 && f->leader[0] == '?'));
    if ((final != 'm' || !plain) && !modes) return false;
    if (n > HELD_ARGS) return false;
    for (int i = 0; i < n;) {
        int end = i;
        while (end + 1 < n && f->more[end]) end++;
        bool colour = f->given[i] && (f->val[i] == 38 || f->val[i] == 48 || f->val[i] == 58);
        if (final == 'm' && end == i && colour && i + 1 < n && f->given[i + 1]) {
            // 38;5;N and 38;2;R;G;B are one group written with semicolons.
            if (f->val[i + 1] == 5) end = i + 2;
            else if (f->val[i + 1] == 2) end = i + 4;
            if (end >= n) end = n - 1;
        }
        if (end - i + 1 <= FILTER_MAX_ARGS) {
            emit_csi(f, i, end + 1, final);
            if (final == 'm') sgr_track(f, i, end + 1);
        }
        i = end + 1;
    }
    return true;
}

void csi_byte(tsr_filter *f, uint8_t c)
{
    if (f->nraw < sizeof f->raw) f->raw[f->nraw++] = (char)c;
    else f->raw_ok = false;
    if (f->phase == P_LEADER) {
        if (c >= 0x3c && c <= 0x3f) {
            if (f->nleader < MAX_KEPT) f->leader[f->nleader++] = (char)c;
            return;
        }
        f->phase = P_ARGS;
    }
    if (f->phase == P_ARGS) {
        int a = f->nargs - 1;
        if (c >= '0' && c <= '9') {
            if (a < HELD_ARGS) {
                f->given[a] = true;
                if (f->val[a] <= FILTER_ARG_CAP) f->val[a] = f->val[a] * 10 + (c - '0');
            }
            return;
        }
        if (c == ':' || c == ';') {
            if (a < HELD_ARGS) f->more[a] = c == ':';
            if (f->nargs <= HELD_ARGS) f->nargs++;
            if (a + 1 < HELD_ARGS) {
                f->val[a + 1] = 0;
                f->given[a + 1] = f->more[a + 1] = false;
            }
            return;
        }
        f->phase = P_INTER;
    }
    if (c >= 0x20 && c < 0x30) {
        if (f->ninters < MAX_KEPT) f->inters[f->ninters++] = (char)c;
        return;
    }
    f->state = F_TEXT;
    if (c >= 0x40 && c < 0x7f) csi_final(f, (char)c);
    // else not a CSI after all: libvterm drops it, and so does this
}

void end_string(tsr_filter *f, const char *term)
{
    f->state = F_TEXT;
    if (f->str != S_DCS || f->nbody > sizeof f->body) return;
    static const char *const answered[] = {"$qm", "$qr", "$qs", "$q q", "$q\"q"};
    for (const char *a : answered) {
        if (std::strlen(a) != f->nbody || std::memcmp(a, f->body, f->nbody) != 0) continue;
        emit(f, "\x1bP", 2);
        emit(f, f->body, f->nbody);
        emit(f, term, std::strlen(term));
        return;
    }
}

void esc_byte(tsr_filter *f, uint8_t c)
{
    if (c == '[') {
        start_csi(f);
        return;
    }
    if (c == ']' || c == 'P' || (!f->ninters && (c == '_' || c == '^' || c == 'X'))) {
        f->state = F_STR;
        f->str = c == ']' ? S_OSC : c == 'P' ? S_DCS : S_IGNORED;  // APC, PM, SOS
        f->nbody = 0;
        return;
    }
    if (c >= 0x20 && c < 0x30) {
        if (f->ninters < MAX_KEPT) f->inters[f->ninters++] = (char)c;
        return;
    }
    if (c >= 0x30 && c < 0x7f) {
        char buf[2 + MAX_KEPT];
        buf[0] = 0x1b;
        std::memcpy(buf + 1, f->inters, f->ninters);
        buf[1 + f->ninters] = (char)c;
        // DECALN fills the screen with glyphs but leaves what REP repeats.
        int rep = f->rep_width;
        emit(f, buf, 2u + f->ninters);
        if (f->ninters == 1 && f->inters[0] == '#' && c == '8') f->rep_width = rep;
        if (!f->ninters && (c == 'N' || c == 'O')) f->shift = true;  // SS2, SS3
        if (f->ninters && std::strchr("()*+-./", f->inters[0])) {    // a character set designated
            int g = f->inters[0] == '('                      ? 0
                : f->inters[0] == ')' || f->inters[0] == '-' ? 1
                : f->inters[0] == '*' || f->inters[0] == '.' ? 2
                                                             : 3;
            bool ascii = f->ninters == 1 && c == 'B' && f->inters[0] < '-';
            f->other_sets = (uint8_t)(ascii ? f->other_sets & ~(1u << g) : f->other_sets | (1u << g));
        }
        if (!f->ninters && c == 'c') f->other_sets = 0;  // RIS
        if (!f->ninters && c == '7') f->restore_clamp = false;
        if (!f->ninters && c == '8') after_restore(f);
        f->state = F_TEXT;
        if (!f->ninters && c == 'c' && f->reset) f->reset(true, f->reset_arg);  // RIS
        if (f->ninters) {
            designate(f, (char)c);
            if (f->ninters == 1 && f->inters[0] == '%' && (c == '@' || c == 'G')) f->text.not_utf8 = c == '@';
            return;
        }
        if (c == 'n' || c == 'o') f->text.gl = (uint8_t)(c == 'n' ? 2 : 3);  // LS2, LS3
        if (c == '7') f->saved_text = f->text;
        if (c == '8') keep_sets(f);
        if (c == 'c') f->text = f->saved_text = filter_text_default();
        if (c == '7') f->saved_attrs = f->attrs;
        if (c == '8') f->attrs = f->saved_attrs;
        if (c == 'c') f->attrs = 0;
        if (c == '7' || c == '8' || c == 'c') pen_changed(f);
    }
    // other bytes: libvterm ignores them here
}

// One byte inside an escape sequence or a string.
void seq_byte(tsr_filter *f, uint8_t c)
{
    // What libvterm's parser does with these in any state.
    if (c == 0 || c == 0x7f) {
        f->raw_ok = false;
        return;
    }
    if (c == 0x18 || c == 0x1a) {  // CAN, SUB
        f->state = F_TEXT;
        return;
    }
    if (c == 0x1b) {
        if (f->state == F_STR) {
            f->state = F_STR_ESC;
            return;
        }
        f->state = F_ESC;
        f->ninters = 0;
        return;
    }
    const bool ignored = (f->state == F_STR || f->state == F_STR_ESC) && f->str == S_IGNORED;
    if (c == 0x07 && f->state == F_STR) {
        if (!ignored) end_string(f, "\x07");  // those end only with ST
        return;
    }
    if (c < 0x20) {
        if (ignored) return;
        shift_lock(f, c);
        emit(f, &c, 1);
        f->raw_ok = false;
        return;
    }
    switch (f->state) {
    case F_STR_ESC:
        if (c == '\\') {
            end_string(f, "\x1b\\");
            return;
        }
        f->state = F_ESC;  // the string is given up; c follows an ESC
        f->ninters = 0;
        esc_byte(f, c);
        return;
    case F_ESC: esc_byte(f, c); return;
    case F_CSI: csi_byte(f, c); return;
    case F_STR:
        if (f->nbody < sizeof f->body) f->body[f->nbody] = (char)c;
        if (f->nbody <= sizeof f->body) f->nbody++;
        return;
    }
}

}  // namespace

void filter_init(tsr_filter *f, void (*out)(const char *, size_t, void *), void *arg)
{
    std::memset(f, 0, sizeof *f);
    f->out = out;
    f->out_arg = arg;
    f->state = F_TEXT;
    f->text = f->saved_text = filter_text_default();
}

filter_text filter_text_default(void)
{
    filter_text t = {{"(B", ")B", "*B", "+B"}, 0, false, false, false, false};
    return t;
}

filter_place filter_at(const tsr_filter *f)
{
    if (f->state == F_STR || f->state == F_STR_ESC) return FILTER_STRING;
    if (f->state != F_TEXT || f->u8n || f->shift) return FILTER_SEQUENCE;
    return FILTER_GROUND;
}

namespace {

// What a byte of output is to the scan for plain lines.
enum : uint8_t { B_PLAIN, B_LF, B_ESC, B_LEAD2, B_LEAD3, B_LEAD4, B_C2, B_STOP };

struct byte_classes {
    uint8_t of[256];
    byte_classes()
    {
        for (int c = 0; c < 256; c++) {
            uint8_t k = B_STOP;
            if ((c >= 0x20 && c < 0x7F) || c == '\r' || c == '\t' || c == '\b' || c == '\a') k = B_PLAIN;
            else if (c == '\n') k = B_LF;
            else if (c == 0x1B) k = B_ESC;
            else if (c == 0xC2) k = B_C2;  // U+0080-U+00BF: C1 controls among them
            else if (c >= 0xC3 && c <= 0xDF) k = B_LEAD2;
            else if (c >= 0xE0 && c <= 0xEF) k = B_LEAD3;
            else if (c >= 0xF0 && c <= 0xF4) k = B_LEAD4;
            of[c] = k;
        }
    }
};
const byte_classes classes;

bool continuation(uint8_t c) { return (c & 0xC0) == 0x80; }

}  // namespace

size_t filter_plain(const tsr_filter *f, const char *bytes, size_t n)
{
    if (filter_at(f) != FILTER_GROUND) return 0;
    const uint8_t *b = reinterpret_cast<const uint8_t *>(bytes);
    size_t i = 0;
    for (;;) {
        while (i < n && classes.of[b[i]] <= B_LF) i++;
        if (i >= n) break;
        const uint8_t k = classes.of[b[i]];
        if (k == B_ESC) {  // SGR only: ESC [ digits ; : m
            size_t j = i + 1;
            if (j >= n || b[j] != '[') break;
            for (j++; j < n && ((b[j] >= '0' && b[j] <= '9') || b[j] == ';' || b[j] == ':'); j++) {}
            if (j >= n || b[j] != 'm') break;
            i = j + 1;
        } else if (k == B_C2 || k == B_LEAD2) {
            if (i + 1 >= n || !continuation(b[i + 1]) || (k == B_C2 && b[i + 1] < 0xA0)) break;
            i += 2;
        } else if (k == B_LEAD3) {
            if (i + 2 >= n || !continuation(b[i + 1]) || !continuation(b[i + 2])) break;
            i += 3;
        } else if (k == B_LEAD4) {
            if (i + 3 >= n || !continuation(b[i + 1]) || !continuation(b[i + 2]) || !continuation(b[i + 3])) break;
            i += 4;
        } else {
            break;
        }
    }
    return i;
}

void filter_write(tsr_filter *f, const char *bytes, size_t n)
{
    const uint8_t *b = reinterpret_cast<const uint8_t *>(bytes);
    size_t run = 0;  // bytes from here on are handed on as they are
    size_t i = 0;
    auto flush = [&] { emit(f, b + run, i - run); };
    while (i < n) {
        uint8_t c = b[i];
        if (f->state != F_TEXT) {
            seq_byte(f, c);
            run = ++i;
            continue;
        }
        if (f->u8n) {  // completing a character held from before
            if (c >= 0x80 && c < 0xc0) {
                f->u8[f->u8n++] = c;
                if (f->u8n == f->u8need + 1) utf8_done(f);
                run = ++i;
                continue;
            }
            // Anything else ends it, NUL and DEL too: libvterm would skip
            // them and go on with the character, but only when a read cuts
            // it there (within one read it is cut, as terminals cut it).
            cut_utf8(f);
        }
        if (c >= 0x80 && f->shift) {
            // One character of a 94-character set, never UTF-8: libvterm
            // takes it from another table, so it goes.
            flush();
            f->shift = false;
            run = ++i;
            continue;
        }
        if (c >= 0x20 && c != 0x7f) f->shift = false;
        if (c < 0x80) {
            if (c == 0x1b) {
                flush();
                f->state = F_ESC;
                f->ninters = 0;
                run = ++i;
                continue;
            }
            shift_lock(f, c);
            // libvterm reads a piece of text by the set its first byte
            // belongs to: ASCII after UTF-8 in one piece would not be read
            // through another set in G0..G3 (line drawing), as terminals
            // and a piece of its own read it. It starts what is handed on.
            if (f->other_sets && c >= 0x20 && i > run && b[i - 1] >= 0x80) {
                flush();
                run = i;
            }
            i++;  // text and the other controls as they are
            continue;
        }
        if (c >= 0xc0 && c < 0xfe) {
            size_t need = (size_t)utf8_need(c), k = 1;
            while (k <= need && i + k < n && b[i + k] >= 0x80 && b[i + k] < 0xc0) k++;
            if (k > need && !is_c1(c, b[i + 1])) {  // whole, and not a C1 control
                // A combining character: what came before it goes to
                // libvterm first, the glyph it may join.
                if (uint32_t cp = b[i] >= 0xcc ? mark_of(f, b + i, k) : 0) {
                    flush();
                    join(f, b + i, k, cp);
                    run = i + k;
                }
                i += k;
                continue;
            }
            flush();
            if (k > need) {  // a C1 control: dropped
                run = i += k;
                continue;
            }
            if (i + k < n) {  // cut short by another byte
                emit(f, "\xef\xbf\xbd", 3);
                run = i += k;
                continue;
            }
            // the rest comes with the next write
            std::memcpy(f->u8, b + i, k);
            f->u8n = (uint8_t)k;
            f->u8need = (uint8_t)need;
            run = i += k;
            continue;
        }
        i++;  // a byte that starts no character: libvterm shows U+FFFD itself
    }
    flush();
}
