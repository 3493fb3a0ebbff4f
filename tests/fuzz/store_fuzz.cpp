// Programs' output drawn from the terminal's grammar, fed through the
// session's store in writes split anywhere, the screen resized now and
// then: after each write the store is whole (cursor and cells inside, rows
// used once, wide characters whole), and until the first resize its cells
// are those of libvterm's own screen given the same bytes.
// Output made only of what libvterm parses soundly reaches it byte for
// byte. The input is the generator's source of choices.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../platform/store_check.h"
#include "../platform/vterm_ref.h"
#include "tsr_store.h"

namespace {

unsigned long long sequences;  // pieces of output generated, over the run
std::string output;            // of this input so far, shown on a failure

void show(const char *what, const std::string &bytes)
{
    std::fprintf(stderr, "%s", what);
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '\\') std::fputc(c, stderr);
        else std::fprintf(stderr, "\\x%02x", c);
    }
    std::fputc('\n', stderr);
}

void check(bool ok, const std::string &what)
{
    if (ok) return;
    std::fprintf(stderr, "store_fuzz: %s\n", what.c_str());
    show("output: ", output);
    std::abort();
}

// STORE_FUZZ_SHOW=1 shows each write and resize as it is made, for a
// crash that happens inside libvterm.
const bool showing = std::getenv("STORE_FUZZ_SHOW") != nullptr;
// STORE_FUZZ_RAW=1 gives libvterm the output unfiltered: what the filter
// keeps from it.
const bool raw = std::getenv("STORE_FUZZ_RAW") != nullptr;

struct source {
    const uint8_t *p;
    size_t n;
    unsigned byte()
    {
        if (!n) return 0;
        n--;
        return *p++;
    }
    unsigned below(unsigned m) { return m <= 256 ? byte() % m : (byte() << 8 | byte()) % m; }
    bool chance(unsigned in) { return below(in) == 0; }
};

void utf8(std::string &o, uint32_t c)
{
    if (c < 0x80) o += (char)c;
    else if (c < 0x800) o += (char)(0xc0 | c >> 6), o += (char)(0x80 | (c & 0x3f));
    else if (c < 0x10000)
        o += (char)(0xe0 | c >> 12), o += (char)(0x80 | ((c >> 6) & 0x3f)), o += (char)(0x80 | (c & 0x3f));
    else
        o += (char)(0xf0 | c >> 18), o += (char)(0x80 | ((c >> 12) & 0x3f)), o += (char)(0x80 | ((c >> 6) & 0x3f)),
            o += (char)(0x80 | (c & 0x3f));
}

// A number as a program might write it: small, a screen's size, a huge
// count, or a run of digits no number holds.
std::string number(source &r, bool *safe)
{
    static const char *const big[] = {"65535", "65536", "99999", "2147483646", "2147483647", "4294967297",
                                      "99999999999999999999"};
    switch (r.below(8)) {
    case 0: return "";
    case 1: {
        const char *b = big[r.below(7)];
        if (std::strlen(b) > 5 || std::strcmp(b, "65535") > 0) *safe = false;
        return b;
    }
    case 2: return std::to_string(r.below(300));
    default: return std::to_string(r.below(30));
    }
}

