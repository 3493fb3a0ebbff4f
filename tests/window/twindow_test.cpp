// The window manager: placement, frames and titles, the stack of shown and
// hidden windows, recolouring and moving.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "conio.h"
#include "test_seed.h"
#include "window_fixture.h"

namespace {

using Manager = WindowTest;

// A window's own image as the model keeps it, and the screen that the
// stack should show: the background with every shown window painted from
// the bottom up.
struct Model {
    // Identifies the window, and also supplies its place and size to composed. The model therefore
    // tracks cells, order and visibility, but not where a window should be.
    WINDOW *w;
    // Row by row, so cell x,y is at y * width + x, with the attribute in the high byte and the
    // character in the low one.
    std::vector<uint16_t> img;
    bool shown;
};

// Goes through dget, so the result is the window's own cells even while it is hidden or covered.
std::vector<uint16_t> image_of(WINDOW *w)
{
    std::vector<uint16_t> img;
    for (int16_t y = 0; y < w->_wh; y++)
        for (int16_t x = 0; x < w->_ww; x++) img.push_back(dget(w, x, y));
    return img;
}

std::vector<uint16_t> composed(const std::vector<uint16_t> &bg, const std::vector<Model> &stack)
{
    std::vector<uint16_t> s = bg;
    // The vector runs from the bottom of the stack to the top, so later windows overwrite earlier
    // ones as they should on the screen. Hidden windows keep their place in the order but paint
    // nothing.
    for (const Model &m : stack) {
        if (!m.shown) continue;
        for (int y = 0; y < m.w->_wh; y++)
            for (int x = 0; x < m.w->_ww; x++) s[(m.w->_wy + y) * PC_COLS + m.w->_wx + x] = m.img[y * m.w->_ww + x];
    }
    return s;
}

void expect_stack(const std::vector<Model> &stack)
{
    WINDOW *w = listhead;
    for (const Model &m : stack) {
        // Stops at the first mismatch, before the next link is followed: a list that is too short
        // makes w null here and must not be read through. The null check after the loop catches a
        // list that is too long.
        ASSERT_EQ(w, m.w);
        w = w->_nx;
    }
    ASSERT_EQ(w, nullptr);
    ASSERT_EQ(listtail, stack.empty() ? nullptr : stack.back().w);
}

std::string top_row(WINDOW *w)
{
    std::string s;
    for (int16_t x = 0; x < w->_ww; x++) s += (char)(dget(w, x, 0) & 0xFF);
    return s;
}

TEST_F(Manager, PlacementIsClampedOntoTheScreen)
{
    struct Case {
        // Column, row, height and width as asked for, then as granted. The size is settled first
        // and the place follows from it: width 40 at column 50 would end at 90, so the window
        // moves to column 40.
        int16_t x, y, h, w;
        int16_t wx, wy, wh, ww;
    } cases[] = {
        // clang-format off
        {50, 22, 3, 40, 40, 22, 3, 40},
        {-5, 30, 40, 100, 0, 0, 25, 80},
        {10, 5, 6, 20, 10, 5, 6, 20},
        {79, 24, 1, 1, 78, 23, 2, 2},  // below the frame's size: enlarged
        {0, 0, 0, -3, 0, 0, 2, 2},
        // clang-format on
    };
    for (const Case &c : cases) {
        WINDOW *w = establish_window(c.x, c.y, c.h, c.w);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->_wx, c.wx);
        EXPECT_EQ(w->_wy, c.wy);
        EXPECT_EQ(w->_wh, c.wh);
        EXPECT_EQ(w->_ww, c.ww);
        EXPECT_EQ(w->_wv, 0);
        EXPECT_EQ(w->_sp, 1);
        EXPECT_EQ(w, listtail);
        delete_window(w);
    }
}

