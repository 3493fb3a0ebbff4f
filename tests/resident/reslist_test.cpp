// The resident phone list: ringbox.dat read into the resident heap at each
// pop-up, an entry dialed after "Are you sure?", and the heap given back.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "conio.h"
#include "file_user.h"
#include "fixture.h"
#include "headless.h"
#include "heap.h"
#include "pc.h"
#include "popup.h"

namespace poptest {
namespace {

struct ResList : Popup {};

// "100-0007" for entry 7: every entry its own number.
std::string num(int i)
{
    char s[16];
    std::snprintf(s, sizeof s, "100-%04d", i);
    return s;
}

std::string distinct(int n)
{
    std::string r;
    for (int i = 0; i < n; i++) r += record(entry(i), "555", num(i));
    return r;
}

// In the list: the keys in turn, each once the list waits with no dialog
// up; "Are you sure?" gets `sure`; any other dialog a blank, noted.
void browse_keys(std::vector<uint16_t> keys, const char *sure, std::vector<std::string> *seen)
{
    auto at = std::make_shared<size_t>(0);
    respond([=] {
        if (pc_key_count() > 0) return;
        std::string d = dialog_text();
        if (d == "Are you sure?") {
            seen->push_back(d + (bar_row() == -1 ? "" : " (with the bar)"));
            headless_type(sure);
        } else if (!d.empty()) {
            seen->push_back(d);
            headless_type(" ");
        } else if (list_shown()) {
            headless_key(*at < keys.size() ? keys[(*at)++] : (uint16_t)K_ESC);
        }
    });
}

TEST_F(ResList, EnterDialsTheEntryWithItsPrefixAndNumber)
{
    struct {
        char ld;
        const char *ac, *number;
        int local;
    } cases[] = {
        // clang-format off
        {'y', "555", "555123-4567", 0},
        {'y', "   ", "123-4567", 0},  // a blank area code: the number alone
        {'*', "555", "555123-4567", 0},
        {'n', "555", "123-4567", 1},
        {'Y', "555", "123-4567", 1},  // only y and * are long distance
        // clang-format on
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(1, c.ld) + " " + c.ac);
        headless_reset();
        dialed.clear();
        write_file(record("First", "999", "999-9999", 'n') + record("Second", c.ac, "123-4567", c.ld));
        put(12, 20, "no number here");
        gotoxy(5, 6);
        _setcursortype(_NOCURSOR);
        std::vector<uint16_t> before(pc_vram, pc_vram + PC_CELLS);
        std::vector<std::string> seen;
        browse_keys({K_DOWN, K_ENTER}, "y", &seen);
        popup_main();

        EXPECT_EQ(seen, std::vector<std::string>{"Are you sure?"});
        ASSERT_EQ(dialed.size(), 1u);
        EXPECT_EQ(dialed[0].number, c.number);
        EXPECT_EQ(dialed[0].prefix, c.local ? LOCAL_PREFIX : LONG_PREFIX);
        EXPECT_EQ(dialed[0].localcall, c.local);
        EXPECT_TRUE(dialed[0].log_room);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), pc_vram));
        EXPECT_EQ(wherex(), 5);
        EXPECT_EQ(wherey(), 6);
        EXPECT_TRUE(pc_cursor_visible());
        EXPECT_EQ(heap_used(), 0u);
    }
}

TEST_F(ResList, AnsweringNoKeepsTheListAndItsBar)
{
    write_file(distinct(3));
    std::vector<std::string> seen;
    std::vector<int> bars;
    auto at = std::make_shared<int>(0);
    respond([&, at] {
        if (pc_key_count() > 0 || !list_shown()) return;
        std::string d = dialog_text();
        if (!d.empty()) {
            seen.push_back(d + (bar_row() == -1 ? "" : " (with the bar)"));
            headless_type("n");
            return;
        }
        bars.push_back(bar_row());
        static const uint16_t keys[] = {K_DOWN, K_ENTER, K_ENTER, K_ESC};
        headless_key(keys[(*at)++]);
    });
    popup_main();
    EXPECT_EQ(seen, (std::vector<std::string>{"Are you sure?", "Are you sure?"}));
    EXPECT_EQ(bars, (std::vector<int>{5, 6, 6, 6}));
    EXPECT_TRUE(dialed.empty());
    EXPECT_EQ(heap_used(), 0u);
}

