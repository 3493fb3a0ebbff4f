// Keys on their way to the session (hotkey, paste, mouse) and the session's
// screen on its way into video memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "conio.h"
#include "cp437.h"
#include "headless.h"
#include "pc.h"
#include "tsr_relay_in.h"
#include "tsr_view.h"
#include "tsr_vram.h"

namespace {

const hk_match alt_shift_d = {0x20, 0x0A};

TEST(Hotkey, FormsTerminalsSend)
{
    struct {
        const char *bytes;
        size_t len;  // 0: not the hotkey
    } cases[] = {
        {"\x1b"
         "D",
         2},
        {"\x1b"
         "Dx",
         2},  // more keys after it in the same read
        {"\x1b"
         "d",
         0},                     // Alt-D without Shift
        {"\x1b\x04", 0},         // Ctrl-Alt-D
        {"\x1b[100;4u", 8},      // kitty: d with Shift and Alt
        {"\x1b[68;4u", 7},       // the shifted character reported
        {"\x1b[100;68u", 9},     // Caps Lock does not matter
        {"\x1b[100;4:1u", 10},   // with the event type
        {"\x1b[100:68;4u", 11},  // with the shifted key
        {"\x1b[100;8u", 0},      // Ctrl held too
        {"\x1b[100;12u", 0},     // Super held too
        {"\x1b[100;3u", 0},      // Alt only
        {"\x1b[27;4;68~", 10},   // xterm modifyOtherKeys
        {"\x1b[27;4;100~", 11},
        {"\x1b[27;3;100~", 0},
        {"\x1b[D", 0},      // Left
        {"\x1bOD", 0},      // Left in application mode
        {"\x1b[1;4D", 0},   // Shift-Alt-Left
        {"\x1b[100;4", 0},  // cut by the read
        {"\x1b", 0},
    };
    for (auto &c : cases) {
        std::string b = c.bytes;
        EXPECT_EQ(hotkey_at(&alt_shift_d, (const uint8_t *)b.data(), b.size()), c.len) << testing::PrintToString(b);
    }
}

struct Relay {
    tsr_store s;
    key_relay r;
    Relay(int rows = ST_ROWS, int cols = ST_COLS)
    {
        store_init(&s, rows, cols);
        r.hk = alt_shift_d;
        r.enabled = true;
        r.in_paste = false;
        keydec_init(&r.keys);
    }
    ~Relay() { store_free(&s); }
    void output(const std::string &o) { store_write(&s, o.data(), o.size()); }
    // pass|after, "after" only when the hotkey came.
    std::string keys(const std::string &in)
    {
        std::string pass, after;
        bool hot = relay_keys(&r, (const uint8_t *)in.data(), in.size(), pass, after);
        return hot ? pass + "|HOT|" + after : pass;
    }
};

TEST(Relay, HotkeyTakenOutEverythingElsePassedOn)
{
    struct {
        const char *name;
        std::vector<std::string> reads, want;
        bool enabled;
    } cases[] = {
        {"alone",
         {"\x1b"
          "D"},
         {"|HOT|"},
         true},
        {"keys around it",
         {"ab\x1b"
          "Dcd"},
         {"ab|HOT|cd"},
         true},
        {"ESC then D apart", {"\x1b", "D"}, {"\x1b", "D"}, true},
        {"ESC ESC D",
         {"\x1b\x1b"
          "D"},
         {"\x1b\x1b"
          "D"},
         true},
        {"released copy",
         {"\x1b"
          "D"},
         {"\x1b"
          "D"},
         false},
        {"inside a paste, then typed",
         {"\x1b[200~x\x1b"
          "Dy",
          "z\x1b[201~",
          "\x1b"
          "D"},
         {"\x1b[200~x\x1b"
          "Dy",
          "z\x1b[201~", "|HOT|"},
         true},
        {"paste marks split between reads",
         {"\x1b[20",
          "0~x\x1b"
          "D",
          "\x1b[201",
          "~\x1b"
          "D"},
         {"\x1b[20",
          "0~x\x1b"
          "D",
          "\x1b[201", "~|HOT|"},
         true},
        {"a paste mark cut at its last byte",
         {"\x1b[200",
          "~\x1b"
          "D\x1b[201~"},
         {"\x1b[200",
          "~\x1b"
          "D\x1b[201~"},
         true},
        {"a paste mark cut after its ESC",
         {"\x1b",
          "[200~\x1b"
          "D"},
         {"\x1b",
          "[200~\x1b"
          "D"},
         true},
        {"Esc just before a paste",
         {"\x1b\x1b[200~\x1b"
          "D\x1b[201~"},
         {"\x1b\x1b[200~\x1b"
          "D\x1b[201~"},
         true},
        {"other sequences", {"\x1b[A\x1bOD\x1b[1;5C"}, {"\x1b[A\x1bOD\x1b[1;5C"}, true},
        {"mouse reports as the terminal sends them",
         {"\x1b[<0;10;3M\x1b[M !!\x1b[32;5;6M"},
         {"\x1b[<0;10;3M\x1b[M !!\x1b[32;5;6M"},
         true},
    };
    for (auto &c : cases) {
        Relay t;
        t.r.enabled = c.enabled;
        for (size_t i = 0; i < c.reads.size(); i++)
            EXPECT_EQ(t.keys(c.reads[i]), c.want[i]) << c.name << ", read " << i;
    }
}

// The answers to the kit's start-up queries taken out of the keys as they
// come: "|T" as a read is the time run out (no bytes, nothing held); the
// keys of a read are "earlier|keys" when held bytes were no answer.
TEST(Answers, TakenOutOfTheKeysAsTheyCome)
{
    struct {
        const char *name;
        std::vector<std::string> reads, keys;
        const char *answers;
    } cases[] = {
        {"both in one read, keys around them",
         {"a\x1b[?1036;2$yb\x1b[5;7Rc\x1b[6;1R"},
         {"abc\x1b[6;1R"},
         "M1036,2 C5,7"},
        {"cut by reads", {"x\x1b[5", ";7", "Ry"}, {"x", "", "y"}, "C5,7"},
        {"a lone ESC that was its start", {"\x1b", "[5;7R"}, {"", ""}, "C5,7"},
        {"a key cut by a read", {"\x1b[1", ";5A"}, {"", "\x1b[1|;5A"}, ""},
        {"Esc, then D: two reads still", {"\x1b", "D"}, {"", "\x1b|D"}, ""},
        {"held in several reads", {"\x1b", "[", "5;", "7x"}, {"", "", "", "\x1b[5;|7x"}, ""},
        {"held no longer than the time", {"a\x1b[5;", "|T"}, {"a", "\x1b[5;|"}, ""},
        {"what surely is no answer goes at once", {"\x1bO", "A\x1b[?1000;1$y"}, {"\x1bO", "A\x1b[?1000;1$y"}, ""},
        {"Esc just before an answer", {"\x1b\x1b[5;7R"}, {"\x1b"}, "C5,7"},
        {"the cursor's place is the last", {"\x1b[5;7R\x1b[?1036;2$y"}, {"\x1b[?1036;2$y"}, "C5,7"},
    };
    for (auto &c : cases) {
        answer_split a;
        keydec_init(&a.keys);
        a.keys.cursor_due = true;
        std::string seen;
        a.take = [](const key_event *e, void *arg) {
            std::string &seen = *static_cast<std::string *>(arg);
            if (e->kind != KE_CURSOR && !(e->kind == KE_MODE && e->a == 1036)) return (int)ANSWER_KEYS;
            if (!seen.empty()) seen += ' ';
            seen += (e->kind == KE_CURSOR ? "C" : "M") + std::to_string(e->a) + "," + std::to_string(e->b);
            return e->kind == KE_CURSOR ? (int)ANSWER_LAST : (int)ANSWER_TAKEN;
        };
        a.arg = &seen;
        bool last = false;
        for (size_t i = 0; i < c.reads.size(); i++) {
            const std::string &r = c.reads[i];
            std::string earlier, keys;
            bool late = r == "|T";
            // After the last answer the kit takes the keys as they are.
            if (last) keys = r;
            else answers_split(&a, (const uint8_t *)r.data(), late ? 0 : r.size(), !late, &earlier, &keys);
            last = seen.find('C') != std::string::npos;
            EXPECT_EQ(earlier.empty() ? keys : earlier + "|" + keys, c.keys[i]) << c.name << ", read " << i;
        }
        EXPECT_EQ(seen, c.answers) << c.name;
    }
}

// The PC's screen is the whole screen, never less than 80 x 25 (blank
// beyond the terminal's), at most 255 x 255: then the rows ending at the
// cursor's row, the first 255 while the cursor is higher.
TEST(Popup, WholeScreenUpToTheLargest)
{
    struct {
        int rows, cols, cursor_row;
        int first;       // the store's row of the PC's first
        int pc_w, pc_h;  // the PC's screen
    } cases[] = {
        {50, 200, 49, 0, 200, 50},        {30, 100, 5, 0, 100, 30},      {25, 80, 24, 0, 80, 25},
        {24, 80, 23, 0, 80, 25},          {300, 300, 299, 45, 255, 255}, {300, 300, 100, 0, 255, 255},
        {1024, 512, 1000, 746, 255, 255},
    };
    headless_reset();  // the console the pop-up's PC is read through
    for (auto &c : cases) {
        Relay t(c.rows, c.cols);
        std::string o;
        for (int r = 0; r < c.rows; r++)
            o += "\x1b[" + std::to_string(r + 1) + ";1H" + std::string(1, (char)('A' + r % 26)) + "\x1b[" +
                std::to_string(r + 1) + ";" + std::to_string(c.cols) + "H#";
        o += "\x1b[" + std::to_string(c.cursor_row + 1) + ";7H";
        t.output(o);
        EXPECT_EQ(vram_from_store(&t.s), c.first) << c.rows << " rows";
        EXPECT_EQ(pc_cols, c.pc_w);
        EXPECT_EQ(pc_rows, c.pc_h);
        struct text_info ti;
        gettextinfo(&ti);
        EXPECT_EQ(ti.screenwidth, c.pc_w);
        EXPECT_EQ(ti.screenheight, c.pc_h);
        for (int r = 0; r < pc_rows; r++) {
            bool in = c.first + r < c.rows;
            uint8_t want = in ? (uint8_t)('A' + (c.first + r) % 26) : ' ';
            EXPECT_EQ(pc_vram[r * pc_cols] & 0xFF, want) << c.rows << " rows, PC row " << r;
            // The terminal's last column where the PC reaches it.
            if (in && c.cols <= PC_MAX_COLS) {
                EXPECT_EQ(pc_vram[r * pc_cols + c.cols - 1] & 0xFF, '#') << c.rows << " rows, PC row " << r;
            }
        }
        EXPECT_EQ(pc_bios.cur_row, c.cursor_row - c.first);
        EXPECT_EQ(pc_bios.cur_col, 6);
    }
    headless_reset();
}

// What the session shows, in video memory.
TEST(Popup, SessionScreenAsVideoMemory)
{
    struct {
        const char *output;
        uint16_t cell;  // of the first cell
    } cases[] = {
        {"A", 0x0741},
        {"\x1b[1;31mA", 0x0C41},  // bold red is bright red
        {"\x1b[41mA", 0x4741},
        {"\x1b[7mA", 0x7041},
        {"\x1b[5;34mA", 0x8141},
        {"\x1b[38;5;196mA", 0x0441},         // 256 colours to the nearest of 16
        {"\x1b[38;2;250;250;80mA", 0x0E41},  // direct colour too
        {"\x1b[101mA", 0x4741},              // no bright backgrounds: the nearest dim one
        {"\xc3\xa9", 0x0782},                // e acute
        {"\xe2\x94\x80", 0x07C4},            // box drawing
        {"e\xcc\x81", 0x0765},               // combining mark dropped
        {"\xef\xbc\x91", 0x0731},            // full-width digit one
        {"\xe4\xb8\xad", 0x073F},            // no CP437 form
        {"\x1b[44m\x1b[K", 0x1720},          // erased with a background
    };
    for (auto &c : cases) {
        Relay t;
        t.output(c.output);
        vram_from_store(&t.s);
        EXPECT_EQ(pc_vram[0], c.cell) << testing::PrintToString(std::string(c.output));
    }
    Relay t;
    t.output("\xe4\xb8\xad\x1b[3;5H\x1b[?25l");
    vram_from_store(&t.s);
    EXPECT_EQ(pc_vram[1], 0x0720);  // the other half of the wide character
    EXPECT_EQ(pc_bios.cur_row, 2);
    EXPECT_EQ(pc_bios.cur_col, 4);
    EXPECT_FALSE(pc_cursor_visible());
}

// Video memory loaded again after more output is what a fresh load of all
// of it gives.
TEST(Popup, VideoMemoryFollowsTheOutputBetweenPopUps)
{
    const char *pieces[] = {
        "one\r\n",     "\x1b[2;3Htwo",     "\x1b[1;31mred\x1b[0m",  "\x1b[?1049halt", "\x1b[2S",
        "\x1b[?1049l", "\x1b[5;1H\x1b[2L", "\xe4\xb8\xad\x1b[1;1H", "\x1b[3;2r\n\n",  "\x1b[H\x1b[2J",
    };
    Relay a;
    std::string all;
    for (const char *p : pieces) {
        vram_from_store(&a.s);
        a.output(p);
        all += p;
        vram_from_store(&a.s);
        uint16_t again[PC_CELLS];
        std::memcpy(again, pc_vram, sizeof again);
        Relay fresh;
        fresh.output(all);
        vram_from_store(&fresh.s);
        EXPECT_EQ(std::memcmp(again, pc_vram, sizeof again), 0) << "after " << testing::PrintToString(std::string(p));
    }
}

// A dialog's cells drawn on the terminal come back as the same cells.
TEST(Popup, EveryAttributeSurvivesTheTerminal)
{
    for (int attr = 0; attr < 256; attr++) {
        for (uint8_t ch : {(uint8_t)'x', (uint8_t)0xC9, (uint8_t)0x82}) {
            uint16_t v = (uint16_t)(attr << 8 | ch);
            tsr_cell c;
            vram_to_cell(v, &c);
            std::string out = view_sgr(c);
            utf8_put(out, c.ch[0]);
            Relay t;
            t.output(out);
            vram_from_store(&t.s);
            ASSERT_EQ(pc_vram[0], v) << std::hex << v;
        }
    }
}

}  // namespace

// The kit calls these in the program; these tests never pop up.
void popup_main(void) {}
void tsr_hook(uint16_t) {}