TEST_F(Manager, BorderSets)
{
    auto before = screen();
    WINDOW *w = establish_window(10, 5, 3, 4);
    // The frame of a 3 x 4 window in each set, in code page 437.
    const uint8_t frames[5][3][4] = {
        {{0xDA, 0xC4, 0xC4, 0xBF}, {0xB3, ' ', ' ', 0xB3}, {0xC0, 0xC4, 0xC4, 0xD9}},  // single
        {{0xC9, 0xCD, 0xCD, 0xBB}, {0xBA, ' ', ' ', 0xBA}, {0xC8, 0xCD, 0xCD, 0xBC}},  // double
        {{0xD6, 0xC4, 0xC4, 0xB7}, {0xBA, ' ', ' ', 0xBA}, {0xD3, 0xC4, 0xC4, 0xBD}},  // double sides
        {{0xD5, 0xCD, 0xCD, 0xB8}, {0xB3, ' ', ' ', 0xB3}, {0xD4, 0xCD, 0xCD, 0xBE}},  // double top, bottom
        {{0xC2, 0xC4, 0xC4, 0xC2}, {0xB3, ' ', ' ', 0xB3}, {0xC0, 0xC4, 0xC4, 0xD9}},  // hangs from a line
    };
    for (int16_t b = 0; b < 5; b++) {
        set_border(w, b);
        // The window is still hidden, so the cells are read from its buffer. The interior is
        // compared too: changing the frame must leave the blanks alone.
        for (int16_t y = 0; y < 3; y++)
            for (int16_t x = 0; x < 4; x++)
                EXPECT_EQ(dget(w, x, y) & 0xFF, frames[b][y][x]) << "set " << b << " at " << x << ',' << y;
    }
    set_border(w, 5);  // no such set: the frame stays
    set_border(w, -1);
    EXPECT_EQ(w->btype, 4);
    EXPECT_EQ(screen(), before);  // all of it went into the hidden buffer
}

TEST_F(Manager, TitlesAreCentredAndCut)
{
    const std::string l(1, (char)0xC4), nw(1, (char)0xDA), ne(1, (char)0xBF);
    auto lines = [&](int n) {
        std::string s;
        while (n--) s += l;
        return s;
    };
    struct Case {
        const char *title;
        std::string row;
    } cases[] = {
        {"ab", nw + lines(3) + "ab" + lines(3) + ne},
        {"abc", nw + lines(2) + "abc" + lines(3) + ne},
        {"abcdefgh", nw + "abcdefgh" + ne},
        {"abcdefghijk", nw + "abcdefgh" + ne},
        {"", nw + lines(8) + ne},
        {nullptr, nw + lines(8) + ne},
    };
    WINDOW *w = establish_window(0, 0, 3, 10);
    set_colors(w, WC_BORDER, 1, 7, 0);
    set_colors(w, WC_TITLE, 4, 7, 8);
    for (const Case &c : cases) {
        // The same window takes the titles in turn, so an empty or null title also has to wipe out
        // the longer one before it. An odd remainder goes to the right: "abc" in 8 columns has 2
        // lines before it and 3 after.
        set_title(w, c.title);
        EXPECT_EQ(top_row(w), c.row) << (c.title ? c.title : "null");
        for (int16_t x = 0; x < 10; x++) {
            // A cell belongs to the title when it is neither a corner nor a line character, which
            // works as long as no title in the table contains 0xC4. Title cells expect 4 * 16 + 7
            // + 8 = 0x4F, the rest 0x17.
            bool in_title = c.row[x] != l[0] && x > 0 && x < 9;
            EXPECT_EQ(dget(w, x, 0) >> 8, in_title ? 0x4F : 0x17) << x;
        }
    }
}

TEST_F(Manager, ShowingShownAndHidingHiddenChangeNothing)
{
    fill_background(7);
    auto bg = screen();
    WINDOW *w = establish_window(5, 5, 6, 20);
    // Written while the window is hidden, so the first hide_window below would be caught if it put
    // any of the window on the screen.
    set_title(w, " t ");
    hide_window(w);
    EXPECT_EQ(screen(), bg);
    display_window(w);
    auto shown = screen();
    EXPECT_NE(shown, bg);
    display_window(w);
    EXPECT_EQ(screen(), shown);
    hide_window(w);
    EXPECT_EQ(screen(), bg);
    hide_window(w);
    EXPECT_EQ(screen(), bg);
    display_window(w);
    EXPECT_EQ(screen(), shown);
}

