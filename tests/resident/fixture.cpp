/*
 * Stands in for the dialer and plays the user at the keyboard, so that the pop-up runs without a
 * modem or a person. The pop-up's calls land in read_settings and dial_number here, which leave
 * their traces in globals that the tests compare. The other way round, a function stored by
 * respond runs from the headless hook, reads the screen through dialog_text and list_shown, and
 * types the next key. SetUp clears the screen, heap and records before each test, since these
 * outlive the test object.
 */
#include "fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "dial.h"
#include "headless.h"
#include "heap.h"
#include "pc.h"
#include "popup.h"
#include "telnum.h"
#include "test_util.h"
#include "volpath.h"

// The dialer's side, as far as the pop-up uses it.
char prefix[PREFIX_SIZE];
char prefixl[PREFIX_SIZE];

void read_settings(void)
{
    poptest::settings_read++;
    std::strcpy(prefix, poptest::LOCAL_PREFIX);
    std::strcpy(prefixl, poptest::LONG_PREFIX);
}

// The pop-up's host is what the double reads: localcall, below.
void dial_set_host(const struct dial_host *) {}

int dial_number(const char *number, const char *pre)
{
    // The call log takes its buffer while the ring is still out.
    void *buf = heap_alloc(512);
    // localcall is copied now, because a later pop-up sets it again.
    poptest::dialed.push_back({number, pre, localcall, buf != nullptr});
    heap_free(buf);
    return buf ? DIAL_MADE | DIAL_LOGGED : DIAL_MADE;
}

namespace poptest {

std::vector<Dialed> dialed;
int settings_read;
const char *const LOCAL_PREFIX = "ATDT";
const char *const LONG_PREFIX = "ATDT1";

namespace {

std::function<void()> responder;

void run_responder(void *)
{
    if (responder) responder();
}

std::string pad(const std::string &s, size_t width)
{
    // Cut first, then filled: "Entry 007" gets 31 blanks in a 40-byte name, so each record comes
    // to 40+3+8+1+2 = 54 bytes.
    std::string r = s.substr(0, width);
    r.resize(width, ' ');
    return r;
}

}  // namespace

std::string record(const std::string &name, const std::string &ac, const std::string &num, char ld)
{
    return pad(name, 40) + pad(ac, 3) + pad(num, 8) + ld + "\x0A\x0D";
}

std::string entry(int i)
{
    char name[24];
    std::snprintf(name, sizeof name, "Entry %03d", i);
    return name;
}

std::string numbered(int n)
{
    std::string r;
    for (int i = 0; i < n; i++) r += record(entry(i));
    return r;
}

void put(int row, int col, const std::string &text)
{
    for (size_t i = 0; i < text.size(); i++)
        pc_vram[row * pc_cols + col + i] = (uint16_t)(0x0700 | (unsigned char)text[i]);
}

std::string text_at(int row, int col, int len)
{
    std::string s = headless_row(row, col, len);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string dialog_text()
{
    // 0xC9 is the double-line top left corner; the text runs from column 4 up to the right border,
    // 0xBA.
    if (headless_char(10, 3) != 0xC9) return "";
    int right = 4;
    while (right < 80 && headless_char(11, right) != 0xBA) right++;
    return text_at(11, 4, right - 4);
}

bool list_shown() { return headless_row(21, 11, 4) == "NAME"; }

int bar_row()
{
    for (int row = 0; row < 25; row++)
        if (headless_attr(row, 11) == 0x30 && headless_attr(row, 68) == 0x30) return row;
    return -1;
}

void respond(std::function<void()> f)
{
    responder = std::move(f);
    headless_set_hook(run_responder, nullptr);
}

void answer(std::vector<std::string> answers, std::vector<std::string> *seen)
{
    // Shared, as the stored function outlives this call and its copies must count through the same
    // answers.
    auto next = std::make_shared<size_t>(0);
    respond([answers, seen, next] {
        // A key still waiting means the screen was already answered; going on would note it twice.
        if (pc_key_count() > 0) return;
        std::string d = dialog_text();
        if (d.rfind("Found:  ", 0) == 0) {
            // The number text may end in a blank: read the line at its
            // full length, the box's inner margin of one cell left out.
            int right = 4;
            while (right < 80 && headless_char(11, right) != 0xBA) right++;
            // "Found:  " fills columns 4 to 11. With the border at column 21, 21 - 13 = 8 cells
            // are read, just "555-1234".
            seen->push_back(headless_row(11, 12, right - 13));
            headless_type(*next < answers.size() ? answers[(*next)++].c_str() : "n");
        } else if (!d.empty()) {
            seen->push_back(d);
            headless_type(" ");
        } else if (list_shown()) {
            seen->push_back("LIST");
            headless_key(K_ESC);
        }
    });
}

void Popup::SetUp()
{
    telnum_helper = NUMBERS_PATH;
    headless_reset();
    heap_reset(0);
    dialed.clear();
    settings_read = 0;
    dir = make_dir("/tmp/popup_test.");
    ASSERT_FALSE(dir.empty());
    std::snprintf(volpath, sizeof volpath, "%s/", dir.c_str());
}

void Popup::TearDown()
{
    // The responder may refer to locals of the finished test, so it must not be run again.
    headless_set_hook(nullptr, nullptr);
    remove_dir(dir);
}

void Popup::write_file(const std::string &bytes) const { spit(dir + "/ringbox.dat", bytes); }

}  // namespace poptest
