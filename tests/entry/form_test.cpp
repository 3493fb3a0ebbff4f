// Running a form: the way from field to field, validation, help, and the
// field records' life with their window.
#include <gtest/gtest.h>

#include <malloc.h>

#include "entry_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro, Clang through __has_feature. The second test
// is nested because a compiler without __has_feature could not parse the call in the same
// condition. The result picks how the last test looks for leaks.
#define ENTRY_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENTRY_LSAN 1
#endif
#endif
#ifdef ENTRY_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Each validation call as "field:key"; a field refuses while its count
// of refusals lasts.
std::string vlog;
// Indexed by the number given to check<>. Slot 0 serves the extra date field that one test adds.
int refusals[4];

// fvalid is a plain function pointer and is not told which field it serves, so the number is built
// into the function: each N is a separate function.
template <int N> int16_t check(char *, int16_t key)
{
    vlog += (vlog.empty() ? "" : " ") + std::to_string(N) + ":" + std::to_string(key);
    // The count goes down with each refusal, so with a count of 1 the first attempt to leave fails
    // and the second succeeds.
    if (refusals[N] > 0) {
        refusals[N]--;
        return -1;
    }
    return 0;
}

struct Form : EntryTest {
    WINDOW *w = nullptr;
    // One byte per underscore plus the terminator; the brackets in the second mask take no room.
    // The field records point at these arrays, so they have to last as long as the records are in
    // use.
    char b1[5] = "abcd", b2[4] = "   ", b3[3] = "  ";
    // Used from index 1, to agree with the numbers in vlog; f[0] stays null.
    FIELD *f[4] = {};

    void SetUp() override
    {
        EntryTest::SetUp();
        // vlog and refusals are globals, so they carry over from the test before unless emptied
        // here.
        vlog.clear();
        std::fill(std::begin(refusals), std::end(refusals), 0);
        w = form_window(5, 5, 8, 40);
        wprompt(w, 1, 1, "First:");
        wprompt(w, 1, 2, "Second:");
        wprompt(w, 1, 3, "Third:");
        // This empties the window's field list, so it has to come before the first
        // establish_field. The order of the calls that follow is the order in which Tab visits the
        // fields.
        init_template(w);
        f[1] = establish_field(w, 10, 1, "____", b1, 'a');
        f[2] = establish_field(w, 10, 2, "(___)", b2, 'N');
        f[3] = establish_field(w, 10, 3, "__", b3, 'a');
        f[1]->fvalid = check<1>;
        f[2]->fvalid = check<2>;
        f[3]->fvalid = check<3>;
    }
    // The field the cursor is in, 0 for none.
    int current() const
    {
        // One row for the border, then the field's own row: with _wy at 5, the second field is on
        // screen row 8. Only the row is compared, so two fields on the same row cannot be told
        // apart.
        for (int i = 1; i <= 3; i++)
            if (pc_bios.cur_row == w->_wy + 1 + f[i]->frow) return i;
        return 0;
    }
};