TEST_F(ResList, MissingOrEmptyPhoneBookListsNothingAndDialsNothing)
{
    // A FIFO is no phone book either, and nothing waits for its other end.
    for (const char *kind : {"missing", "empty", "FIFO"}) {
        SCOPED_TRACE(kind);
        const bool missing = kind[0] != 'e';
        headless_reset();
        const std::string book = dir + "/ringbox.dat";
        std::remove(book.c_str());
        if (kind[0] == 'e') write_file("");
        if (kind[0] == 'F') {
            ASSERT_EQ(mkfifo(book.c_str(), 0600), 0);
        }
        filetest::no_wait guard;
        put(3, 3, "555-1234");
        std::vector<std::string> seen;
        auto inlist = std::make_shared<int>(0);
        respond([&, inlist] {
            if (pc_key_count() > 0) return;
            std::string d = dialog_text();
            if (!d.empty()) {
                seen.push_back(d);
                headless_type("n");
            } else if (list_shown()) {
                static const uint16_t keys[] = {K_ENTER, K_DOWN, K_UP, K_ENTER, K_ESC};
                if (*inlist == 0) seen.push_back(headless_char(5, 10) == 0xC8 ? "LIST, no rows" : "LIST with rows");
                headless_key(keys[(*inlist)++]);
            }
        });
        popup_main();
        EXPECT_FALSE(guard.waited());
        std::vector<std::string> want = {"Found:  555-1234", "LIST, no rows"};
        if (missing) want.insert(want.begin(), "Error Opening File\x0A");
        EXPECT_EQ(seen, want);
        EXPECT_EQ(*inlist, 5);
        EXPECT_TRUE(dialed.empty());
    }
}

TEST_F(ResList, PhoneBookLargerThanTheHeapListsWhatFits)
{
    write_file(distinct(200));
    std::vector<std::string> seen;
    browse_keys({}, "y", &seen);
    int16_t n = 0;
    phone_base *first = read_phonebook(&n);
    EXPECT_EQ(seen, std::vector<std::string>{"Not enough memory for phonelist"});
    EXPECT_GE(n, 100);
    EXPECT_LT(n, 200);
    // The ring is closed over the entries that fit, in file order.
    phone_base *p = first;
    for (int i = 0; i < n; i++, p = p->next) {
        ASSERT_EQ(std::string(p->ph_num), num(i));
        ASSERT_EQ(p->next->prev, p);
    }
    EXPECT_EQ(p, first);
    free_phonebook(first, n);
    EXPECT_EQ(heap_used(), 0u);

    // In the pop-up: the message, then Up from the first row comes to the
    // last entry that fit, and its call still finds room for the log.
    seen.clear();
    browse_keys({K_UP, K_ENTER}, "y", &seen);
    popup_main();
    EXPECT_EQ(seen, (std::vector<std::string>{"Not enough memory for phonelist", "Are you sure?"}));
    ASSERT_EQ(dialed.size(), 1u);
    EXPECT_EQ(dialed[0].number, num(n - 1));
    EXPECT_TRUE(dialed[0].log_room);
    EXPECT_EQ(heap_used(), 0u);
}

TEST_F(ResList, FortyPopupsLeaveTheHeapAsTheyFoundIt)
{
    write_file(distinct(100));
    size_t free_before = heap_coreleft();
    for (int i = 0; i < 40; i++) {
        SCOPED_TRACE(i);
        dialed.clear();
        std::vector<std::string> seen;
        // Every other pop-up dials the last entry (so all 100 were read),
        // the others just leave the list.
        browse_keys(i % 2 ? std::vector<uint16_t>{K_UP, K_ENTER} : std::vector<uint16_t>{}, "y", &seen);
        popup_main();
        if (i % 2) {
            ASSERT_EQ(dialed.size(), 1u);
            EXPECT_EQ(dialed[0].number, num(99));
            EXPECT_TRUE(dialed[0].log_room);
        } else {
            EXPECT_TRUE(dialed.empty());
        }
        ASSERT_EQ(heap_used(), 0u);
        ASSERT_EQ(heap_coreleft(), free_before);
    }
}

TEST_F(ResList, ADamagedLastRecordIsNeverOffered)
{
    // Only a piece with the name, the area code, the number and the flag
    // all there is an entry; the line end is not needed.
    struct {
        size_t bytes;
        int16_t count;
    } cases[] = {{53, 2}, {52, 2}, {51, 1}, {48, 1}, {45, 1}, {1, 1}};
    const std::string cut = record("Cut Entry", "212", "555-1234", 'y');
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        write_file(record("Whole", "999", "999-9999", 'n') + cut.substr(0, c.bytes));
        int16_t n = 0;
        phone_base *first = read_phonebook(&n);
        ASSERT_EQ(n, c.count);
        EXPECT_EQ(first->next->prev, first);
        EXPECT_EQ(std::string(first->prev->ph_num), c.count == 2 ? "555-1234" : "999-9999");
        free_phonebook(first, n);
        EXPECT_EQ(heap_used(), 0u);
    }

    // A record cut inside its number (48 bytes, "555-1"): Up from the first
    // row finds the whole entry again, so only that one can be dialed.
    write_file(record("Whole", "999", "999-9999", 'n') + cut.substr(0, 48));
    std::vector<std::string> seen;
    browse_keys({K_UP, K_ENTER}, "y", &seen);
    popup_main();
    ASSERT_EQ(dialed.size(), 1u);
    EXPECT_EQ(dialed[0].number, "999-9999");
    EXPECT_EQ(dialed[0].localcall, 1);
}

}  // namespace
}  // namespace poptest
