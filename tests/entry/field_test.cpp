// Editing one field: the keys, the field types and what leaving a field
// does to its value, on the headless screen.
#include <gtest/gtest.h>

#include "entry_fixture.h"
#include "entry_in.h"

namespace {

using Field = EntryTest;

// Longer than the strings the rows pair with it, so the terminator falls inside the field and the
// cursor can stand on it or beyond it.
const char msk20[] = "____________________";

// What a field shows for a buffer: its bytes through the mask, a zero
// byte as a blank.
std::string shown(const char *msk, const char *bf)
{
    // Only an underscore takes a byte from the buffer; a literal comes from the mask, so "(___)"
    // with "axc" gives "(axc)". The loop ends with the mask and not with the string, so the buffer
    // needs a readable byte for every underscore, even past its terminator.
    std::string s;
    for (; *msk; msk++) {
        char c = *msk == '_' ? *bf++ : *msk;
        s += c ? c : ' ';
    }
    return s;
}

struct Case {
    const char *what;
    const char *msk;
    char type;
    const char *before;
    // insert_mode before the first key. In a four-position field holding "ATDT", X typed at the
    // start gives "XATD" with 1, where the last T drops off, and "XTDT" with 0.
    int16_t insert;
    const char *keys;
    const char *after;
    // What read_field returns: the key that ended the field, KEY_RIGHT when typing filled the last
    // position, or -1 when a date was refused.
    int16_t ended;
    unsigned beeps;
};

// Filling and justifying happen when the field is left, except with Esc, which keeps the bytes as
// typed. A C field holds no point: its last two positions are the hundredths, so in five positions
// "12.5" is stored as " 1250" and a plain "5" as "  500". A D field is checked when the sixth
// digit is typed or a key such as Tab leaves it; a refusal beeps once and leaves the typed digits
// in the buffer.
const Case cases[] = {
    // clang-format off
    // Editing keys.
    {"Del at the first position", "____", 'A', "COM1", 0, "{Del}{Esc}", "OM1 ", KEY_ESC, 0},
    {"insert at the start keeps the length", "____", 'a', "ATDT", 1, "X{Esc}", "XATD", KEY_ESC, 0},
    {"insert into a short string", msk20, 'a', "ATDT", 1, "X{Esc}", "XATD", KEY_ESC, 0},
    {"overwrite", "____", 'a', "ATDT", 0, "X{Esc}", "XTDT", KEY_ESC, 0},
    {"typing the last position moves on", "__", 'a', "  ", 0, "ab", "ab", KEY_RIGHT, 0},
    {"Right past the last position", "__", 'a', "ab", 0, "{Right}{Right}", "ab", KEY_RIGHT, 0},
    {"Backspace at the first position", "____", 'a', "ABCD", 0, "{BS}{Esc}", "ABCD", KEY_ESC, 0},
    {"Backspace deletes before the cursor", "____", 'a', "ABCD", 0, "{Right}{Right}{BS}{Esc}", "ACD ", KEY_ESC, 0},
    {"Left at the first position ends", "____", 'a', "ABCD", 0, "{Left}", "ABCD", KEY_LEFT, 0},
    {"Left moves back", "____", 'a', "ABCD", 0, "{Right}{Right}{Left}x{Esc}", "AxCD", KEY_ESC, 0},
    {"literals are skipped", "(___)", 'a', "abc", 0, "{Right}x{Esc}", "axc", KEY_ESC, 0},
    {"Ins twice is overwrite again", "____", 'a', "ATDT", 0, "{Ins}{Ins}X{Esc}", "XTDT", KEY_ESC, 0},
    // Short strings (the settings form's).
    {"typed at the terminator lengthens by one", msk20, 'a', "AT", 0, "{Right}{Right}Z{Esc}", "ATZ", KEY_ESC, 0},
    {"typed past the end fills the gap", msk20, 'a', "AT", 0, "{Right}{Right}{Right}{Right}Z{Esc}", "AT  Z",
     KEY_ESC, 0},
    {"Del past the end does nothing", msk20, 'a', "AT", 0, "{Right}{Right}{Right}{Del}{Esc}", "AT", KEY_ESC, 0},
    {"Del in a short string keeps its length", msk20, 'a', "ATZ", 0, "{Del}{Esc}", "TZ ", KEY_ESC, 0},
    {"insert at the end of a short string", msk20, 'a', "AT", 1, "{Right}{Right}X{Esc}", "ATX", KEY_ESC, 0},
    {"Backspace at the end of a short string", msk20, 'a', "AT", 0, "{Right}{Right}{Right}{BS}{Esc}", "AT", KEY_ESC,
     0},
    // Types.
    {"A upper-cases", "____", 'A', "    ", 0, "ab1{Esc}", "AB1 ", KEY_ESC, 0},
    {"a keeps", "____", 'a', "    ", 0, "aB.{Esc}", "aB. ", KEY_ESC, 0},
    {"Z fills with zeros", "____", 'Z', "300 ", 0, "{Tab}", "0300", KEY_TAB, 0},
    {"Z typed", "____", 'Z', "    ", 0, "300{Enter}", "0300", KEY_ENTER, 0},
    {"Z all blank stays blank", "____", 'Z', "    ", 0, "{Tab}", "    ", KEY_TAB, 0},
    {"Z left with Esc stays as typed", "____", 'Z', "    ", 0, "300{Esc}", "300 ", KEY_ESC, 0},
    {"N blanks leading zeros", "___", 'N', "012", 0, "{Tab}", " 12", KEY_TAB, 0},
    {"N right-justifies", "(___)", 'N', "   ", 0, "5{Up}", "  5", KEY_UP, 0},
    {"9 all zeros becomes blanks", "___", '9', "000", 0, "{Tab}", "   ", KEY_TAB, 0},
    {"9 keeps inner blanks", "____", '9', "1 2 ", 0, "{Tab}", " 1 2", KEY_TAB, 0},
    {"a letter in a number field", "__", '9', "  ", 0, "x{Esc}", "  ", KEY_ESC, 1},
    {"the point in a number field", "__", '9', "  ", 0, ".{Esc}", "  ", KEY_ESC, 1},
    {"C point zero-fills the hundredths", "_____", 'C', "     ", 0, "12.{Tab}", " 1200", KEY_TAB, 0},
    {"C hundredths typed after the point", "_____", 'C', "     ", 0, "12.5{Tab}", " 1250", KEY_TAB, 0},
    {"C left without the point", "_____", 'C', "     ", 0, "5{Tab}", "  500", KEY_TAB, 0},
    {"C full", "_____", 'C', "     ", 0, "12345", "12345", KEY_RIGHT, 0},
    // Dates.
    {"29 February 00", "______", 'D', "      ", 0, "290200", "290200", KEY_RIGHT, 0},
    {"29 February 04", "______", 'D', "      ", 0, "290204", "290204", KEY_RIGHT, 0},
    {"29 February 01", "______", 'D', "      ", 0, "290201", "290201", -1, 1},
    {"blank date", "______", 'D', "      ", 0, "{Tab}", "      ", KEY_TAB, 0},
    {"month 13", "______", 'D', "      ", 0, "011300", "011300", -1, 1},
    {"day 00", "______", 'D', "      ", 0, "000100", "000100", -1, 1},
    {"31 April", "______", 'D', "      ", 0, "310400", "310400", -1, 1},
    {"31 December", "______", 'D', "      ", 0, "311299", "311299", KEY_RIGHT, 0},
    {"a date without its year", "______", 'D', "      ", 0, "2902{Tab}", "2902  ", -1, 1},
    {"Esc skips the date check", "______", 'D', "      ", 0, "2902{Esc}", "2902  ", KEY_ESC, 0},
    // clang-format on
};

TEST_F(Field, Table)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // All rows run inside one test, so SetUp does not come between them; windows and screen
        // are cleared here to keep one row from showing through in the next.
        close_all();
        headless_reset();
        WINDOW *w = form_window(0, 0, 5, 40);
        // Zeroed over its whole length: shown() reads past the terminator of a short string, and
        // the last loop below expects the bytes behind the result to be untouched.
        char bf[41] = {};
        std::strcpy(bf, c.before);
        FIELD *f = establish_field(w, 2, 1, c.msk, bf, c.type);
        field_tally(w);
        // Set for every row, because insert_mode is a global that outlives a field and an earlier
        // row may have left it on.
        insert_mode = c.insert;
        type_keys(c.keys);
        // Taken just before read_field, so that the difference below counts only the beeps of this
        // one edit.
        unsigned long beeps = headless_beeps();
        EXPECT_EQ(read_field(w, f), c.ended);
        EXPECT_STREQ(bf, c.after);
        EXPECT_EQ(headless_beeps() - beeps, c.beeps);
        // The field must end on the last key of its row. A key left over means that it ended too
        // early.
        EXPECT_EQ(pc_key_count(), 0);
        EXPECT_EQ(wtext(w, 2, 1, (int)std::strlen(c.msk)), shown(c.msk, bf));
        // The terminator itself is covered by the string comparison, so the check starts one byte
        // behind it: for "ATZ" at index 4.
        for (size_t i = std::strlen(c.after) + 1; i < sizeof bf; i++) ASSERT_EQ(bf[i], 0) << i;
    }
}