TEST_F(Manager, WritingUnderACoverShowsWhenTheCoverGoes)
{
    // Window a has columns 0 to 19 and b has 10 to 29 on the same rows, so b covers the right half
    // of a.
    WINDOW *a = establish_window(0, 0, 10, 20);
    display_window(a);
    WINDOW *b = establish_window(10, 0, 10, 20);
    display_window(b);
    auto covered = screen();
    displ(a, 12, 3, 'X', 0x4E);  // screen column 12: under b
    EXPECT_EQ(screen(), covered);
    EXPECT_EQ(dget(a, 12, 3), 0x4E58);
    displ(a, 5, 3, 'Y', 0x4E);  // not covered: at once
    EXPECT_EQ(headless_char(3, 5), 'Y');
    hide_window(b);
    EXPECT_EQ(headless_char(3, 12), 'X');
    EXPECT_EQ(headless_attr(3, 12), 0x4E);
}

TEST_F(Manager, HidingAMiddleWindow)
{
    fill_background(3);
    auto bg = screen();
    WINDOW *a = establish_window(0, 0, 10, 30);
    display_window(a);
    WINDOW *b = establish_window(20, 2, 10, 30);
    display_window(b);
    WINDOW *c = establish_window(40, 4, 10, 30);
    display_window(c);
    auto a_img = image_of(a);
    hide_window(b);
    // Uncovered parts of b: a, or the background, at once.
    EXPECT_EQ(pc_vram[3 * 80 + 25], a_img[3 * 30 + 25]);
    // Row 3, column 45 lies right of a, which ends at column 29, and above c, which starts on row
    // 4. Nothing but the background can show there.
    EXPECT_EQ(pc_vram[3 * 80 + 45], bg[3 * 80 + 45]);
    // Under c, c stays; the background appears once c goes.
    EXPECT_EQ(pc_vram[6 * 80 + 45], image_of(c)[2 * 30 + 5]);
    hide_window(c);
    EXPECT_EQ(pc_vram[6 * 80 + 45], bg[6 * 80 + 45]);
    hide_window(a);
    EXPECT_EQ(screen(), bg);
}

// Overlapping windows with text in them, deleted in many orders: at every
// step the screen is the stack that is left, at the end the screen before.
TEST_F(Manager, DeletingInAnyOrderRestoresTheScreen)
{
    unsigned seed = test_seed(20260105);
    SCOPED_TRACE(seed_note(seed));
    std::mt19937 rng(seed);
    for (int round = 0; round < 150; round++) {
        // A different background in each round, so cells left over from an earlier round do not
        // pass for restored ones.
        fill_background(round);
        auto bg = screen();
        std::vector<Model> stack;
        int n = 2 + (int)(rng() % 6);
        for (int i = 0; i < n; i++) {
            // Columns up to 69 and widths up to 41 can pass the screen's edge; establish_window
            // then moves the window, and composed uses the place it really got.
            WINDOW *w = establish_window((int16_t)(rng() % 70), (int16_t)(rng() % 22), (int16_t)(2 + rng() % 14),
                                         (int16_t)(2 + rng() % 40));
            ASSERT_NE(w, nullptr);
            set_colors(w, WC_ALL, (int16_t)(rng() % 8), (int16_t)(rng() % 8), 8);
            bool shown = rng() % 4 != 0;
            if (shown) display_window(w);
            for (int k = 0; k < 10; k++)
                displ(w, (int16_t)(rng() % w->_ww), (int16_t)(rng() % w->_wh), (int16_t)('a' + k), 0x1F);
            // The image is taken after the writes, which went to hidden windows as well. From here
            // on the cells must not change, whatever happens to the other windows.
            stack.push_back({w, image_of(w), shown});
        }
        ASSERT_EQ(screen(), composed(bg, stack));
        std::vector<int> order(stack.size());
        for (size_t i = 0; i < order.size(); i++) order[i] = (int)i;
        std::shuffle(order.begin(), order.end(), rng);
        // The pointers are copied out first because each erase below shifts the positions in
        // stack, and the shuffled indices would then name other windows.
        std::vector<WINDOW *> doomed;
        for (int i : order) doomed.push_back(stack[i].w);
        for (WINDOW *w : doomed) {
            delete_window(w);
            // The window is already deleted here, so the search compares addresses and does not
            // read through the pointer.
            stack.erase(std::find_if(stack.begin(), stack.end(), [&](const Model &m) { return m.w == w; }));
            ASSERT_EQ(screen(), composed(bg, stack)) << "round " << round;
            expect_stack(stack);
        }
        ASSERT_EQ(screen(), bg);
    }
}