TEST_F(Form, WayThroughTheFields)
{
    struct Case {
        const char *keys;
        // The checks expected, in order. Esc leaves without one, so it is missing from every log.
        // The fields form a ring: "{Tab}{Up}{Up}{Up}" goes 1, 2, 1, 3, 2, and typing "ab" into the
        // two-position third field moves on to the first with code 205, the same as Right.
        const char *log;
        int16_t ended;
        const char *b1, *b2, *b3;
    } cases[] = {
        {"{Enter}{Enter}{Enter}x{Esc}", "1:13 2:13 3:13", KEY_ESC, "xbcd", "   ", "  "},
        {"{Tab}{Down}{Tab}x{Esc}", "1:9 2:208 3:9", KEY_ESC, "xbcd", "   ", "  "},
        {"{Up}x{Esc}", "1:200", KEY_ESC, "abcd", "   ", "x "},
        {"{Tab}{Left}y{Esc}", "1:9 2:203", KEY_ESC, "ybcd", "   ", "  "},
        {"{Tab}{Up}{Up}{Up}7{Esc}", "1:9 2:200 1:200 3:200", KEY_ESC, "abcd", "7  ", "  "},
        {"q{Esc}", "", KEY_ESC, "qbcd", "   ", "  "},
        {"{Tab}7{Esc}", "1:9", KEY_ESC, "abcd", "7  ", "  "},
        {"{Tab}7{Tab}{Esc}", "1:9 2:9", KEY_ESC, "abcd", "  7", "  "},
        {"{F1}z{Esc}", "1:187", KEY_ESC, "zbcd", "   ", "  "},
        {"{Enter}{Enter}abc{Esc}", "1:13 2:13 3:205", KEY_ESC, "cbcd", "   ", "ab"},
        {"{Right}{Right}{Right}{Right}{Esc}", "1:205", KEY_ESC, "abcd", "   ", "  "},
        {"{F2}", "1:188", KEY_F2, "abcd", "   ", "  "},
        {"{Tab}{PgDn}", "1:9 2:209", KEY_PGDN, "abcd", "   ", "  "},
        {"{Home}", "1:199", KEY_HOME, "abcd", "   ", "  "},
        {"{LF}", "1:10", KEY_LF, "abcd", "   ", "  "},
        {"{F10}", "1:196", KEY_F10, "abcd", "   ", "  "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        vlog.clear();
        // The records keep pointing at these buffers, so refilling them is enough to start each
        // case afresh; no field has to be established again.
        std::strcpy(b1, "abcd");
        std::strcpy(b2, "   ");
        std::strcpy(b3, "  ");
        type_keys(c.keys);
        EXPECT_EQ(data_entry(w), c.ended);
        EXPECT_EQ(vlog, c.log);
        EXPECT_STREQ(b1, c.b1);
        EXPECT_STREQ(b2, c.b2);
        EXPECT_STREQ(b3, c.b3);
        EXPECT_EQ(pc_key_count(), 0);
    }
}

// The field being edited is in the accent colour, the others in the
// normal one; a refused field keeps the cursor and the accent.
TEST_F(Form, RefusedFieldKeepsCursorAndAccent)
{
    refusals[2] = 1;
    // 0x70 is the accent and 0x1E the normal colour. The attribute is read at the first column of
    // each field, which in the second one is the mask's bracket.
    auto colours = [this](int accented) {
        for (int i = 1; i <= 3; i++) EXPECT_EQ(wattr(w, 10, f[i]->frow), i == accented ? 0x70 : 0x1E) << i;
        EXPECT_EQ(current(), accented);
    };
    Script s{{{"{Tab}",
               [&] {
                   EXPECT_EQ(wtext(w, 10, 1, 4), "abcd");
                   EXPECT_EQ(wtext(w, 10, 2, 5), "(   )");
                   colours(1);
               }},
              {"{Tab}", [&] { colours(2); }},
              {"{Tab}", [&] { colours(2); }},  // refused
              {"{Esc}", [&] { colours(3); }}}};
    s.start();
    EXPECT_EQ(data_entry(w), KEY_ESC);
    EXPECT_TRUE(s.done());
    // The second field appears twice: once for the refused Tab and once for the Tab that got
    // through.
    EXPECT_EQ(vlog, "1:9 2:9 2:9");
    for (int i = 1; i <= 3; i++) EXPECT_EQ(wattr(w, 10, f[i]->frow), 0x1E);
}

TEST_F(Form, RefusedDateStaysWithoutTheFieldsCheck)
{
    char d[7] = "      ";
    // Established last, so it follows the third field in the ring, and Up from the first field
    // wraps round to it.
    FIELD *fd = establish_field(w, 20, 1, "______", d, 'D');
    fd->fvalid = check<0>;
    f[3]->fvalid = nullptr;
    Script s{{{"{Up}290201", nullptr},
              {"290200",
               [&] {
                   EXPECT_EQ(headless_row(23, 51, 12), "Invalid date");
                   // The refused date puts the cursor back on the field's first position, so the
                   // next six digits overwrite the wrong ones. The column is needed here because
                   // the first field shares this row.
                   EXPECT_EQ(pc_bios.cur_row, w->_wy + 2);
                   EXPECT_EQ(pc_bios.cur_col, w->_wx + 1 + 20);
               }},
              {"{Esc}", [&] { EXPECT_EQ(current(), 1); }}}};
    s.start();
    EXPECT_EQ(data_entry(w), KEY_ESC);
    EXPECT_TRUE(s.done());
    // One entry for the date field, although it was filled twice: the built-in date check comes
    // first, and fvalid is not called for a date that it refuses.
    EXPECT_EQ(vlog, "1:200 0:205");
    EXPECT_STREQ(d, "290200");
}

std::string helped;
int global_help;

void field_help(char *bf)
{
    helped += bf;
    EXPECT_EQ(helpkey, 0);  // the window library's help does not take F1 here
    // Changes the buffer behind the editor's back, to show that the field is drawn again after its
    // help. Four letters and the terminator just fit b1.
    std::strcpy(bf, "HELP");
}

void program_help() { global_help++; }

TEST_F(Form, FieldHelpAndTheProgramsHelp)
{
    helped.clear();
    global_help = 0;
    helpkey = KEY_F1;
    helpfunc = program_help;
    f[1]->fhelp = field_help;
    type_keys("{F1}{Tab}{F1}{Esc}");
    EXPECT_EQ(data_entry(w), KEY_ESC);
    EXPECT_EQ(helped, "abcd");
    EXPECT_STREQ(b1, "HELP");
    EXPECT_EQ(wtext(w, 10, 1, 4), "HELP");
    EXPECT_EQ(vlog, "1:187 1:9");  // F1 in the second field went to the program's help
    EXPECT_EQ(global_help, 1);
    // It was 0 while the field's own help ran, as field_help checks, and has to be put back so
    // that F1 still reaches the program's help elsewhere.
    EXPECT_EQ(helpkey, KEY_F1);
}

TEST_F(Form, ProtectedFieldsArePassedOver)
{
    f[2]->fprot = "";
    type_keys("{Tab}x{Up}y{Esc}");  // forwards and backwards over it
    EXPECT_EQ(data_entry(w), KEY_ESC);
    EXPECT_EQ(vlog, "1:9 3:200");
    EXPECT_STREQ(b3, "x ");
    EXPECT_STREQ(b1, "ybcd");
    f[1]->fprot = "";  // onwards from the first field after a wrap
    // Only the third field can be edited now, so the form opens there and Up comes round to it
    // again. The z lands on the first position, over the x of the run before.
    type_keys("{Up}z{Esc}");
    EXPECT_EQ(data_entry(w), KEY_ESC);
    EXPECT_STREQ(b3, "z ");
    EXPECT_STREQ(b2, "   ");
}

void no_key_wanted(void *)
{
    ADD_FAILURE() << "waits for a key";
    // Supplies Esc after the failure is recorded, so that a form waiting by mistake ends instead
    // of hanging the test.
    headless_key(0x011B);
}

TEST_F(Form, NothingToEditEndsAtOnce)
{
    headless_set_hook(no_key_wanted, nullptr);
    for (int i = 1; i <= 3; i++) f[i]->fprot = "";
    // 0 is the answer when no field could be edited, as distinct from the key that ends a form.
    EXPECT_EQ(data_entry(w), 0);
    WINDOW *empty = form_window(0, 0, 5, 20);
    EXPECT_EQ(data_entry(empty), 0);
    EXPECT_EQ(vlog, "");
}

TEST_F(Form, InsertModeCarriesOverToTheNextForm)
{
    set_cursor_type(0x0D0E);
    type_keys("{Tab}{Esc}");
    data_entry(w);
    EXPECT_EQ(pc_bios.cur_start << 8 | pc_bios.cur_end, 0x0D0E);  // a form does not set the shape
    type_keys("{Ins}{Esc}");
    data_entry(w);
    delete_window(w);
    WINDOW *w2 = form_window(0, 0, 5, 20);
    char bf[5] = "ATDT";
    init_template(w2);
    establish_field(w2, 0, 0, "____", bf, 'A');
    type_keys("x{Esc}");
    data_entry(w2);
    // Insert mode was switched on in a form whose window is gone. The x is upper-cased by type A
    // and pushes "ATDT" right, dropping its last letter.
    EXPECT_STREQ(bf, "XATD");
}

TEST_F(Form, ClearTemplateBlanksEveryPosition)
{
    std::strcpy(b1, "ab");  // a short string is filled to the mask
    clear_template(w);
    EXPECT_STREQ(b1, "    ");
    EXPECT_STREQ(b2, "   ");
    EXPECT_STREQ(b3, "  ");
    EXPECT_EQ(wtext(w, 10, 1, 4), "    ");
    EXPECT_EQ(wtext(w, 10, 2, 5), "(   )");
    EXPECT_EQ(wtext(w, 1, 2, 7), "Second:");
}

TEST_F(Form, TemplateRecords)
{
    EXPECT_EQ(w->_fh, f[1]);
    EXPECT_EQ(w->_ft, f[3]);
    EXPECT_EQ(f[1]->fprv, nullptr);
    EXPECT_EQ(f[2]->fprv, f[1]);
    EXPECT_EQ(f[2]->fnxt, f[3]);
    EXPECT_EQ(f[3]->fnxt, nullptr);
    EXPECT_EQ(f[2]->fcol, 10);
    EXPECT_EQ(f[2]->frow, 2);
    EXPECT_EQ(f[2]->ftype, 'N');
    EXPECT_EQ(f[2]->fbuff, b2);
    EXPECT_EQ(f[2]->fhelp, nullptr);
    EXPECT_EQ(f[2]->fprot, nullptr);
    field_window(f[2], "area code", 40, 2);
    EXPECT_STREQ(f[2]->fhwin, "area code");
    EXPECT_EQ(f[2]->flx, 40);
    EXPECT_EQ(f[2]->fly, 2);
    // Makes the next allocation fail. establish_field must then return null and leave the list
    // ending at the third field; -1 lifts the limit again.
    allocs_left = 0;
    EXPECT_EQ(establish_field(w, 0, 0, "__", b3, 'a'), nullptr);
    EXPECT_EQ(w->_ft, f[3]);
    EXPECT_EQ(f[3]->fnxt, nullptr);
    allocs_left = -1;
    init_template(w);
    EXPECT_EQ(w->_fh, nullptr);
    EXPECT_EQ(w->_ft, nullptr);
}

// The editor's forms: a window, prompts, fields, the form run, the window
// deleted without emptying its template first.
void one_form(int i)
{
    // Each size is its mask's positions plus the terminator. The arrays start out zeroed, and
    // clear_template below fills them with blanks for every form.
    static char name[41], ac[4], num[9], ld[2];
    WINDOW *wnd = form_window(5, 5, 8, 70);
    set_title(wnd, " Edit Entry ");
    wprompt(wnd, 5, 1, "Name:");
    init_template(wnd);
    field_window(establish_field(wnd, 27, 2, "________________________________________", name, 'a'), "name", 40, 1);
    field_window(establish_field(wnd, 27, 3, "(___)", ac, 'N'), "area code", 40, 2);
    field_window(establish_field(wnd, 27, 4, "________", num, 'a'), "phone number", 40, 3);
    field_window(establish_field(wnd, 27, 5, "_", ld, 'a'), "long distance", 40, 4);
    clear_template(wnd);
    // The x is a wrong key in a number field, so each round also puts up and removes the error
    // message.
    type_keys("Someone{Tab}12x{Esc}");
    data_entry(wnd);
    // Odd rounds delete the one window, even rounds close all, so the field records have to be
    // freed on both ways out.
    if (i % 2) delete_window(wnd);
    else close_all();
}

TEST_F(Form, HundredFormsLeaveNoFieldBehind)
{
    // Removes the fixture's own window, so that no window is open when counting begins and
    // listhead can be null at the end.
    close_all();
    one_form(0);  // whatever the first use allocates once
#ifdef ENTRY_LSAN
    for (int i = 1; i <= 100; i++) one_form(i);
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#else
    // The bytes in use according to glibc's malloc. This holds only without the address sanitizer,
    // which brings its own allocator; hence the other branch.
    size_t before = mallinfo2().uordblks;
    for (int i = 1; i <= 100; i++) one_form(i);
    EXPECT_EQ(mallinfo2().uordblks, before);
#endif
    EXPECT_EQ(listhead, nullptr);
}

}  // namespace