TEST_F(Field, TheTwentyEndingKeys)
{
    // Left (203) and Right (205) are not in this list, although read_field can return them: they
    // end a field only at its first or last position, while these end it from anywhere.
    const int16_t ending[] = {9,   10,  13,  27,  187, 188, 189, 190, 191, 192,
                              193, 194, 195, 196, 199, 200, 201, 207, 208, 209};
    int n = 0;
    // The range starts at -1, read_field's code for a refused date, and runs beyond 255, so that
    // values outside a byte must be turned down as well.
    for (int16_t c = -1; c < 400; c++) {
        bool listed = std::find(std::begin(ending), std::end(ending), c) != std::end(ending);
        EXPECT_EQ(endstroke(c), listed ? 1 : 0) << c;
        n += endstroke(c);
    }
    EXPECT_EQ(n, 20);
    WINDOW *w = form_window(0, 0, 5, 40);
    char bf[5] = "abcd";
    FIELD *f = establish_field(w, 0, 0, "____", bf, 'a');
    // PgDn is pressed with the cursor in the middle of the field. The second read then uses the
    // same field record again.
    type_keys("{Right}{PgDn}");
    EXPECT_EQ(read_field(w, f), KEY_PGDN);
    type_keys("{LF}");
    EXPECT_EQ(read_field(w, f), KEY_LF);
}

