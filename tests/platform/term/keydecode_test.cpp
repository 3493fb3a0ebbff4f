// Terminal bytes to BIOS keystrokes: one table of reads and the keys they give.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "keydecode.h"
#include "pc.h"

namespace {

// Feeds terminal bytes to the key decoder and checks the events its callback gets. Most tests keep
// a table of reads, one string for each call of keydec_feed, because where a read ends can change
// the meaning. A callback turns the events into key values or into text, which is compared with
// the expected result. A fresh decoder serves each case, and the flags for a due answer are set on
// it before the first read.
struct key {
    // BIOS form: scan code in the high byte, character in the low one. 'a' is 0x1E61; keys without
    // a character, such as Up (0x4800), have 0 there.
    uint16_t code;
    uint8_t shift;
    // The shift state has to count too: Up and Shift-Up both have the code 0x4800 and differ in
    // nothing else.
    bool operator==(const key &o) const { return code == o.code && shift == o.shift; }
};

// gtest finds this through the type's namespace and prints a failed comparison as "1E61/00"
// instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const key &k)
{
    char s[32];
    snprintf(s, sizeof s, "%04X/%02X", k.code, k.shift);
    return os << s;
}

// Callback for keydec_feed and keydec_timeout; arg is the vector to append to. Events that are not
// keys are passed over, so a table built on this cannot notice them.
int collect(const key_event *e, void *arg)
{
    if (e->kind == KE_KEY) static_cast<std::vector<key> *>(arg)->push_back({e->key, e->shift});
    // 0 lets the decoder go on with the read; a callback that returns 1 stops it, as in
    // StopsAfterAnEvent.
    return 0;
}

// The reads, one string each; "|T" as a read stands for the time-out.
std::vector<key> decode(const std::vector<std::string> &reads, const keydec_key *table = nullptr, int n = 0)
{
    key_decoder d;
    keydec_init(&d);
    keydec_set_table(&d, table, n);
    std::vector<key> keys;
    // The strings are not joined: ESC and D in one read are Alt-Shift-D, in two reads Esc and then
    // Shift-D. Yet ESC followed by "[A" in the next read is still Up.
    for (const std::string &r : reads) {
        if (r == "|T") keydec_timeout(&d, collect, &keys);
        else keydec_feed(&d, (const uint8_t *)r.data(), r.size(), collect, &keys);
    }
    // Bytes still held here give no key, which is why a lone ESC without "|T" expects an empty
    // list.
    return keys;
}

// Short names for the shift bits as the tables use them; combined by or, as in A | S for
// Alt-Shift.
const uint8_t S = KF_LSHIFT, A = KF_ALT, C = KF_CTRL;

struct decode_case {
    const char *what;
    std::vector<std::string> reads;
    std::vector<key> keys;
};

// In xterm's sequences the modifier number is 1 plus a sum of Shift 1, Alt 2 and Ctrl 4. "ESC
// [1;5A" has 5 - 1 = 4, so Ctrl-Up, 0x8D00. "ESC [100;4u" is character 100, 'd', with 4 - 1 = 3,
// Shift and Alt, so 0x2000 with A | S. A character from UTF-8 has scan code 0 and its code page
// 437 byte: U+00E9 gives 0x0082.
const decode_case cases[] = {
    // clang-format off
    // ordinary keys
    {"letters", {"aZ"}, {{0x1E61, 0}, {0x2C5A, S}}},
    {"digits and symbols", {"1!-_ "}, {{0x0231, 0}, {0x0221, S}, {0x0C2D, 0}, {0x0C5F, S}, {0x3920, 0}}},
    {"Enter", {"\r"}, {{0x1C0D, 0}}},
    {"Ctrl-Enter (line feed)", {"\n"}, {{0x1C0A, C}}},
    {"Tab", {"\t"}, {{0x0F09, 0}}},
    {"Backspace as DEL and as BS", {"\x7f\b"}, {{0x0E08, 0}, {0x0E08, 0}}},
    {"Ctrl-letters", {"\x01\x04\x1a"}, {{0x1E01, C}, {0x2004, C}, {0x2C1A, C}}},
    {"Ctrl-@ and Ctrl-]", {std::string("\0\x1d", 2)}, {{0x0300, C}, {0x1B1D, C}}},
    // Esc and Alt
    {"lone ESC waits for the time-out", {"\x1b"}, {}},
    {"lone ESC after the time-out", {"\x1b", "|T"}, {{0x011B, 0}}},
    {"ESC D in one read is Alt-Shift-D", {"\x1b" "D"}, {{0x2000, A | S}}},
    {"ESC d in one read is Alt-D", {"\x1b" "d"}, {{0x2000, A}}},
    {"ESC then D in separate reads", {"\x1b", "D"}, {{0x011B, 0}, {0x2044, S}}},
    {"Alt-digit and Alt-Enter", {"\x1b" "1", "\x1b\r"}, {{0x7800, A}, {0x1C00, A}}},
    {"Alt-Ctrl-D", {"\x1b\x04"}, {{0x2000, A | C}}},
    {"Esc twice in one read", {"\x1b\x1b", "|T"}, {{0x011B, 0}, {0x011B, 0}}},
    {"Esc Esc then a letter", {"\x1b\x1bx"}, {{0x011B, 0}, {0x2D00, A}}},
    {"Alt-[ is resolved by the time-out", {"\x1b[", "|T"}, {{0x1A00, A}}},
    {"Alt-Shift-O is resolved by the time-out", {"\x1bO", "|T"}, {{0x1800, A | S}}},
    // cursor and function keys
    {"xterm arrows", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, {{0x4800, 0}, {0x5000, 0}, {0x4D00, 0}, {0x4B00, 0}}},
    {"application arrows", {"\x1bOA\x1bOD"}, {{0x4800, 0}, {0x4B00, 0}}},
    {"Home End, both forms", {"\x1b[H\x1b[F\x1bOH\x1b[1~\x1b[4~\x1b[7~\x1b[8~"},
     {{0x4700, 0}, {0x4F00, 0}, {0x4700, 0}, {0x4700, 0}, {0x4F00, 0}, {0x4700, 0}, {0x4F00, 0}}},
    {"Ins Del PgUp PgDn", {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}, {{0x5200, 0}, {0x5300, 0}, {0x4900, 0}, {0x5100, 0}}},
    {"F1-F4 SS3", {"\x1bOP\x1bOQ\x1bOR\x1bOS"}, {{0x3B00, 0}, {0x3C00, 0}, {0x3D00, 0}, {0x3E00, 0}}},
    {"F1-F5 VT220", {"\x1b[11~\x1b[15~"}, {{0x3B00, 0}, {0x3F00, 0}}},
    {"F1 F5 Linux console", {"\x1b[[A\x1b[[E"}, {{0x3B00, 0}, {0x3F00, 0}}},
    {"F6 F10 F11 F12", {"\x1b[17~\x1b[21~\x1b[23~\x1b[24~"}, {{0x4000, 0}, {0x4400, 0}, {0x8500, 0}, {0x8600, 0}}},
    {"Shift-Tab", {"\x1b[Z"}, {{0x0F00, S}}},
    // modifiers
    {"Ctrl-arrows", {"\x1b[1;5A\x1b[1;5D\x1b[1;5C"}, {{0x8D00, C}, {0x7300, C}, {0x7400, C}}},
    {"Alt-Up, Shift-Up", {"\x1b[1;3A\x1b[1;2A"}, {{0x9800, A}, {0x4800, S}}},
    {"Ctrl-Home Ctrl-End Ctrl-PgUp", {"\x1b[1;5H\x1b[1;5F\x1b[5;5~"}, {{0x7700, C}, {0x7500, C}, {0x8400, C}}},
    {"modified F keys", {"\x1b[1;2P\x1b[15;5~\x1b[1;3S\x1b[24;2~"},
     {{0x5400, S}, {0x6200, C}, {0x6B00, A}, {0x8800, S}}},
    {"F11 and F12 with Shift, Ctrl, Alt", {"\x1b[23;2~\x1b[23;5~\x1b[23;3~\x1b[24;5~\x1b[24;3~"},
     {{0x8700, S}, {0x8900, C}, {0x8B00, A}, {0x8A00, C}, {0x8C00, A}}},
    {"old xterm SS3 modifier", {"\x1bO2P"}, {{0x5400, S}}},
    {"rxvt Shift and Ctrl arrows", {"\x1b[a\x1bOd"}, {{0x4800, S}, {0x7300, C}}},
    {"rxvt Shift-F5 and Ctrl-Del", {"\x1b[15$\x1b[3^"}, {{0x5800, S}, {0x9300, C}}},
    {"Linux console Shift-F1", {"\x1b[25~"}, {{0x5400, S}}},
    {"ESC-prefixed Up is Alt-Up", {"\x1b\x1b[A"}, {{0x9800, A}}},
    {"kitty Alt-Shift-D", {"\x1b[100;4u"}, {{0x2000, A | S}}},
    {"modifyOtherKeys Alt-Shift-D", {"\x1b[27;4;100~"}, {{0x2000, A | S}}},
    {"kitty Shift-d, Ctrl-d, Ctrl-Enter", {"\x1b[100;2u\x1b[100;5u\x1b[13;5u"}, {{0x2044, S}, {0x2004, C}, {0x1C0A, C}}},
    {"keypad in application mode", {"\x1bOM\x1bOp\x1bOk"}, {{0x1C0D, 0}, {0x5230, 0}, {0x4E2B, 0}}},
    // UTF-8
    {"UTF-8 with a PC form", {"\xc3\xa9\xe2\x95\x94"}, {{0x0082, 0}, {0x00C9, 0}}},
    {"UTF-8 without one is dropped", {"\xe2\x82\xacx"}, {{0x2D78, 0}}},
    {"UTF-8 split over reads", {"\xc3", "\xbc"}, {{0x0081, 0}}},
    {"Alt with UTF-8", {"\x1b\xc3\xa9"}, {{0x0082, A}}},
    {"stray and broken UTF-8 keep the keys after them", {"\x80" "a\xc3" "b\xff" "c"},
     {{0x1E61, 0}, {0x3062, 0}, {0x2E63, 0}}},
    {"partial UTF-8 dropped at the time-out", {"\xe2\x95", "|T", "a"}, {{0x1E61, 0}}},
    // split reads and bad sequences
    {"CSI split over reads", {"\x1b[", "1;5", "A"}, {{0x8D00, C}}},
    {"ESC alone then the rest of the sequence", {"\x1b", "[A"}, {{0x4800, 0}}},
    {"Esc then a sequence in the next read", {"\x1b", "\x1b[B"}, {{0x011B, 0}, {0x5000, 0}}},
    {"unknown CSI is skipped", {"\x1b[99~x\x1b[5Xy"}, {{0x2D78, 0}, {0x1579, 0}}},
    {"mouse report is skipped", {"\x1b[<0;10;5Mz"}, {{0x2C7A, 0}}},
    {"control byte breaks a sequence and counts", {"\x1b[1\r"}, {{0x1C0D, 0}}},
    {"sequence broken by the time-out", {"\x1b[1;", "|T", "q"}, {{0x1071, 0}}},
    {"endless parameters do not hang", {"\x1b[" + std::string(100, '1') + "Aq"}, {{0x1071, 0}}},
    // clang-format on
};

TEST(KeyDecode, Table)
{
    for (const decode_case &c : cases) EXPECT_EQ(decode(c.reads), c.keys) << c.what;
}

TEST(KeyDecode, PendingCountsHeldBytes)
{
    key_decoder d;
    keydec_init(&d);
    std::vector<key> keys;
    // 'a' is delivered at once; the other four bytes begin a sequence without its final letter and
    // have to be held.
    keydec_feed(&d, (const uint8_t *)"a\x1b[1;", 5, collect, &keys);
    EXPECT_EQ(keydec_pending(&d), 4);
    // Completes "ESC [1;2B", Shift-Down. The held bytes must be released with the key, or the
    // count would stay above 0.
    keydec_feed(&d, (const uint8_t *)"2B", 2, collect, &keys);
    EXPECT_EQ(keydec_pending(&d), 0);
    EXPECT_EQ(keys, (std::vector<key>{{0x1E61, 0}, {0x5000, S}}));
}

TEST(KeyDecode, ExtraTableComesFirst)
{
    // A terminal whose key strings are not the common ones.
    const keydec_key table[] = {
        {"\x1b[A", 0x5000, 0},   // this terminal's Up is our Down
        {"\x1b[[Z", 0x3B00, 0},  // a sequence of its own
        {"\x1bXY", 0x4400, 0},   // one that would otherwise be Alt-Shift-X
    };
    // Without the table the first sequence would be Up, 0x4800. All three are in one read, so each
    // entry must also end exactly where the next begins.
    EXPECT_EQ(decode({"\x1b[A\x1b[[Z\x1bXY"}, table, 3), (std::vector<key>{{0x5000, 0}, {0x3B00, 0}, {0x4400, 0}}));
    // "ESC X" is now the beginning of the entry "ESC XY", so it cannot be taken as Alt-Shift-X
    // until the time-out rules out a Y.
    EXPECT_EQ(decode({"\x1bX", "|T"}, table, 3), (std::vector<key>{{0x2D00, A | S}}));
    // Alt in front of one of its sequences
    EXPECT_EQ(decode({"\x1b\x1b[[Z"}, table, 3), (std::vector<key>{{0x6800, A}}));
}

// Every event as text: "K<key>/<shift>", "PS", "PE", "C<row>,<col>",
// "M<mode>,<state>", "S<valid>,<shape>", each with "@<at>+<len>".
int describe(const key_event *e, void *arg)
{
    char s[64];
    switch (e->kind) {
    case KE_KEY: snprintf(s, sizeof s, "K%04X/%02X", e->key, e->shift); break;
    case KE_PASTE_START: snprintf(s, sizeof s, "PS"); break;
    case KE_PASTE_END: snprintf(s, sizeof s, "PE"); break;
    case KE_CURSOR: snprintf(s, sizeof s, "C%d,%d", e->a, e->b); break;
    case KE_MODE: snprintf(s, sizeof s, "M%d,%d", e->a, e->b); break;
    case KE_SETTING: snprintf(s, sizeof s, "S%d,%d", e->a, e->b); break;
    default: snprintf(s, sizeof s, "?%d", e->kind); break;
    }
    // arg is a string that gathers the events of all reads of a case, in order.
    std::string &out = *static_cast<std::string *>(arg);
    // The blank goes between events only, so a case without events compares equal to "".
    if (!out.empty()) out += ' ';
    // The place is counted from the decoder's first byte, not from the start of the read: an
    // answer cut into three reads is still one event at 0, with its full length.
    out += s + std::string("@") + std::to_string(e->at) + "+" + std::to_string(e->len);
    return 0;
}

// The paste marks and the answers to our queries come as events of their
// own, with the bytes of each; an R-report is the cursor's place only
// while one is due.
TEST(KeyDecode, PasteMarksAndAnswers)
{
    // The same bytes could report the cursor at row 1, column 2. The cases with this table show
    // that a due report goes before the terminal's own key.
    const keydec_key shift_f3[] = {{"\x1b[1;2R", 0x5600, KF_LSHIFT}};  // xterm's terminfo has it so
    // A final R is also F3, so a report that does not fit is read as that key. "ESC [5;7;1R" has
    // modifier 7, and 7 - 1 = 6 is Alt and Ctrl: K6A00/0C. The form with '?' is neither and gives
    // no event, but its 7 bytes still count in the places after it.
    struct {
        const char *what;
        std::vector<std::string> reads;
        bool cursor_due, table;
        const char *events;
    } cases[] = {
        {"a paste", {"\x1b[200~ab\x1b[201~"}, false, false, "PS@0+6 K1E61/00@6+1 K3062/00@7+1 PE@8+6"},
        {"a mark cut by reads", {"\x1b[20", "0~x"}, false, false, "PS@0+6 K2D78/00@6+1"},
        {"no marks", {"\x1b[200;5~\x1b[2000~\x1b[202~"}, false, false, ""},
        {"Esc before a mark", {"\x1b\x1b[201~"}, false, false, "K011B/00@0+1 PE@1+6"},
        {"the cursor's place", {"\x1b[5;7R"}, true, false, "C5,7@0+6"},
        {"cut by reads", {"\x1b[12", ";", "80R"}, true, false, "C12,80@0+8"},
        {"Shift-F3 when none is due", {"\x1b[1;2R"}, false, false, "K5600/02@0+6"},
        {"the place when one is due", {"\x1b[1;2R"}, true, false, "C1,2@0+6"},
        {"before the terminal's keys", {"\x1b[1;2R"}, true, true, "C1,2@0+6"},
        {"the terminal's key otherwise", {"\x1b[1;2R"}, false, true, "K5600/02@0+6"},
        {"no place: private, three numbers", {"\x1b[?5;7R\x1b[5;7;1Rx"}, true, false, "K6A00/0C@7+8 K2D78/00@15+1"},
        {"no place: a number missing", {"\x1b[;7R\x1b[5;Rx"}, true, false, "K6A00/0C@0+5 K3D00/00@5+5 K2D78/00@10+1"},
        {"Esc before the place", {"\x1b\x1b[5;7R"}, true, false, "K011B/00@0+1 C5,7@1+6"},
        {"a mode's state", {"\x1b[?1036;2$yx"}, false, false, "M1036,2@0+11 K2D78/00@11+1"},
        {"cut by reads", {"\x1b[?1036;", "1$", "y"}, true, false, "M1036,1@0+11"},
        {"rxvt's Shift-F5, then y", {"\x1b[15$y"}, false, false, "K5800/02@0+5 K1579/00@5+1"},
    };
    for (auto &c : cases) {
        key_decoder d;
        keydec_init(&d);
        d.cursor_due = c.cursor_due;
        if (c.table) keydec_set_table(&d, shift_f3, 1);
        std::string got;
        // describe never stops the decoder, so each call must report the whole read as taken,
        // bytes it only holds included.
        for (const std::string &r : c.reads)
            EXPECT_EQ(keydec_feed(&d, (const uint8_t *)r.data(), r.size(), describe, &got), r.size()) << c.what;
        EXPECT_EQ(got, c.events) << c.what;
    }
}

// DECRQSS's answer is an event only while one is due: otherwise ESC P is
// Alt-Shift-P. The cursor's shape is read from DECSCUSR's own text.
TEST(KeyDecode, SettingAnswers)
{
    // The first number of S is 1 when the terminal knows the setting. The second is the shape, or
    // -1 when the text gives none that DECSCUSR has: "4 q" gives 4, while "7 q" and "0m" give -1.
    // The length covers ESC P through the closing ESC \, 10 bytes for the first case.
    struct {
        const char *what;
        std::vector<std::string> reads;
        bool due;
        const char *events;
    } cases[] = {
        {"the cursor's shape", {"\x1bP1$r4 q\x1b\\x"}, true, "S1,4@0+10 K2D78/00@10+1"},
        {"cut across reads", {"\x1bP", "1$r", "6 ", "q\x1b", "\\"}, true, "S1,6@0+10"},
        {"0: the terminal has no such setting", {"\x1bP0$r\x1b\\"}, true, "S0,-1@0+7"},
        {"0 with text is none either", {"\x1bP0$r2 q\x1b\\"}, true, "S0,-1@0+10"},
        {"another setting", {"\x1bP1$r0m\x1b\\"}, true, "S1,-1@0+9"},
        {"a shape beyond DECSCUSR's", {"\x1bP1$r7 q\x1b\\"}, true, "S1,-1@0+10"},
        {"Esc before it", {"\x1b\x1bP1$r2 q\x1b\\"}, true, "K011B/00@0+1 S1,2@1+10"},
        {"Alt-Shift-P when none is due", {"\x1bP1$r"}, false, "K1900/0A@0+2 K0231/00@2+1 K0524/02@3+1 K1372/00@4+1"},
        {"Alt-Shift-P, then x", {"\x1bPx"}, true, "K1900/0A@0+2 K2D78/00@2+1"},
        {"broken off by a control byte", {"\x1bP1$r2\rx"}, true, "K1C0D/00@6+1 K2D78/00@7+1"},
    };
    for (auto &c : cases) {
        key_decoder d;
        keydec_init(&d);
        // While this is set, ESC P is held as a possible answer. A byte that cannot go on with one
        // decides it: with x next, the two bytes become Alt-Shift-P and x is read as a key by
        // itself.
        d.setting_due = c.due;
        std::string got;
        for (const std::string &r : c.reads)
            EXPECT_EQ(keydec_feed(&d, (const uint8_t *)r.data(), r.size(), describe, &got), r.size()) << c.what;
        EXPECT_EQ(got, c.events) << c.what;
        // Nothing may stay behind, neither after a finished answer nor after one broken off;
        // left-over bytes would join the next read.
        EXPECT_EQ(keydec_pending(&d), 0) << c.what;
    }
}

// Stopped after an event, the decoder has read up to its end and holds
// nothing: the rest of the read is the caller's.
TEST(KeyDecode, StopsAfterAnEvent)
{
    // The kind of event to stop at, and the text of the events up to and including it.
    struct stop_at {
        int kind;
        std::string events;
    };
    // The decoder takes a plain function pointer, so the lambda captures nothing and gets its
    // state through arg.
    auto stop = [](const key_event *e, void *arg) {
        stop_at *s = static_cast<stop_at *>(arg);
        describe(e, &s->events);
        return e->kind == s->kind ? 1 : 0;
    };
    // In the second case the mark's first 3 bytes came in the earlier read, so the last read gives
    // 3 of its own ("00~") and leaves "cd". The event still starts at 0 and is 6 long.
    struct {
        const char *what;
        std::vector<std::string> reads;
        size_t last;  // what the last read gave of its bytes
        const char *events, *next;
    } cases[] = {
        {"in one read", {"ab\x1b[200~cd"}, 8, "K1E61/00@0+1 K3062/00@1+1 PS@2+6", "K1071/00@8+1"},
        {"begun in an earlier read", {"\x1b[2", "00~cd"}, 3, "PS@0+6", "K1071/00@6+1"},
        {"a paste at once after a lone Esc", {"\x1b", "\x1b[200~x"}, 6, "K011B/00@0+1 PS@1+6", "K1071/00@7+1"},
    };
    for (auto &c : cases) {
        key_decoder d;
        keydec_init(&d);
        stop_at s = {KE_PASTE_START, ""};
        size_t used = 0;
        // Overwritten by each read, so only the count of the last one is left to compare.
        for (const std::string &r : c.reads) used = keydec_feed(&d, (const uint8_t *)r.data(), r.size(), stop, &s);
        EXPECT_EQ(used, c.last) << c.what;
        EXPECT_EQ(s.events, c.events) << c.what;
        EXPECT_EQ(keydec_pending(&d), 0) << c.what;
        std::string after;
        // The untaken rest is not fed again; q goes in instead. Its place must follow directly on
        // the stopping event, 8 after "ab" and the mark, which shows that bytes left to the caller
        // are not counted.
        keydec_feed(&d, (const uint8_t *)"q", 1, describe, &after);
        EXPECT_EQ(after, c.next) << c.what;
    }
}

// What is held back may be an answer the read cut, or surely none.
TEST(KeyDecode, HeldBytesThatMayBeAnAnswer)
{
    // A CSI may still become a report, and so may a bare ESC. ESC O can only lead to a key, and a
    // cut UTF-8 character only to a character. With two ESCs the second one's sequence decides.
    struct {
        const char *bytes;
        bool may;
    } cases[] = {
        // clang-format off
        {"\x1b", true},         {"\x1b[", true},      {"\x1b[12;", true}, {"\x1b[?1036;2$", true},
        {"\x1b\x1b", true},     {"\x1b\x1b[5", true}, {"\x1bO", false},   {"\xe2\x82", false},
        {"\x1b\xe2", false},    {"\x1b\x1bO", false}, {"\x1bP", true},    {"\x1bP1$r4 ", true},
        {"\x1bP0$r\x1b", true},
        // clang-format on
    };
    for (auto &c : cases) {
        key_decoder d;
        keydec_init(&d);
        // Needed for the ESC P cases: with no setting due, these bytes are Alt-Shift-P and not the
        // start of an answer.
        d.setting_due = true;
        std::string got;
        keydec_feed(&d, (const uint8_t *)c.bytes, std::strlen(c.bytes), describe, &got);
        // Checks first that every byte is held, so that the question below is about the whole
        // string.
        EXPECT_EQ(keydec_pending(&d), (int)std::strlen(c.bytes)) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(keydec_may_answer(&d), c.may) << testing::PrintToString(std::string(c.bytes));
    }
}

}  // namespace
