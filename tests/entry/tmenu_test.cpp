// The menu bar: layout, the light moved and chosen, hot keys, the wrong
// key's message, actions, and the cursor.
#include <gtest/gtest.h>

#include "entry_fixture.h"
#include "tmenu.h"

namespace {

std::string calls;  // each action as "item/arg"
// Run inside the action while the menu call is still active, so a test can look at the bar or
// disturb it from there. Null means nothing extra happens.
void (*during_action)() = nullptr;

template <int N> void action(int16_t item, int16_t one)
{
    // N is the position the action was listed under, so this catches a menu that runs the action
    // of another item.
    EXPECT_EQ(item, N);
    calls += (calls.empty() ? "" : " ") + std::to_string(item) + "/" + std::to_string(one);
    if (during_action) during_action();
}

const char *sel[] = {" ", " ", nullptr};
// One action per item, so the second number logged is 1 in all the tests.
menu_action f1[] = {action<1>}, f2[] = {action<2>}, f3[] = {action<3>};
// The entry with a null name ends the bar; lit() stops there too.
MENU tmn[] = {{" Phone Book Entries ", sel, f1},
              {" Communications Parameters ", sel, f2},
              {" Exit this Program ", sel, f3},
              {nullptr, nullptr, nullptr}};
MENU dmn[] = {{" Edit Current Record ", sel, f1},
              {" Insert New Record ", sel, f2},
              {" Delete Current Record ", sel, f3},
              {nullptr, nullptr, nullptr}};

// Screen column where item i's text starts, and its length.
int item_col(const MENU *mn, int i)
{
    // Column 0 is the border and column 1 a blank. Each name is followed by two more blanks, so
    // with a first name of 20 characters the second item starts at 2 + 20 + 2 = 24.
    int col = 2;
    for (int k = 0; k < i - 1; k++) col += (int)std::strlen(mn[k].mname) + 2;
    return col;
}

// The item lit, from the colours of row 1; 0 when none or more than one.
int lit(const MENU *mn)
{
    int found = 0;
    for (int i = 1; mn[i - 1].mname; i++) {
        int n = (int)std::strlen(mn[i - 1].mname), at = 0;
        // Bit 1 stands for a cell in the light's colour, bit 2 for one in another. Only a result
        // of exactly 1 means that the whole name is lit; a half-lit name gives 3 and does not
        // count.
        for (int c = item_col(mn, i); c < item_col(mn, i) + n; c++) at |= headless_attr(1, c) == 0x70 ? 1 : 2;
        // A second lit item turns found into -1, which is not zero, so a third cannot make it look
        // valid again.
        if (at == 1) found = found ? -1 : i;
    }
    return found < 0 ? 0 : found;
}

struct Menu : EntryTest {
    void SetUp() override
    {
        EntryTest::SetUp();
        calls.clear();
        during_action = nullptr;
    }
};

TEST_F(Menu, ChoicesAndActions)
{
    struct Case {
        // Picks the function. menu_select keeps its bar after an action and ends with Esc or its
        // third item, whose action is not run; menu_select2 ends after one action and does run the
        // third. So "{Left}{Enter}" logs nothing in the first and "3/1" in the second.
        bool main;
        const char *keys;
        const char *calls;
    } cases[] = {
        {true, "{Enter}{Esc}", "1/1"},
        {true, "{Right}{Enter}{Esc}", "2/1"},
        {true, "{Left}{Enter}", ""},  // wrapped to the third item, which leaves
        {true, "{Right}{Right}{Right}{Enter}{Esc}", "1/1"},
        {true, "{Left}{Left}{Enter}{Esc}", "2/1"},
        {true, "p{Esc}", "1/1"},
        {true, "C{Esc}", "2/1"},
        {true, "Pc{Enter}e", "1/1 2/1 2/1"},  // the chosen item stays lit
        {true, "e", ""},
        {true, "E", ""},
        {true, "{Esc}", ""},
        {true, "x{F1}{Up}{Enter}{Esc}", "1/1"},
        {false, "{Enter}", "1/1"},
        {false, "d", "3/1"},
        {false, "D", "3/1"},
        {false, "e", "1/1"},
        {false, "I", "2/1"},
        {false, "{Esc}", ""},
        {false, "{Left}{Enter}", "3/1"},
        {false, "{Right}{Right}{Right}{Right}{Enter}", "2/1"},
        {false, "p{Esc}", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.main ? "main " : "data-entry ") + c.keys);
        calls.clear();
        type_keys(c.keys);
        if (c.main) menu_select(" Ringbox Data Entry Main Menu ", tmn);
        else menu_select2(" Phone Book Data Entry Menu ", dmn);
        EXPECT_EQ(calls, c.calls);
        // Shows that the menu ended on the last key of the case, neither earlier nor later.
        EXPECT_EQ(pc_key_count(), 0);
        EXPECT_EQ(listhead, nullptr);
    }
}