// A wrong key's message stays until the next key, which is then taken.
TEST_F(Field, NumbersOnlyGoesAtTheNextKey)
{
    WINDOW *w = form_window(0, 0, 5, 40);
    char bf[3] = "  ";
    FIELD *f = establish_field(w, 0, 0, "__", bf, 'N');
    // Each step pairs keys with a check that runs before those keys are handed over, so a check
    // sees what the steps before it have done. The message for "x" is therefore looked at in the
    // step that types "7".
    Script s{{{"x", nullptr},
              {"7",
               [] {
                   ASSERT_NE(ewnd, nullptr);
                   EXPECT_EQ(headless_row(23, 51, 12), "Numbers only");
               }},
              {"{Esc}", [] { EXPECT_EQ(ewnd, nullptr); }}}};
    s.start();
    EXPECT_EQ(read_field(w, f), KEY_ESC);
    EXPECT_TRUE(s.done());
    // The digit stays at the left because Esc skips the justifying; leaving this N field with Tab
    // would give " 7".
    EXPECT_STREQ(bf, "7 ");
}

TEST_F(Field, InsSetsTheCursorShapeAndNothingElseDoes)
{
    WINDOW *w = form_window(0, 0, 5, 40);
    char bf[5] = "abcd";
    FIELD *f = establish_field(w, 0, 0, "____", bf, 'a');
    // A shape that matches neither of the two that Ins sets (0x0106 for insert, 0x0607 for
    // overwrite), so a change made by plain typing or by leaving the field would show.
    set_cursor_type(0x0D0E);
    type_keys("x{Tab}");
    read_field(w, f);
    EXPECT_EQ(pc_bios.cur_start, 0x0D);
    EXPECT_EQ(pc_bios.cur_end, 0x0E);
    Script s{{{"{Ins}", nullptr},
              {"{Ins}",
               [] {
                   EXPECT_EQ(insert_mode, 1);
                   EXPECT_EQ(pc_bios.cur_start << 8 | pc_bios.cur_end, 0x0106);
               }},
              {"{Esc}", [] {
                   EXPECT_EQ(insert_mode, 0);
                   EXPECT_EQ(pc_bios.cur_start << 8 | pc_bios.cur_end, 0x0607);
               }}}};
    s.start();
    read_field(w, f);
    EXPECT_TRUE(s.done());
    EXPECT_STREQ(bf, "xbcd");
}