// Creating, showing, hiding, writing, moving and deleting at random keep
// the screen, the images and the stack in step with a model of them.
TEST_F(Manager, RandomOperationsKeepTheScreenComposed)
{
    // Twelve seeds, or the one RINGBOX_TEST_SEED names.
    unsigned first = 1, last = 12;
    // With a seed from the environment the loop runs once, for that seed.
    if (seed_from_env(&first)) last = first;
    std::printf("seeds %u to %u (RINGBOX_TEST_SEED=N replays seed N)\n", first, last);
    for (unsigned seed = first; seed <= last; seed++) {
        SCOPED_TRACE(seed_note(seed));
        std::mt19937 rng(seed);
        fill_background(seed);
        auto bg = screen();
        std::vector<Model> stack;
        for (int step = 0; step < 300; step++) {
            unsigned op = rng() % 10;
            // An empty stack forces a creation, as the other operations need a window to work on.
            // With eight windows open, op 0 falls through to display_window instead.
            if (stack.empty() || (op == 0 && stack.size() < 8)) {
                // Columns from -5 to 84, rows from -3 to 26 and sizes from 0 are asked for on
                // purpose, to bring the clamping and the enlarging to the frame's size into play.
                WINDOW *w = establish_window((int16_t)(rng() % 90) - 5, (int16_t)(rng() % 30) - 3,
                                             (int16_t)(rng() % 16), (int16_t)(rng() % 60));
                ASSERT_NE(w, nullptr);
                set_border(w, (int16_t)(rng() % 5));
                set_colors(w, (int16_t)(rng() % 5), (int16_t)(rng() % 8), (int16_t)(rng() % 8), 0);
                // A new window starts hidden and on top, so it joins the end of the model with the
                // image that the border and colours gave it.
                stack.push_back({w, image_of(w), false});
                continue;
            }
            // A reference into the vector: it is good until the vector changes, so the branches
            // below take what they need from it before they erase or insert.
            Model &m = stack[rng() % stack.size()];
            if (op <= 2) {
                display_window(m.w);
                m.shown = true;
            } else if (op <= 4) {
                hide_window(m.w);
                m.shown = false;
            } else if (op <= 7) {
                int16_t x = (int16_t)(rng() % m.w->_ww), y = (int16_t)(rng() % m.w->_wh);
                uint16_t v = (uint16_t)(rng() & 0xFFFF);
                displ(m.w, x, y, (int16_t)(v & 0xFF), (int16_t)(v >> 8));
                // The model takes the 16-bit value whole, while displ gets the character from its
                // low byte and the attribute from its high byte.
                m.img[y * m.w->_ww + x] = v;
            } else if (op == 8) {
                int16_t z = (int16_t)(rng() % 3);
                // The two numbers are distances from the present place and not a new position. For
                // z, 0 keeps the place in the stack, 1 goes to the top and 2 to the bottom.
                repos_wnd(m.w, (int16_t)(rng() % 21) - 10, (int16_t)(rng() % 11) - 5, z);
                size_t at = (size_t)(&m - stack.data());
                Model moved = m;
                // repos_wnd leaves the window shown even when it was hidden before, so the model
                // has to follow.
                moved.shown = true;
                stack.erase(stack.begin() + (long)at);
                if (z == 1) stack.push_back(moved);
                else stack.insert(z == 0 ? stack.begin() + (long)at : stack.begin(), moved);
                // composed takes the place from the window itself and would index past the screen
                // for one beyond the edge, so the bounds are checked before it runs.
                ASSERT_GE(moved.w->_wx, 0);
                ASSERT_LE(moved.w->_wx + moved.w->_ww, 80);
                ASSERT_GE(moved.w->_wy, 0);
                ASSERT_LE(moved.w->_wy + moved.w->_wh, 25);
            } else {
                WINDOW *w = m.w;
                delete_window(w);
                stack.erase(stack.begin() + (&m - stack.data()));
            }
            ASSERT_EQ(screen(), composed(bg, stack)) << "step " << step << " op " << op;
            expect_stack(stack);
        }
        close_all();
        ASSERT_EQ(screen(), bg);
        ASSERT_EQ(listhead, nullptr);
    }
}

