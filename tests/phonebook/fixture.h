// Shared pieces of the phone book tests: a phone book directory of its own,
// the phone book's host (callins, exec2) as each test wants it, allocation
// that can run out, a ring checker and scripted waits for keys.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "telbook.h"

namespace pbtest {

enum : uint16_t {
    K_UP = 0x4800,
    K_DOWN = 0x5000,
    K_LEFT = 0x4B00,
    K_RIGHT = 0x4D00,
    K_ENTER = 0x1C0D,
    K_ESC = 0x011B,
    K_F1 = 0x3B00
};

// One record of ringbox.dat.
std::string record(const std::string &name, const std::string &ac = "555", const std::string &num = "123-4567",
                   char ld = 'n');
// Records named by the strings, or "Entry 000".. for a count.
std::string records(const std::vector<std::string> &names);
std::string numbered(int n);
std::string entry(int i);  // "Entry 007"

// Each call of the hook while the program waits for a key runs the next
// step; a step looks at the screen and types keys.
void script(std::vector<std::function<void()>> steps);
void key(uint16_t k);
void type(const char *text);
// The first line of an open dialog at row 10, column 3 (trailing blanks cut).
std::string dialog_text();
// A row's text from a column, trailing blanks cut.
std::string text_at(int row, int col, int len);

// The phone book's host in the tests, set by the fixture: exec2 runs
// exec2_does (nothing by default), callins inserts entries named "New 1",
// "New 2", ... (callins_made counts them).
int callins(void);
int exec2(void);
extern std::function<void()> exec2_does;
extern int callins_made;

// Allocation through phone_alloc: -1 unlimited, else entries that may
// still be allocated; allocs counts the entries allocated.
extern int alloc_left;
extern int allocs;

// The ring is whole: next from phonelist returns after phonecount steps,
// never earlier, prev undoes next, thisphone is on the ring.
::testing::AssertionResult ring_ok();
// Names (trailing blanks cut) in ring order from phonelist.
std::vector<std::string> ring_names();
std::string trimmed(const char *s);

struct PhoneBook : ::testing::Test {
    std::string dir;
    void SetUp() override;
    void TearDown() override;
    std::string path() const { return dir + "/ringbox.dat"; }
    void write_file(const std::string &bytes) const;
    std::string read_file() const;
    bool file_exists(const std::string &name) const;
    // The names in the directory (sub a path under it), sorted: what a
    // save left beside the phone book.
    std::vector<std::string> names(const std::string &sub = "") const;
    // ringbox.dat with these records, loaded into the ring.
    void load(const std::string &bytes);
};

}  // namespace pbtest
