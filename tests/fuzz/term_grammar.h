// Programs' output drawn from the terminal's grammar, one piece at a time:
// text, C0 and C1 controls (as escapes and in UTF-8), CSIs of 0-40
// arguments and sub-arguments, SGR of every kind, OSC, DCS (status
// requests among them) and APC with and without ends, scroll regions,
// insert and delete with any count, wide and combining characters,
// invalid UTF-8, escapes, modes, tabs. The choices come from a fuzzer's
// input or from a random generator.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

struct grammar_source {
    const uint8_t *p;  // the choices, or none: from rng
    size_t n;
    std::mt19937 *rng;
    unsigned byte()
    {
        if (rng) return (*rng)() & 0xff;
        if (!n) return 0;
        n--;
        return *p++;
    }
    unsigned below(unsigned m) { return m <= 256 ? byte() % m : (byte() << 8 | byte()) % m; }
    bool chance(unsigned in) { return below(in) == 0; }
};

inline void grammar_utf8(std::string &o, uint32_t c)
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
inline std::string grammar_number(grammar_source &r, bool *safe)
{
    static const char *const big[] = {
        "65535", "65536", "99999", "2147483646", "2147483647", "4294967297", "99999999999999999999"};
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
inline std::string grammar_piece(grammar_source &r, bool *safe)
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
        if (c == 'N' || c == 'O') *safe = false;              // the next character from another set
        if (c == 'X' || c == '^' || c == '_') *safe = false;  // SOS, PM, APC: strings dropped
        o += '\x1b';
        o += (char)c;
        return o;
    }
    case 4:  // C1 controls in UTF-8
        *safe = false;
        grammar_utf8(o, 0x80 + r.below(32));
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
            o += grammar_number(r, safe);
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
            static const char *const plain[] = {"0",  "1",  "2",  "3",  "4",  "5",  "7",  "8",  "9",  "21", "22", "23",
                                                "24", "25", "27", "28", "29", "39", "49", "59", "10", "11", "19"};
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
    case 10: {  // APC, PM, SOS: libvterm would show what is in them; dropped
        *safe = false;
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
        o += "\x1b[" + grammar_number(r, safe) + ";" + grammar_number(r, safe) + (r.chance(2) ? "r" : "s");
        return o;
    }
    case 12: {  // insert, delete, erase, scroll with any count
        static const char f[] = "@PLMXSTJK";
        o = "\x1b[" + grammar_number(r, safe) + f[r.below(9)];
        return o;
    }
    case 13: {  // wide and combining characters
        static const uint32_t wide[] = {0x4e2d, 0x6587, 0xff21, 0x1f600, 0xac00, 0x3042};
        static const uint32_t comb[] = {0x301, 0x302, 0x308, 0x20d7, 0x200d, 0xfe0f};
        unsigned n = 1 + r.below(4);
        for (unsigned i = 0; i < n; i++) {
            unsigned k = r.below(3);
            if (k == 0) grammar_utf8(o, wide[r.below(6)]);
            else if (k == 1) grammar_utf8(o, comb[r.below(6)]);
            else grammar_utf8(o, 0xa0 + r.below(0x700));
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
        static const char *const esc[] = {"\0337",  "\0338", "\033c", "\033D",  "\033E",  "\x1bM",
                                          "\x1bH",  "\x1b=", "\x1b>", "\x1b#8", "\x1b(0", "\x1b(B",
                                          "\x1b)0", "\x0e",  "\x0f",  "\x1b#6", "\x1b#3"};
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
