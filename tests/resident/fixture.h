// Shared pieces of the pop-up tests: the dialer as a double that records
// each call, a phone book directory of its own, screens written into video
// memory, and a responder that answers whatever the pop-up shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace poptest {

enum : uint16_t { K_UP = 0x4800, K_DOWN = 0x5000, K_LEFT = 0x4B00, K_RIGHT = 0x4D00, K_ENTER = 0x1C0D, K_ESC = 0x011B };

// One call of dial_number: its arguments, localcall at the time, and
// whether the call log's 512-byte buffer could be had from the heap.
struct Dialed {
    std::string number, prefix;
    int localcall;
    bool log_room;
};
extern std::vector<Dialed> dialed;
extern int settings_read;  // calls of read_settings
// The prefixes read_settings gives.
extern const char *const LOCAL_PREFIX;
extern const char *const LONG_PREFIX;

// One record of ringbox.dat, and records "Entry 000".. for a count.
std::string record(const std::string &name, const std::string &ac = "555", const std::string &num = "123-4567",
                   char ld = 'n');
std::string numbered(int n);
std::string entry(int i);

// Text written into video memory at a row and column, in attribute 0x07.
void put(int row, int col, const std::string &text);
// A row's text from a column, trailing blanks cut.
std::string text_at(int row, int col, int len);

// The first line of the dialog at row 10, column 3, "" when none is up.
std::string dialog_text();
// The phone list is on the screen (its header box).
bool list_shown();
// The row of the highlight bar, -1 when none.
int bar_row();

// Each wait for a key calls the function, which looks and types.
void respond(std::function<void()> f);
// Answers as a user would, and writes down what was shown: a "Found:"
// dialog (noted by its number text) gets the next of `answers`, then "n";
// the list gets Esc (noted "LIST"); any other dialog a blank (noted by its
// first line).
void answer(std::vector<std::string> answers, std::vector<std::string> *seen);

struct Popup : ::testing::Test {
    std::string dir;
    void SetUp() override;
    void TearDown() override;
    void write_file(const std::string &bytes) const;
};

}  // namespace poptest