// One piece of output; *safe stays true when libvterm parses it soundly.
std::string piece(source &r, bool *safe)
{
    std::string o;
    switch (r.below(20)) {
    case 0:
    case 1: {  // text
        unsigned n = 1 + r.below(24);
        for (unsigned i = 0; i < n; i++) o += (char)(0x20 + r.below(95));
        return o;
    }
    case 2: {  // C0 controls
        unsigned c = r.below(32);
        if (c == 0x1b) c = '\n';
        o += (char)c;
        return o;
    }
    case 3: {  // C1 controls as escapes
        unsigned c = 0x40 + r.below(32);
        if (c == '[' || c == ']' || c == 'P') c = 'D';
        if (c == 'N' || c == 'O') *safe = false;  // the next character from another set
        o += '\x1b';
        o += (char)c;
        return o;
    }
    case 4:  // C1 controls in UTF-8
        *safe = false;
        utf8(o, 0x80 + r.below(32));
        return o;
    case 5:
    case 6: {  // any CSI: 0-40 arguments, sub-arguments, leaders, intermediates
        static const char finals[] = "@ABCDEFGHIJKLMPSTXZ`abcdefghlmnqrstux";
        static const char *const leaders[] = {"", "", "", "?", ">", "<", "="};
        o = "\x1b[";
        o += leaders[r.below(7)];
        unsigned n = r.chance(3) ? r.below(41) : r.below(4);
        for (unsigned i = 0; i < n; i++) {
            if (i) o += r.chance(4) ? ':' : ';';
            o += number(r, safe);
        }
        if (n > 16) *safe = false;
        if (r.chance(8)) o += (char)(0x20 + r.below(16));
        char f = finals[r.below(sizeof finals - 1)];
        if (f == 'b') *safe = false;  // REP: its glyph may have no width
        o += f;
        return o;
    }
    case 7: {  // SGR of every kind
        o = "\x1b[";
        unsigned groups = r.below(r.chance(3) ? 12 : 4), args = 0;
        for (unsigned g = 0; g < groups; g++) {
            if (g) o += ';', args++;
            static const char *const plain[] = {"0", "1", "2", "3", "4", "5", "7", "8", "9", "21", "22", "23", "24",
                                                "25", "27", "28", "29", "39", "49", "59", "10", "11", "19"};
            unsigned k = r.below(8);
            std::string t;
            if (k < 3) t = plain[r.below(23)];
            else if (k == 3) t = std::to_string(30 + r.below(8) + (r.chance(2) ? 60 : 0) + (r.chance(2) ? 10 : 0));
            else {
                const char *base = k == 4 ? "38" : k == 5 ? "48" : k == 6 ? "58" : "4";
                char sep = r.chance(2) ? ':' : ';';
                t = base;
                if (k == 7) t += ":" + std::to_string(r.below(6)), args++;
                else if (r.chance(2)) {
                    t += std::string(1, sep) + "5" + sep + std::to_string(r.below(256)), args += 2;
                } else {
                    t += std::string(1, sep) + "2" + sep;
                    if (sep == ':' && r.chance(3)) t += ":", args++;
                    t += std::to_string(r.below(256)) + sep + std::to_string(r.below(256)) + sep +
                         std::to_string(r.below(256));
                    args += 4;
                }
            }
            o += t;
        }
        if (args + 1 > 16) *safe = false;
        o += 'm';
        return o;
    }
    case 8: {  // OSC, with and without an end
        *safe = false;
        o = "\x1b]" + std::to_string(r.below(60)) + ";";
        unsigned n = r.below(r.chance(8) ? 200 : 12);
        for (unsigned i = 0; i < n; i++) o += (char)(0x20 + r.below(95));
        static const char *const ends[] = {"\a", "\x1b\\", "", "\x1b[m", "\x18"};
        o += ends[r.below(5)];
        return o;
    }
    case 9: {  // DCS: status requests, answered or not, and others
        static const char *const req[] = {"$qm", "$qr", "$qs", "$q q", "$q\"q", "$q\"p", "$qx", "$q", "+q544e", "q#0"};
        unsigned k = r.below(10);
        bool ended = true;
        o = std::string("\x1bP") + req[k];
        switch (r.below(4)) {
        case 0: o += "\a"; break;
        case 1: ended = false; break;
        default: o += "\x1b\\";
        }
        if (k > 4 || !ended) *safe = false;
        return o;
    }
    case 10: {  // APC, PM, SOS: libvterm shows what is in them
        static const char intro[] = "_^X";
        o = std::string("\x1b") + intro[r.below(3)];
        unsigned n = r.below(10);
        for (unsigned i = 0; i < n; i++) o += (char)(0x20 + r.below(95));
        if (!r.chance(3)) o += "\x1b\\";
        return o;
    }
    case 11: {  // scroll regions and margins
        static const char *const modes[] = {"\x1b[?69h", "\x1b[?69l", "\x1b[?6h", "\x1b[?6l", ""};
        o = modes[r.below(5)];
        o += "\x1b[" + number(r, safe) + ";" + number(r, safe) + (r.chance(2) ? "r" : "s");
        return o;
    }
    case 12: {  // insert, delete, erase, scroll with any count
        static const char f[] = "@PLMXSTJK";
        o = "\x1b[" + number(r, safe) + f[r.below(9)];
        return o;
    }
    case 13: {  // wide and combining characters
        static const uint32_t wide[] = {0x4e2d, 0x6587, 0xff21, 0x1f600, 0xac00, 0x3042};
        static const uint32_t comb[] = {0x301, 0x302, 0x308, 0x20d7, 0x200d, 0xfe0f};
        unsigned n = 1 + r.below(4);
        for (unsigned i = 0; i < n; i++) {
            unsigned k = r.below(3);
            if (k == 0) utf8(o, wide[r.below(6)]);
            else if (k == 1) utf8(o, comb[r.below(6)]);
            else utf8(o, 0xa0 + r.below(0x700));
        }
        return o;
    }
    case 14: {  // invalid UTF-8
        *safe = false;
        unsigned n = 1 + r.below(4);
        for (unsigned i = 0; i < n; i++) o += (char)(0x80 + r.below(128));
        return o;
    }
    case 15: {  // cursor
        o = "\x1b[" + std::to_string(r.below(30)) + ";" + std::to_string(r.below(90)) + "H";
        return o;
    }
    case 16: {  // escapes
        static const char *const esc[] = {"\x1b" "7", "\x1b" "8", "\x1b" "c", "\x1b" "D", "\x1b" "E", "\x1bM",
                                          "\x1bH", "\x1b=", "\x1b>", "\x1b#8", "\x1b(0", "\x1b(B", "\x1b)0", "\x0e",
                                          "\x0f", "\x1b#6", "\x1b#3"};
        return esc[r.below(17)];
    }
    case 17: {  // modes
        static const char *const m[] = {"1049", "47", "1047", "7", "25", "4", "20", "5", "1000", "1006", "2004", "1"};
        unsigned k = r.below(12);
        o = std::string("\x1b[") + (k == 5 || k == 6 ? "" : "?") + m[k] + (r.chance(2) ? "h" : "l");
        return o;
    }
    case 18: {  // tabs
        static const char *const t[] = {"\t", "\x1b[3I", "\x1b[2Z", "\x1bH", "\x1b[g", "\x1b[3g"};
        return t[r.below(6)];
    }
    default: {  // lines of text
        unsigned n = 1 + r.below(3);
        for (unsigned i = 0; i < n; i++) o += std::string(r.below(90), (char)('a' + r.below(26))) + "\r\n";
        return o;
    }
    }
}

