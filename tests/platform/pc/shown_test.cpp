// Text from outside as the user reads it: nothing in it reaches the
// terminal as a control.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shown.h"

namespace {

// Runs strings through put_shown and compares what would reach the terminal. Control bytes must
// come out in caret form, bytes from 0x80 up with "M-" before them, and whole UTF-8 characters
// from U+00A0 on unchanged. Bytes that form no valid character are shown one by one, so the cut
// pair E2 94 gives "M-b" and "M-^T". The helper captures the output in a memory stream.
std::string shown(const std::string &in)
{
    char *buf = nullptr;
    size_t n = 0;
    FILE *f = open_memstream(&buf, &n);
    put_shown(f, in.c_str());
    // The stream sets buf and n for good only on closing, so this must come before they are read.
    std::fclose(f);
    std::string out(buf, n);
    // The buffer is malloc'ed by open_memstream and belongs to the caller.
    std::free(buf);
    return out;
}

TEST(Shown, ControlsOfBothKindsAreShownNotSent)
{
    struct {
        const char *name;
        std::string in, out;
    } cases[] = {
        // clang-format off
        {"plain text",                 "555-0199 tel:+1",           "555-0199 tel:+1"},
        {"C0 controls and DEL",        "a\x1b[2Jb\r\n\x7f\x01",     "a^[[2Jb^M^J^?^A"},
        {"CSI as C1 (U+009B)",         "a\xc2\x9b\x32Jb",           "aM-^[2Jb"},
        {"first and last C1",          "\xc2\x80\xc2\x9f",          "M-^@M-^_"},
        {"OSC and ST as C1",           "\xc2\x9d\x30;x\xc2\x9c",    "M-^]0;xM-^\\"},
        {"NEL (U+0085)",               "\xc2\x85",                  "M-^E"},
        {"U+00A0 and on as they are",  "\xc2\xa0\xc3\xa9\xe2\x94\x80\xf0\x9f\x93\x9e", "\xc2\xa0\xc3\xa9\xe2\x94\x80\xf0\x9f\x93\x9e"},
        {"a lone CSI byte",            "\x9b\x32J",                 "M-^[2J"},
        {"a cut character",            "\xe2\x94",                  "M-bM-^T"},
        {"overlong ESC",               "\xc0\x9b",                  "M-@M-^["},
        {"overlong in three bytes",    "\xe0\x82\x9b",              "M-`M-^BM-^["},
        {"a surrogate",                "\xed\xa0\x80",              "M-mM- M-^@"},
        {"beyond U+10FFFF",            "\xf4\x90\x80\x80",          "M-tM-^PM-^@M-^@"},
        // clang-format on
    };
    for (const auto &c : cases) EXPECT_EQ(shown(c.in), c.out) << c.name;
}

}  // namespace
