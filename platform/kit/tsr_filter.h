// What stands between the session's output and libvterm 0.1.4 (Debian's),
// whose parser and state layer break on some of what programs print: it
// follows libvterm's own parser byte by byte, so that it knows what
// libvterm would make of each byte, and hands on everything unchanged
// except what libvterm cannot take safely:
// - a CSI with more than 16 parameters and sub-parameters (libvterm writes
//   past its 16 arguments): an SGR or a set/reset mode is handed on as
//   several sequences of whole parameter groups (the same effect), any
//   other such CSI is dropped;
// - a CSI argument above 65535 (a long run of digits overflows libvterm's
//   arithmetic) is handed on as 65535, the same on any screen it keeps;
// - REP (CSI b) while the last glyph has no width (libvterm repeats it
//   forever, as at the start or after a screen alignment pattern);
// - a C1 control in UTF-8 (U+0080-U+009F; libvterm draws it with width -1
//   and leaves the cursor left of the screen): dropped;
// - an incomplete UTF-8 character cut by a control or escape, NUL and DEL
//   included: U+FFFD at once (libvterm carries it into its next text and
//   overruns a buffer), so a character reads the same whether a read cut
//   it or not;
// - where a set other than ASCII is designated (line drawing), ASCII after
//   UTF-8 starts what is handed on, so that libvterm reads it through that
//   set however the reads cut it;
// - combining characters (as libvterm classes them: the `mark` hook):
//   never handed on but given to `joins` after what came before them
//   (libvterm joins one to the glyph before within a piece of text, and at
//   the start of one only where its cursor sits just so, else draws it as
//   a glyph of its own: a read cut would change the screen);
// - OSC strings (libvterm only takes titles from them, which the store
//   does not keep, and misreads one split between writes): dropped, the
//   controls inside them kept; DCS strings likewise, except the status
//   requests (DECRQSS) that libvterm answers soundly (m, r, s, SP q, " q),
//   handed on whole in one piece; APC, PM and SOS strings (which libvterm
//   0.1.4 does not know and would draw as text), dropped with the controls
//   inside them, as terminals ignore them.
// - after a smaller screen (restore_clamp), a restore of the saved cursor
//   (DECRC, mode 1048 or 1049 reset) is followed by an SGR libvterm does
//   not know, the way to make it bring the cursor inside the screen;
// - DECSTR is followed by SGR 0: libvterm keeps its pen through it, where
//   terminals go back to normal rendition;
// A control inside a sequence is handed on before the sequence (libvterm
// acts on it there), NUL and DEL inside one are dropped (it ignores them).
//
// Faint, conceal and overline, which libvterm 0.1.4's pen does not keep,
// are followed here in the SGRs handed on, read as libvterm reads them
// (its colour arguments skipped the way it skips them), saved and restored
// with the cursor as libvterm saves its pen, and cleared by its resets.
//
// The filter is the one reader of the output: where it stands (ground,
// inside a sequence or a string) and the resets it hands on are what the
// store and the flood skip go by. It also follows what of the terminal's
// way of drawing text libvterm keeps but cannot be asked about
// (filter_text).
#ifndef RINGBOX_TSR_FILTER_H
#define RINGBOX_TSR_FILTER_H

#include <cstddef>
#include <cstdint>

enum { FILTER_MAX_ARGS = 16, FILTER_ARG_CAP = 65535 };
enum { FILTER_RUNS = 0x110000 / 64 };  // of 64 code points, up to U+10FFFF
// The attributes followed beside libvterm's pen.
enum { FILTER_FAINT = 1, FILTER_CONCEAL = 2, FILTER_OVERLINE = 4 };