TEST_F(Menu, BarLayoutAndColours)
{
    auto before = screen();
    // The checks run before their keys are taken. The light goes 1, 2, 3, back to 1 on the third
    // Right, and to 3 again on Left, so both ends wrap.
    Script s{{{"{Right}",
               [] {
                   EXPECT_EQ(headless_row(1, 1, 72),
                             "  Phone Book Entries    Communications Parameters    Exit this Program  ");
                   EXPECT_EQ(headless_char(0, 0), 0xC9);
                   EXPECT_EQ(headless_char(2, 79), 0xBC);
                   // The title is 30 characters long and centred on 80 columns, so it begins at
                   // (80 - 30) / 2 = 25.
                   EXPECT_EQ(headless_row(0, 25, 30), " Ringbox Data Entry Main Menu ");
                   EXPECT_EQ(headless_attr(1, 1), 0x1E);
                   EXPECT_EQ(headless_attr(0, 0), 0x1E);
                   EXPECT_EQ(lit(tmn), 1);
                   EXPECT_EQ(headless_attr(1, item_col(tmn, 1) - 1), 0x1E);  // the slot's blanks
               }},
              {"{Right}", [] { EXPECT_EQ(lit(tmn), 2); }},
              {"{Right}", [] { EXPECT_EQ(lit(tmn), 3); }},
              {"{Left}", [] { EXPECT_EQ(lit(tmn), 1); }},
              {"e", [] { EXPECT_EQ(lit(tmn), 3); }}}};
    s.start();
    menu_select(" Ringbox Data Entry Main Menu ", tmn);
    EXPECT_TRUE(s.done());
    // Closing the bar has to restore what it covered.
    EXPECT_EQ(screen(), before);
}

TEST_F(Menu, InvalidKeyShownUntilTheNextKey)
{
    unsigned long beeps = headless_beeps();
    Script s{{{"x", nullptr},
              {"{Right}",
               [] {
                   ASSERT_NE(ewnd, nullptr);
                   EXPECT_EQ(headless_row(23, 51, 11), "Invalid Key");
               }},
              {"{Down}", [] { EXPECT_EQ(ewnd, nullptr); }},
              {"i", [] { EXPECT_NE(ewnd, nullptr); }}}};
    s.start();
    menu_select2(" Phone Book Data Entry Menu ", dmn);
    EXPECT_TRUE(s.done());
    // One beep for x and one for Down, which does nothing on this bar. The valid i then removes
    // the second message as well.
    EXPECT_EQ(headless_beeps() - beeps, 2u);
    EXPECT_EQ(ewnd, nullptr);
    EXPECT_EQ(calls, "2/1");
}

// Hidden while the bar waits, also after an action that showed it; back
// where it was when the bar closes.
TEST_F(Menu, CursorHiddenWhileWaitingAndPutBack)
{
    cursor(7, 12);
    during_action = [] {
        // Moves the cursor and makes it visible, as an action with a form of its own would; the
        // menu has to hide it again before it waits for the next key.
        cursor(3, 3);
        EXPECT_EQ(lit(tmn), 2);
    };
    auto hidden = [] { EXPECT_FALSE(pc_cursor_visible()) << (int)pc_bios.cur_col << ',' << (int)pc_bios.cur_row; };
    Script s{{{"c", hidden},
              {"x",
               [&] {
                   hidden();
                   EXPECT_EQ(lit(tmn), 2);
               }},
              {"{Esc}", hidden}}};
    s.start();
    menu_select(" Ringbox Data Entry Main Menu ", tmn);
    EXPECT_TRUE(s.done());
    // The place set before the menu opened, not the 3,3 where the action left the cursor.
    EXPECT_EQ(pc_bios.cur_col, 7);
    EXPECT_EQ(pc_bios.cur_row, 12);
    EXPECT_EQ(calls, "2/1");
}

// An action may end with every window closed; the bar is then gone too.
TEST_F(Menu, ActionThatClosesEveryWindow)
{
    during_action = [] { close_all(); };
    // No Esc is queued: the menu has to notice that its window is gone and return without asking
    // for another key.
    type_keys("p");
    menu_select(" Ringbox Data Entry Main Menu ", tmn);
    EXPECT_EQ(calls, "1/1");
    EXPECT_EQ(listhead, nullptr);
}

// Hot keys and the light stay within a bar of fewer items.
TEST_F(Menu, BarOfTwoItems)
{
    MENU two[] = {{" Edit ", sel, f1}, {" Insert ", sel, f2}, {nullptr, nullptr, nullptr}};
    // The d would choose the third item of the longer bar but matches nothing here. Two Rights
    // wrap back to the first item, Left wraps to the second, and Enter runs it.
    type_keys("d{Right}{Right}{Left}{Enter}");
    menu_select2(" Two ", two);
    EXPECT_EQ(calls, "2/1");
    calls.clear();
    MENU none[] = {{nullptr, nullptr, nullptr}};
    // With no items there is nothing to wait for, and no key is queued, so the call has to return
    // at once.
    menu_select(" None ", none);
    EXPECT_EQ(listhead, nullptr);
}

TEST_F(Menu, WithoutMemoryTheBarDoesNothing)
{
    cursor(7, 12);
    // The bar's window cannot be allocated, so both calls must return without taking a key,
    // running an action or moving the cursor.
    allocs_left = 0;
    menu_select(" Ringbox Data Entry Main Menu ", tmn);
    menu_select2(" Phone Book Data Entry Menu ", dmn);
    EXPECT_EQ(calls, "");
    EXPECT_EQ(pc_bios.cur_row, 12);
}

}  // namespace