TEST_F(Manager, MonochromeTakesOnlyBlackAndWhite)
{
    textmode(MONO);
    WINDOW *w = establish_window(0, 0, 5, 10);
    EXPECT_EQ(VSG, 0xB000);
    display_window(w);
    // The arguments after the area are background, foreground and intensity: 7 * 16 + 0 + 0 =
    // 0x70, black on white, which monochrome accepts.
    set_colors(w, WC_ALL, 7, 0, 0);
    for (int16_t c : w->wcolor) EXPECT_EQ(c, 0x70);
    EXPECT_EQ(headless_attr(2, 2), 0x70);
    auto before = screen();
    // Neither this call nor the next is purely black and white, so both are refused outright and
    // the colours stay 0x70. Intensity is no obstacle: 0, 7, 8 further down gives 0x0F.
    set_colors(w, WC_ALL, 1, 6, 8);
    set_colors(w, WC_NORMAL, 0, 1, 0);
    for (int16_t c : w->wcolor) EXPECT_EQ(c, 0x70);
    EXPECT_EQ(screen(), before);
    set_colors(w, WC_NORMAL, 0, 7, 8);
    EXPECT_EQ(w->wcolor[WC_NORMAL], 0x0F);
}

TEST_F(Manager, Recolouring)
{
    WINDOW *w = establish_window(0, 0, 5, 10);
    display_window(w);
    set_colors(w, WC_ALL, 1, 6, 8);
    for (int16_t y = 1; y <= 3; y++)
        for (int16_t x = 1; x <= 8; x++) ASSERT_EQ(headless_attr(y, x), 0x1E);
    EXPECT_EQ(headless_attr(0, 0), 0x1E);
    // No cell wears the accent colour in a way that sets it apart yet, so changing it must leave
    // the interior at 0x1E.
    set_colors(w, WC_ACCENT, 7, 0, 0);
    EXPECT_EQ(headless_attr(2, 2), 0x1E);
    // Text in the accent colour follows the accent colour.
    displ(w, 1, 1, 'h', w->wcolor[WC_ACCENT]);
    set_colors(w, WC_ACCENT, 4, 7, 8);
    EXPECT_EQ(headless_attr(1, 1), 0x4F);
    EXPECT_EQ(headless_char(1, 1), 'h');
    EXPECT_EQ(headless_attr(1, 2), 0x1E);
    // Takes the intensity bit, 8, out of the stored colours and out of the cells already written:
    // 0x1E becomes 0x16 and 0x4F becomes 0x47.
    set_intensity(w, 0);
    EXPECT_EQ(w->wcolor[WC_NORMAL], 0x16);
    EXPECT_EQ(w->wcolor[WC_ACCENT], 0x47);
    EXPECT_EQ(headless_attr(2, 2), 0x16);
    EXPECT_EQ(headless_attr(1, 1), 0x47);
    EXPECT_EQ(w->_pn, 0x16);
    set_colors(w, 5, 2, 2, 0);  // no such area
    EXPECT_EQ(w->wcolor[WC_NORMAL], 0x16);
}

