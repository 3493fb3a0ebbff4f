// What of the session's output libvterm 0.1.4 is given: everything it
// parses soundly byte for byte, the rest made safe.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tsr_filter.h"

namespace {

// Appends, so a filter that hands its output on in several pieces still gives one string to
// compare. The length comes with the bytes and nothing here looks for a terminator. arg has to be
// the std::string given to filter_init, since the cast is not checked.
void collect(const char *b, size_t n, void *arg) { static_cast<std::string *>(arg)->append(b, n); }

// What libvterm gets for `in`, written whole or byte by byte.
std::string filtered(const std::string &in, bool bytewise = false, int rep_width = 1)
{
    std::string out;
    tsr_filter f;
    filter_init(&f, collect, &out);
    // Set after filter_init so that it is in place before the first byte is written. At the
    // default of 1 a repeat sequence goes through; at 0 or -1 it is dropped.
    f.rep_width = rep_width;
    // The bytewise way cuts every sequence and every UTF-8 character at each possible point. The
    // loop's c lives for one turn only, so whatever the filter needs from earlier writes has to be
    // kept in f.
    if (!bytewise) filter_write(&f, in.data(), in.size());
    else
        for (char c : in) filter_write(&f, &c, 1);
    return out;
}

// Shared by both tables below. In kept the out field stays empty and is never read, because the
// input itself is the expected output; in changed it holds the wanted bytes.
struct Case {
    const char *name;
    std::string in, out;
};

// Sixteen parameters are the most that one sequence in these tables carries through unchanged.
// With a seventeenth, an SGR or a mode sequence is split and another CSI is dropped.
const std::string sixteen = "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16m";

// A row belongs here only if its output equals its input. ESC is written in octal where the next
// character is a hex digit, as in \033c or \033D, because a \x escape would swallow that
// character; an octal escape ends after three digits.
const Case kept[] = {
    {"text, controls and UTF-8", "plain \t\r\n\b\a \xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80 e\xcc\x81", ""},
    {"SGR of every kind", "\x1b[0;1;3;4;5;7;9;21;22;23;24;25;27;29m\x1b[38;5;200;48;2;1;2;3m\x1b[38:2:1:2:3m\x1b[4:3m",
     ""},
    {"16 parameters", sixteen, ""},
    {"motion, scroll region, insert and delete", "\x1b[5;10H\x1b[3A\x1b[2;20r\x1b[65535L\x1b[9999P\x1b[?69h\x1b[5;20s",
     ""},
    {"modes and queries", "\x1b[?1049h\x1b[?25l\x1b[?2004h\x1b[4 q\x1b[6n\x1b[c\x1b[>c\x1b[?1$p", ""},
    {"escapes", "\0337\0338\x1bM\033D\033E\x1b(0q\x1b(B\x1b#8\033c\x1b=\x1b>", ""},
    {"status requests libvterm answers", "\x1bP$qm\x1b\\\x1bP$qr\x07\x1bP$q q\x1b\\\x1bP$q\"q\x1b\\", ""},
    {"a repeat after a character", "x\x1b[5b", ""},
    {"empty and sub-parameters kept as written", "\x1b[;1;;m\x1b[38:m\x1b[0000000000000000000000001m", ""},
    {"invalid UTF-8 libvterm shows as U+FFFD", "\x80\xbf\xfe\xff\xc0\xaf\xe0\x80\xaf", ""},
};

// Literals are broken in two where a hex escape would run on: "\x9b" followed by "5C" would
// otherwise be one escape. The limit of 16 counts sub-parameters too: the true-colour row has 5 +
// 5 + 5 + 2 = 17 values and comes out as four SGRs, each group whole. The semicolon row has 5 + 3
// + 9 = 17, and its two colours stay together while the nine others go out singly. A group that
// alone has 17 values is dropped, and its neighbours are still sent.
const Case changed[] = {
    {"C1 controls in UTF-8",
     "a\xc2\x85"
     "b\xc2\x9b"
     "5C\xc2\x9f",
     "ab5C"},
    {"C1 after a broken character", "\xe4\xc2\x85", "\xef\xbf\xbd"},
    {"17 attributes one group each", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1m", std::string(17 * 4, ' ')},
    {"a true-colour theme in groups", "\x1b[38:2:59:66:97;48:2:36:40:59;58:2:224:175:104;4:3m",
     "\x1b[38:2:59:66:97m\x1b[48:2:36:40:59m\x1b[58:2:224:175:104m\x1b[4:3m"},
    {"semicolon colours kept whole", "\x1b[38;2;1;2;3;48;5;17;1;3;4;5;7;9;21;22;23m",
     "\x1b[38;2;1;2;3m\x1b[48;5;17m\x1b[1m\x1b[3m\x1b[4m\x1b[5m\x1b[7m\x1b[9m\x1b[21m\x1b[22m\x1b[23m"},
    {"modes one by one", "\x1b[?1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;25h",
     "\x1b[?1h\x1b[?2h\x1b[?3h\x1b[?4h\x1b[?5h\x1b[?6h\x1b[?7h\x1b[?8h\x1b[?9h\x1b[?10h\x1b[?11h\x1b[?12h\x1b[?13h"
     "\x1b[?14h\x1b[?15h\x1b[?16h\x1b[?25h"},
    {"any other CSI with 17 dropped", "a\x1b[?64;1;2;6;9;15;16;17;18;21;22;28;29;30;31;32;33cb", "ab"},
    {"a sub-parameter chain of 17 dropped",
     "\x1b[1;38:1:1:1:1:1:1:1:1:1:1:1:1:1:1:1:1;2;3;4;5;6;7;8;9;10;11;12;13;14;15m",
     "\x1b[1m\x1b[2m\x1b[3m\x1b[4m\x1b[5m\x1b[6m\x1b[7m\x1b[8m\x1b[9m\x1b[10m\x1b[11m\x1b[12m\x1b[13m\x1b[14m\x1b[15m"},
    {"arguments above 65535 capped", "\x1b[99999999999999999999m\x1b[65536;2147483647H",
     "\x1b[65535m\x1b[65535;65535H"},
    {"other status requests dropped", "a\x1bP$q\"p\x1b\\b\x1bP$qmm\x1b\\c\x1bP+q544e\x1b\\", "abc"},
    {"OSC dropped, its controls kept",
     "a\x1b]0;title\x07"
     "b\x1b]2;x\ny\x1b\\c\x1b]8;;http://x\x1b\\",
     "ab\nc"},
    {"APC, PM and SOS dropped with their controls, BEL ending none of them",
     "a\x1b_Gf=24;AAAA\r\nBBBB\x1b\\b\x1b^pm\x07still\x1b\\c\x1bXsos\n\x1b\\d", "abcd"},
    {"a string given up at another escape", "\x1b]0;t\x1b[1mx\x1bPq\x18y", "\x1b[1mxy"},
    {"a control inside a CSI goes first", "\x1b[1\n;2H", "\n\x1b[1;2H"},
    {"a character cut by a control", "\xe4\xb8\x1b[m\xc3\n", "\xef\xbf\xbd\x1b[m\xef\xbf\xbd\n"},
    {"a character after a single shift",
     "\x1b"
     "N\xc2\x85x\x1bOy",
     "\x1b"
     "N\x85x\x1bOy"},
};

TEST(Filter, HandsOnWhatLibvtermParsesSoundlyByteForByte)
{
    for (const Case &c : kept) {
        // The input is its own expected value, so a byte added, lost or reordered fails the row.
        EXPECT_EQ(filtered(c.in), c.in) << c.name;
        EXPECT_EQ(filtered(c.in, true), c.in) << c.name << ", byte by byte";
    }
}

TEST(Filter, MakesTheRestSafe)
{
    for (const Case &c : changed) {
        std::string want = c.out;
        // The 68 spaces in the table are a marker, not expected output. They stand for seventeen
        // copies of ESC [1m, which are built here instead of being written out in the row. No
        // other row may use that string as its result.
        if (want == std::string(17 * 4, ' ')) {
            want.clear();
            for (int i = 0; i < 17; i++) want += "\x1b[1m";
        }
        EXPECT_EQ(filtered(c.in), want) << c.name;
        // Where the writes are cut must not change the result, so the same text is wanted as for
        // the single write.
        EXPECT_EQ(filtered(c.in, true), want) << c.name << ", byte by byte";
    }
}

// Where the filter stands is where libvterm does: inside a string across
// any number of lines, in the ground state after its end.
TEST(Filter, KnowsWhereItStands)
{
    // open starts a string and leaves it unfinished; end is the terminator that closes it, BEL or
    // ESC \.
    struct {
        const char *name, *open, *end;
    } strings[] = {
        {"OSC ended by BEL", "\x1b]0;", "\a"},
        {"OSC ended by ST", "\x1b]2;", "\x1b\\"},
        {"DCS", "\x1bP+q", "\x1b\\"},
        {"APC", "\x1b_G", "\x1b\\"},
    };
    for (auto &c : strings) {
        std::string out;
        tsr_filter f;
        filter_init(&f, collect, &out);
        EXPECT_EQ(filter_at(&f), FILTER_GROUND) << c.name;
        // The line ends fall inside the string on purpose: neither CR nor LF may bring the filter
        // back to the ground state.
        std::string lines = std::string(c.open) + "1\r\n2\r\nx";
        filter_write(&f, lines.data(), lines.size());
        EXPECT_EQ(filter_at(&f), FILTER_STRING) << c.name;
        // filter_plain gives the length of the leading part that counts as plain lines. Inside a
        // string that is 0 even for harmless text, since those bytes belong to the string.
        EXPECT_EQ(filter_plain(&f, "3\r\n", 3), 0u) << c.name << ": no plain lines inside";
        filter_write(&f, c.end, std::strlen(c.end));
        EXPECT_EQ(filter_at(&f), FILTER_GROUND) << c.name;
        // The same kind of text counts in full once the terminator has been written: all 4 bytes,
        // the unfinished last line included.
        EXPECT_EQ(filter_plain(&f, "3\r\n4", 4), 4u) << c.name;
    }
    // Each row stops at a different point. A UTF-8 character with a byte still to come counts as a
    // sequence, just like an open CSI. An ESC within a string still counts as the string, because
    // it may be the first half of the terminator.
    struct {
        const char *name, *bytes;
        filter_place at;
    } places[] = {
        {"an escape", "\x1b", FILTER_SEQUENCE},
        {"a CSI", "\x1b[1;", FILTER_SEQUENCE},
        {"a character", "\xe4\xb8", FILTER_SEQUENCE},
        {"a single shift", "\x1bN", FILTER_SEQUENCE},
        {"a string's ESC", "\x1b]0;x\x1b", FILTER_STRING},
        {"an SGR ended", "\x1b[1;31m", FILTER_GROUND},
    };
    for (auto &c : places) {
        std::string out;
        // A new filter for each row, since most rows leave theirs in the middle of something.
        tsr_filter f;
        filter_init(&f, collect, &out);
        filter_write(&f, c.bytes, std::strlen(c.bytes));
        EXPECT_EQ(filter_at(&f), c.at) << c.name;
    }
    // Plain lines end where the filter would leave the ground state.
    tsr_filter f;
    std::string out;
    filter_init(&f, collect, &out);
    // 22 bytes that all count as plain: text, whole UTF-8 characters, an SGR with a sub-parameter,
    // tab, backspace, BEL and a line end.
    const std::string plain = "caf\xc3\xa9 \x1b[0;1:3m\t\b\a\r\n\xe4\xb8\xad";
    // Each stop is something that must not be counted: a cursor movement, a string's start, a C1
    // control, a shift out, a cut character. With the last one 24 bytes are offered and 22 are
    // wanted. Nothing is written to f here, so every turn starts from the ground state.
    for (const char *stop : {"\x1b[2A", "\x1b]0;", "\xc2\x85", "\x0e", "\xe4\xb8"})
        EXPECT_EQ(filter_plain(&f, (plain + stop).data(), plain.size() + std::strlen(stop)), plain.size()) << stop;
}

TEST(Filter, CursorRestoredAfterASmallerScreenIsBroughtInside)
{
    std::string out;
    tsr_filter f;
    filter_init(&f, collect, &out);
    // Cursor restores in three forms, ESC 8 and the resets of modes 1049 and 1048, the last one
    // sharing its sequence with mode 25. After them comes mode 1049 set, then a restore, a save
    // and a restore.
    std::string in = "\0338\x1b[?1049l\x1b[?25;1048l\x1b[?1049h\0338\0337\0338";
    filter_write(&f, in.data(), in.size());
    EXPECT_EQ(out, in) << "as it is while the screen has not shrunk";
    out.clear();
    // The test sets the flag by hand where a screen would have shrunk. out was emptied first, so
    // the comparison below sees the second pass alone.
    f.restore_clamp = true;
    filter_write(&f, in.data(), in.size());
    // ESC [1000m is wanted after each of the first three restores, and after the one with two
    // modes it follows the whole sequence. From mode 1049 set onwards the restores pass with
    // nothing added.
    EXPECT_EQ(out, "\0338\x1b[1000m\x1b[?1049l\x1b[1000m\x1b[?25;1048l\x1b[1000m\x1b[?1049h\0338\0337\0338");
}

TEST(Filter, RepeatsOnlyAGlyphWithWidth)
{
    // With width 0 there is no glyph to repeat, so the repeat is dropped both with a count and
    // without one.
    EXPECT_EQ(filtered("\x1b[b\x1b[5b", false, 0), "");
    EXPECT_EQ(filtered("\x1b[5b", false, -1), "");
    EXPECT_EQ(filtered("\x1b[5b\x1b[?5b", false, 2), "\x1b[5b\x1b[?5b");
}

// The character sets, GL, UTF-8, IRM, KAM and SRM as the terminal keeps them, read
// from the output whole and byte by byte.
TEST(Filter, FollowsTheCharacterSetsAndTheModesLibvtermCannotTell)
{
    // g0 to g3 are the designating bytes after ESC, so "(0" is G0 set by ESC ( 0 and "-A" is a
    // 96-character set in G1. The last three fields default to false, and rows that do not touch
    // them leave them out.
    struct TextCase {
        const char *name;
        std::string in;
        const char *g0, *g1, *g2, *g3;
        int gl;
        bool insert;
        bool locked = false, echo = false, not_utf8 = false;
    };
    // clang-format off
    const TextCase cases[] = {
        {"nothing", "text", "(B", ")B", "*B", "+B", 0, false},
        {"line drawing in G0", "\x1b(0", "(0", ")B", "*B", "+B", 0, false},
        {"G1 shifted out", "\x1b)0\x0e", "(B", ")0", "*B", "+B", 1, false},
        {"shifted in again", "\x1b)0\016ab\x0f", "(B", ")0", "*B", "+B", 0, false},
        {"96-character set in G1", "\x1b-A", "(B", "-A", "*B", "+B", 0, false},
        {"G2 and G3 locked", "\x1b*0\x1b+A\x1bn", "(B", ")B", "*0", "+A", 2, false},
        {"LS3", "\x1bo", "(B", ")B", "*B", "+B", 3, false},
        {"a set of two bytes", "\x1b(%5", "(%5", ")B", "*B", "+B", 0, false},
        {"SO inside a sequence", "\x1b[1\016m", "(B", ")B", "*B", "+B", 1, false},
        {"insert mode among others", "\x1b[20;4h", "(B", ")B", "*B", "+B", 0, true},
        {"insert mode reset", "\x1b[4h\x1b[4l", "(B", ")B", "*B", "+B", 0, false},
        {"a private mode 4 is not insert", "\x1b[?4h", "(B", ")B", "*B", "+B", 0, false},
        {"sets restored with the cursor", "\x1b(0\0337\x1b(B\x0e\0338", "(0", ")B", "*B", "+B", 0, false},
        {"restored by mode 1049", "\x1b[?1049h\x1b(0\x1b[?1049l", "(B", ")B", "*B", "+B", 0, false},
        {"insert mode outlives a restore", "\0337\x1b[4h\0338", "(B", ")B", "*B", "+B", 0, true},
        {"DECSTR", "\x1b(0\x0e\x1b[4h\x1b[!p", "(B", ")B", "*B", "+B", 0, false},
        {"RIS", "\x1b(0\0337\033c\0338", "(B", ")B", "*B", "+B", 0, false},
        {"keyboard locked, local echo", "\x1b[2;12l\x1b[2h", "(B", ")B", "*B", "+B", 0, false, true, true},
        {"echo off again", "\x1b[12l\x1b[12h", "(B", ")B", "*B", "+B", 0, false, false, false},
        {"UTF-8 left", "\x1b%@", "(B", ")B", "*B", "+B", 0, false, false, false, true},
        {"and back", "\x1b%@\x1b%G", "(B", ")B", "*B", "+B", 0, false, false, false, false},
        {"modes outlive a restore", "\0337\x1b[2h\x1b%@\0338", "(B", ")B", "*B", "+B", 0, false, true, false, true},
        {"DECSTR unlocks", "\x1b[2h\x1b[12l\x1b[!p", "(B", ")B", "*B", "+B", 0, false, false, false},
    };
    // clang-format on
    for (const TextCase &c : cases) {
        for (bool bytewise : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (bytewise ? ", byte by byte" : ""));
            std::string out;
            tsr_filter f;
            filter_init(&f, collect, &out);
            if (!bytewise) filter_write(&f, c.in.data(), c.in.size());
            else
                for (char ch : c.in) filter_write(&f, &ch, 1);
            // The sets are compared as C strings, so f.text.g has to keep each one terminated, the
            // two-byte "(%5" included.
            EXPECT_STREQ(f.text.g[0], c.g0);
            EXPECT_STREQ(f.text.g[1], c.g1);
            EXPECT_STREQ(f.text.g[2], c.g2);
            EXPECT_STREQ(f.text.g[3], c.g3);
            // gl is the number of the set in use, 0 to 3. A restore brings it back together with
            // the sets: after ESC 7, a change of G0 and a shift out, ESC 8 gives the saved G0 and
            // 0 again.
            EXPECT_EQ(f.text.gl, c.gl);
            // Insert mode is not part of the saved cursor: set between ESC 7 and ESC 8, it is
            // still on afterwards. DECSTR does clear it.
            EXPECT_EQ(f.text.insert, c.insert);
            EXPECT_EQ(f.text.locked, c.locked);
            // Echo runs opposite to its mode: resetting mode 12 turns local echo on and setting it
            // turns echo off.
            EXPECT_EQ(f.text.echo, c.echo);
            EXPECT_EQ(f.text.not_utf8, c.not_utf8);
        }
    }
}

}  // namespace