TEST_F(Field, Justification)
{
    struct J {
        // The input, then the results of right_justify and right_justify_zero_fill. The first also
        // blanks leading zeros, so "0 1 " becomes "   1". The second puts a zero in for each
        // trailing blank it moves out, but keeps a blank that was already in front: " 3  " becomes
        // "00 3". An all-blank string stays blank in both.
        const char *in, *rj, *zf;
    } cases[] = {
        {"", "", ""},
        {"    ", "    ", "    "},
        {"0000", "    ", "0000"},
        {"12  ", "  12", "0012"},
        {"0 1 ", "   1", "00 1"},
        {" 3  ", "   3", "00 3"},
        {"1234", "1234", "1234"},
        {"a b ", " a b", "0a b"},
    };
    for (const J &c : cases) {
        // Both functions work in place, so each gets its own copy of the input.
        char a[8], b[8];
        std::strcpy(a, c.in);
        std::strcpy(b, c.in);
        right_justify(a);
        right_justify_zero_fill(b);
        EXPECT_STREQ(a, c.rj) << '"' << c.in << '"';
        EXPECT_STREQ(b, c.zf) << '"' << c.in << '"';
    }
}

TEST_F(Field, ValidateDate)
{
    struct D {
        // Day, month and two-digit year, six digits or all blank. Year 00 counts as a leap year,
        // so "290200" passes and "290201" does not; five or seven digits or a blank among the
        // digits are refused.
        const char *date;
        int16_t ok;
    } cases[] = {{"290200", 0}, {"290201", -1},  {"      ", 0},  {"", 0},        {"011300", -1}, {"000100", -1},
                 {"010100", 0}, {"310100", 0},   {"320100", -1}, {"300204", -1}, {"290296", 0},  {"2902 0", -1},
                 {"29021", -1}, {"2902000", -1}, {"ab0100", -1}, {"310800", 0},  {"311100", -1}};
    for (const D &c : cases) {
        unsigned long beeps = headless_beeps();
        EXPECT_EQ(validate_date(c.date), c.ok) << c.date;
        EXPECT_EQ(headless_beeps() - beeps, c.ok ? 1u : 0u) << c.date;
        if (c.ok) {
            EXPECT_EQ(headless_row(23, 51, 12), "Invalid date");
        }
        // Without this, the message of one refused date would still be on the screen and satisfy
        // the check for the next.
        clear_message();
    }
}

}  // namespace