TEST_F(Manager, ClearWindowBlanksTheInteriorOnly)
{
    WINDOW *w = establish_window(2, 2, 4, 6);
    display_window(w);
    w->_cr = 2;
    w->_wsp = 1;
    displ(w, 2, 2, 'x', 0x70);
    // Set directly, as set_colors would recolour the cells itself. This way 0x1E can reach the
    // interior through clear_window alone, while the frame keeps attribute 15.
    w->wcolor[WC_NORMAL] = 0x1E;
    clear_window(w);
    EXPECT_EQ(headless_char(4, 4), ' ');
    EXPECT_EQ(headless_attr(4, 4), 0x1E);
    EXPECT_EQ(headless_char(2, 2), 0xDA);
    EXPECT_EQ(headless_attr(2, 2), 15);
    EXPECT_EQ(w->_cr, 2);
    EXPECT_EQ(w->_wsp, 1);
}

TEST_F(Manager, NullMeansTheTopWindowAndStrangersAreIgnored)
{
    WINDOW *none = nullptr;
    EXPECT_EQ(verify_wnd(&none), 0);
    display_window(nullptr);
    set_title(nullptr, "x");
    WINDOW *a = establish_window(0, 0, 5, 10);
    WINDOW *b = establish_window(20, 0, 5, 10);
    // verify_wnd takes the address of the pointer because it replaces a null with the top window.
    // With no window open, as above, it returns 0.
    WINDOW *top = nullptr;
    EXPECT_EQ(verify_wnd(&top), 1);
    EXPECT_EQ(top, b);
    display_window(nullptr);
    EXPECT_EQ(b->_wv, 1);
    EXPECT_EQ(a->_wv, 0);

    WINDOW stranger{};  // never established: its null buffer must not be touched
    stranger._ww = stranger._wh = 5;
    auto before = screen();
    display_window(&stranger);
    set_colors(&stranger, WC_ALL, 1, 6, 8);
    delete_window(&stranger);
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(window_count(), 2);
    // displ and dget off the window touch nothing.
    displ(b, 10, 0, 'x', 0x70);
    // Window b is 10 wide and 5 high, so column 10 and row 5 are the first ones outside; -1 tests
    // the other side.
    displ(b, -1, 0, 'x', 0x70);
    displ(b, 0, 5, 'x', 0x70);
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(dget(b, 10, 0), 0);
}

TEST_F(Manager, CloseAllRestoresTheScreen)
{
    fill_background(11);
    auto bg = screen();
    // Each window starts 7 columns and 3 rows after the one before and is 30 by 8, so neighbours
    // overlap and the covered cells have to come back correctly.
    for (int i = 0; i < 5; i++) display_window(establish_window((int16_t)(i * 7), (int16_t)(i * 3), 8, 30));
    close_all();
    EXPECT_EQ(screen(), bg);
    EXPECT_EQ(listhead, nullptr);
    EXPECT_EQ(listtail, nullptr);
}

std::vector<WINDOW *> fields_freed;

// Stands in for the release of fields: it notes the window and clears both pointers, so the window
// no longer refers to any.
void note_fields_freed(WINDOW *w)
{
    EXPECT_EQ(w->_wv, 0);  // hidden first: the screen is already restored
    fields_freed.push_back(w);
    w->_fh = w->_ft = nullptr;
}

// The templates release a window's fields when the window goes, however
// it goes; windows without fields are not reported.
TEST_F(Manager, DeletingAWindowReleasesItsFields)
{
    fields_freed.clear();
    wnd_free_fields = note_fields_freed;
    // Any address that is not null will do to mark a window as having fields. The hook above does
    // not read through it.
    FIELD *some = reinterpret_cast<FIELD *>(&fields_freed);
    WINDOW *a = establish_window(0, 0, 5, 10), *b = establish_window(5, 5, 5, 10);
    WINDOW *c = establish_window(10, 10, 5, 10);
    display_window(a);
    a->_fh = a->_ft = c->_fh = c->_ft = some;
    delete_window(a);
    EXPECT_EQ(fields_freed, std::vector<WINDOW *>{a});
    fields_freed.clear();
    // Windows b and c are left, and c alone has fields, so b must not be reported.
    close_all();
    EXPECT_EQ(fields_freed, std::vector<WINDOW *>{c});
    (void)b;
}