// Combining characters (the mark hook says which) never reach libvterm:
// each goes to joins after everything before it was handed on, whole and
// however the writes cut it; the rest of the UTF-8, invalid forms and
// what lies past Unicode included, goes on untouched.
TEST(Filter, TakesCombiningCharactersOutForTheStoreToJoin)
{
    struct Seen {
        std::string out;
        std::string log;  // what was handed on, and [U+code point] where joins was asked
    };
    auto mark = [](uint32_t cp, void *) { return (cp >= 0x300 && cp < 0x370) || cp == 0x64d || cp == 0x1f3fb; };
    auto joins = [](const uint8_t *ch, size_t n, uint32_t cp, void *arg) {
        Seen *s = static_cast<Seen *>(arg);
        char buf[24];
        std::snprintf(buf, sizeof buf, "[%zu U+%04X]", n, (unsigned)cp);
        // Moving what has arrived so far into the log ahead of the bracket records the order. Text
        // held back until after the call would show up to the right of the bracket and fail the
        // case.
        s->log += s->out + buf;
        s->out.clear();
        // The top two bits are both set only in a byte that leads a multi-byte character: 0xcc
        // passes, a continuation byte such as 0x81 does not. So ch must point at the character's
        // start, even when its bytes came in separate writes.
        EXPECT_TRUE((ch[0] & 0xc0) == 0xc0);
    };
    auto out = [](const char *b, size_t n, void *arg) { static_cast<Seen *>(arg)->out.append(b, n); };
    // Hides the outer Case within this test. In the last row e0 8c 81 would decode to U+0301 if
    // overlong forms were accepted, so it shows that only the valid encoding is joined.
    struct Case {
        std::string in, want;
    };
    // clang-format off
    const Case cases[] = {
        {"e\xcc\x81x",                        "e[2 U+0301]x"},
        {"a\xcc\x81\xcc\x82\x1b[Cb\xd9\x8d",     "a[2 U+0301][2 U+0302]\x1b[Cb[2 U+064D]"},
        {"\xf0\x9f\x8f\xbb\xe4\xb8\xad\xcd\xb0", "[4 U+1F3FB]\xe4\xb8\xad\xcd\xb0"},       // U+0370 does not combine
        {"\xe0\x8c\x81\xc1\x81\xf8\x88\x80\x80\x80", "\xe0\x8c\x81\xc1\x81\xf8\x88\x80\x80\x80"},  // overlong, past Unicode
    };
    // clang-format on
    for (const Case &c : cases)
        for (bool bytewise : {false, true}) {
            Seen s;
            tsr_filter f;
            filter_init(&f, out, &s);
            // Without this hook combining characters go through, as the first row of kept expects.
            f.mark = mark;
            f.joins = joins;
            f.joins_arg = &s;
            if (!bytewise) filter_write(&f, c.in.data(), c.in.size());
            else
                for (char ch : c.in) filter_write(&f, &ch, 1);
            // What followed the last mark is still in out, so it is added to the log to make the
            // whole sequence.
            EXPECT_EQ(s.log + s.out, c.want) << (bytewise ? "byte by byte" : "whole");
        }
}