// How the terminal takes the text it is sent and the keys, where libvterm
// cannot say: the character set each of G0-G3 holds, as the bytes that
// designated it after the ESC ("(B" for ASCII into G0, ")0" for DEC line
// drawing into G1, "-A" a 96-character set into G1), which of them GL
// invokes (SI, SO, LS2, LS3), UTF-8 left (ESC % @), insert mode (IRM),
// the keyboard locked (KAM) and keys echoed by the terminal itself (SRM
// reset). The sets go with the cursor's save and restore (DECSC/DECRC,
// modes 1048 and 1049), as VT terminals and xterm keep them; RIS and
// DECSTR bring everything back to ASCII in G0 and the modes off.
enum { FILTER_SET_BYTES = 4 };
struct filter_text {
    char g[4][FILTER_SET_BYTES];  // NUL-terminated
    uint8_t gl;                   // 0-3
    bool not_utf8, insert, locked, echo;
};
// The state of a terminal just reset.
filter_text filter_text_default(void);

struct tsr_filter {
    void (*out)(const char *bytes, size_t n, void *arg);  // to libvterm
    void *out_arg;
    // After a reset (RIS when hard, DECSTR) has been handed on; may be null.
    void (*reset)(bool hard, void *arg);
    void *reset_arg;
    // After an SGR, a restore of the cursor or a reset has been handed on
    // (attrs may have changed); may be null.
    void (*pen)(void *arg);
    void *pen_arg;
    // Whether libvterm takes code point cp (U+0300 or above) as a combining
    // character; asked for each such character of the text. When true, the
    // character is not handed on: what came before it is, and then it goes
    // to `joins` (its UTF-8 bytes and cp), whoever keeps the glyphs to
    // attach it. Both may be null (nothing combines).
    bool (*mark)(uint32_t cp, void *arg);
    // Runs of 64 code points (run r: bit r % 8 of byte r / 8) the mark
    // hook found no combining character in: their text is handed on
    // without asking.
    uint8_t unmarked[FILTER_RUNS / 8];
    void (*joins)(const uint8_t *ch, size_t n, uint32_t cp, void *arg);
    void *joins_arg;             // for both
    uint8_t attrs, saved_attrs;  // FILTER_FAINT...: now, and with the saved cursor
    // Width of the last glyph of text libvterm drew, which its REP
    // repeats; kept by whoever receives libvterm's glyphs.
    int rep_width;
    // A REP is being handed on: the glyphs libvterm puts now repeat it.
    bool repeating;
    // A scroll region or left and right margins (or their mode) were handed
    // on; whoever follows libvterm's scrolls clears it.
    bool margins;
    // The screen got smaller since the cursor was last saved: libvterm
    // restores the saved one unchecked.
    bool restore_clamp;
    filter_text text, saved_text;  // now, and with the saved cursor

    // Inside: where libvterm's parser is.
    uint8_t state;
    bool shift;                  // SS2/SS3: the next character is not UTF-8
    uint8_t other_sets;          // G0..G3 (bits 0..3) designated other than ASCII
    uint8_t u8[6], u8n, u8need;  // an incomplete UTF-8 character held
    char inters[16];             // intermediates after ESC or in a CSI
    uint8_t ninters;
    // A CSI held until its final byte.
    uint8_t phase;
    char leader[16];
    uint8_t nleader;
    int nargs;  // arguments so far (separators + 1)
    bool capped, raw_ok;
    uint32_t val[64];
    bool given[64], more[64];
    char raw[96];
    size_t nraw;
    // A string held until its end: OSC, DCS, or one ignored whole.
    uint8_t str;
    char body[8];
    size_t nbody;
};

void filter_init(tsr_filter *f, void (*out)(const char *, size_t, void *), void *arg);
// The session's output: what libvterm may take of it goes to f->out,
// bytes of an unfinished sequence wait for the next write.
void filter_write(tsr_filter *f, const char *bytes, size_t n);

// Where the filter, and libvterm behind it, stand after the last write:
// in the ground state (text; no character, sequence or single shift
// unfinished), inside an escape or control sequence, or inside a string.
enum filter_place { FILTER_GROUND, FILTER_SEQUENCE, FILTER_STRING };
filter_place filter_at(const tsr_filter *f);
// How far the bytes from here are plain lines, after each of which the
// filter stands in the ground state again: text (whole UTF-8 characters,
// no C1), SGR and the controls CR, LF, TAB, BS and BEL. 0 unless the
// filter stands in the ground state now.
size_t filter_plain(const tsr_filter *f, const char *bytes, size_t n);

#endif