TEST_F(Manager, FailedAllocationCreatesNothing)
{
    WINDOW *a = establish_window(0, 0, 5, 10);
    display_window(a);
    auto before = screen();
    for (int left : {0, 1}) {  // the record, then the buffer
        allocs_left = left;
        EXPECT_EQ(establish_window(5, 5, 5, 10), nullptr);
        EXPECT_EQ(listtail, a);
        EXPECT_EQ(window_count(), 1);
        EXPECT_EQ(screen(), before);
    }
}

TEST_F(Manager, ReposMovesKeepsStackingAndRestores)
{
    fill_background(5);
    auto bg = screen();
    WINDOW *a = establish_window(0, 0, 6, 20);
    set_colors(a, WC_ALL, 1, 6, 8);
    display_window(a);
    WINDOW *b = establish_window(10, 2, 6, 20);
    display_window(b);
    displ(a, 1, 1, 'A', 0x1E);
    auto a_img = image_of(a);

    a->_sp = 3;
    a->_fh = a->_ft = reinterpret_cast<FIELD *>(&bg);
    repos_wnd(a, 5, 0, 0);
    EXPECT_EQ(a->_wx, 5);
    EXPECT_EQ(listhead, a);
    EXPECT_EQ(listtail, b);
    EXPECT_EQ(image_of(a), a_img);
    EXPECT_EQ(a->_sp, 3);
    EXPECT_EQ(a->_pn, 0x1E);
    EXPECT_EQ(a->_fh, reinterpret_cast<FIELD *>(&bg));
    EXPECT_EQ(pc_vram[1 * 80 + 2], bg[1 * 80 + 2]);  // left of the new place
    // The A was written at 1,1 inside the window, and the window now starts at column 5, so it
    // appears at column 6.
    EXPECT_EQ(headless_char(1, 6), 'A');
    EXPECT_EQ(pc_vram[3 * 80 + 15], image_of(b)[1 * 20 + 5]);  // still under b

    repos_wnd(a, 0, 0, 1);  // to the top
    EXPECT_EQ(listtail, a);
    // Row 3, column 15 lies in both windows. With a at column 5 it is column 10 of a; with b on
    // top it is row 1, column 5 of b.
    EXPECT_EQ(pc_vram[3 * 80 + 15], a_img[3 * 20 + 10]);
    repos_wnd(a, 0, 0, 2);  // to the bottom
    EXPECT_EQ(listhead, a);
    EXPECT_EQ(pc_vram[3 * 80 + 15], image_of(b)[1 * 20 + 5]);

    hide_window(a);
    repos_wnd(a, 100, 0, 0);  // shown afterwards, kept on the screen
    EXPECT_EQ(a->_wv, 1);
    // 5 + 100 is past the edge, so the window stops at 80 - 20 = 60.
    EXPECT_EQ(a->_wx, 60);
    EXPECT_EQ(image_of(a), a_img);
    // Cleared before close_all, which would otherwise take the address of bg for fields to
    // release.
    a->_fh = a->_ft = nullptr;
    close_all();
    EXPECT_EQ(screen(), bg);
}

TEST_F(Manager, ReposWithoutMemoryLeavesTheWindowAsItWas)
{
    WINDOW *a = establish_window(0, 0, 6, 20);
    display_window(a);
    WINDOW saved = *a;
    auto before = screen();
    // Moving fails with no allocation granted and also with just one. In both cases the record
    // must match the saved copy byte for byte, so the window keeps its place and its links.
    for (int left : {0, 1}) {
        allocs_left = left;
        repos_wnd(a, 5, 5, 1);
        EXPECT_EQ(std::memcmp(&saved, a, sizeof saved), 0);
        EXPECT_EQ(screen(), before);
        EXPECT_EQ(window_count(), 1);
    }
}

}  // namespace