// What the store's libvterm is given goes to the reference too.
struct tee {
    tsr_store *s;
    VtermRef *ref;  // none after a resize, or a repeat libvterm's screen cannot take
    std::string seen;
};

void to_both(const char *b, size_t n, void *arg)
{
    tee *t = static_cast<tee *>(arg);
    // libvterm's state repeats a wide glyph into the last column, where
    // its screen writes past the row (the store's cells take it).
    if (n >= 3 && b[0] == 0x1b && b[1] == '[' && b[n - 1] == 'b' && b[2] >= '0' && b[2] <= ';' &&
        t->s->filter.rep_width > 1)
        t->ref = nullptr;
    vterm_input_write(t->s->vt, b, n);
    if (t->ref) vterm_input_write(t->ref->vt, b, n);
    t->seen.append(b, n);
}

bool wide_row(const tsr_cell *line, VtermRef &o, int row)
{
    for (int col = 0; col < ST_COLS; col++) {
        VTermScreenCell v;
        vterm_screen_get_cell(o.screen, VTermPos{row, col}, &v);
        if (line[col].width != 1 || v.width != 1 || v.chars[0] == (uint32_t)-1) return true;
    }
    return false;
}

// The store against the reference; rows that hold a wide character are
// left out, as the store gives a character cut in half the way xterm does.
std::string compare(tsr_store &s, VtermRef &o)
{
    vterm_screen_flush_damage(o.screen);
    for (int row = 0; row < ST_ROWS; row++) {
        const tsr_cell *line = store_row(&s, row);
        // Double-width lines the store keeps as plain ones.
        const VTermLineInfo *li = vterm_state_get_lineinfo(vterm_obtain_state(o.vt), row);
        bool had_wide = s.wide[s.alt][s.rowmap[s.alt][row]];
        if (had_wide || wide_row(line, o, row) || li->doublewidth || li->doubleheight) continue;
        for (int col = 0; col < ST_COLS; col++) {
            VTermScreenCell v;
            vterm_screen_get_cell(o.screen, VTermPos{row, col}, &v);
            const tsr_cell &c = line[col];
            auto at = [&] { return "row " + std::to_string(row) + " col " + std::to_string(col) + ": "; };
            for (int i = 0; i < ST_CHARS; i++) {
                if (c.ch[i] != v.chars[i]) return at() + "char " + std::to_string(c.ch[i]) + " != " + std::to_string(v.chars[i]);
                if (!v.chars[i]) break;
            }
            tsr_color bg = vterm_ref_color(v.bg, false);
            if (std::memcmp(&bg, &c.bg, sizeof bg)) return at() + "background";
            if (c.ch[0] == 0) continue;
            tsr_color fg = vterm_ref_color(v.fg, true);
            if (std::memcmp(&fg, &c.fg, sizeof fg)) return at() + "foreground";
            int a = c.attr ^ (s.reverse ? AT_REVERSE : 0);  // libvterm's screen shows DECSCNM in each cell
            if (!!(a & AT_BOLD) != v.attrs.bold || !!(a & AT_ITALIC) != v.attrs.italic ||
                !!(a & AT_BLINK) != v.attrs.blink || !!(a & AT_REVERSE) != v.attrs.reverse ||
                !!(a & AT_STRIKE) != v.attrs.strike || ((a & AT_UNDER) >> AT_UNDER_SHIFT) != v.attrs.underline)
                return at() + "attributes";
        }
    }
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(o.vt), &pos);
    if (pos.row != s.cur_row || pos.col != s.cur_col) return "cursor";
    return "";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        ready = true;
        std::atexit([] { std::fprintf(stderr, "store_fuzz: %llu sequences\n", sequences); });
    }
    source r = {data, size};
    static tsr_store s;
    store_init(&s);
    VtermRef ref;
    tee t = {&s, &ref, ""};
    s.filter.out = to_both;
    s.filter.out_arg = &t;

    std::string &all = output;
    all.clear();
    bool all_safe = true, resized = false;
    while (r.n > 0) {
        std::string w;
        unsigned pieces = 1 + r.below(8);
        for (unsigned i = 0; i < pieces; i++) {
            w += piece(r, &all_safe);
            sequences++;
        }
        all += w;
        // Written as reads split it: anywhere, sequences included.
        for (size_t at = 0; at < w.size();) {
            size_t len = r.chance(2) ? w.size() - at : 1 + r.below((unsigned)(w.size() - at));
            if (showing) show("write: ", w.substr(at, len));
            if (raw) to_both(w.data() + at, len, &t);
            else store_write(&s, w.data() + at, len);
            at += len;
            std::string broken = store_check(s);
            check(broken.empty(), "store broken: " + broken);
            if (t.ref) {
                std::string d = compare(s, ref);
                check(d == "", "differs from libvterm's screen: " + d);
            }
        }
        if (r.chance(16)) {
            // The terminal resized: any size, smaller than a scroll region
            // or a saved cursor too.
            int rows = 1 + (int)r.below(50), cols = 1 + (int)r.below(130);
            if (showing) std::fprintf(stderr, "resize: %d x %d\n", cols, rows);
            store_resize(&s, rows, cols);
            resized = true;  // libvterm's screen breaks on its own resize: compared no more
            t.ref = nullptr;
            std::string broken = store_check(s);
            check(broken.empty(), "store broken by a resize: " + broken);
        }
    }
    if (all_safe && !resized) check(t.seen == all, "output libvterm parses soundly was not handed on byte for byte");
    store_free(&s);
    return 0;
}
