// Code page 437 and Unicode, all 256 codes.
#include <gtest/gtest.h>

#include <set>

#include "cp437.h"

namespace {

TEST(Cp437, EveryCodeHasItsOwnGlyphAndComesBack)
{
    std::set<uint32_t> seen;
    for (int c = 1; c < 256; c++) {
        uint32_t u = cp437_to_unicode((uint8_t)c);
        EXPECT_GE(u, 0x20u) << c;  // nothing a terminal would take as control
        EXPECT_NE(u, 0x7Fu) << c;
        EXPECT_TRUE(u < 0x80 || u >= 0xA0) << c;
        EXPECT_EQ(cp437_from_unicode(u), c) << std::hex << c;
        EXPECT_TRUE(seen.insert(u).second) << "two codes show as U+" << std::hex << u;
    }
    EXPECT_EQ(cp437_to_unicode(0x00), 0x20u);  // shows as a blank
}

TEST(Cp437, KnownGlyphs)
{
    const struct {
        uint8_t c;
        uint32_t u;
    } known[] = {
        // clang-format off
        {0x01, 0x263A}, {0x07, 0x2022}, {0x1B, 0x2190}, {0x1F, 0x25BC}, {0x41, 'A'},
        {0x7F, 0x2302}, {0x80, 0x00C7}, {0x82, 0x00E9}, {0x9E, 0x20A7}, {0xB0, 0x2591},
        {0xBA, 0x2551}, {0xBB, 0x2557}, {0xBC, 0x255D}, {0xC8, 0x255A}, {0xC9, 0x2554},
        {0xCD, 0x2550}, {0xDB, 0x2588}, {0xE1, 0x00DF}, {0xE3, 0x03C0}, {0xFE, 0x25A0},
        {0xFF, 0x00A0},
        // clang-format on
    };
    for (const auto &k : known) EXPECT_EQ(cp437_to_unicode(k.c), k.u) << std::hex << (int)k.c;
}

TEST(Cp437, FromUnicode)
{
    for (uint32_t u = 0x20; u < 0x7F; u++) EXPECT_EQ(cp437_from_unicode(u), (int)u);
    EXPECT_EQ(cp437_from_unicode(0x03B2), 0xE1);  // beta shown as the sharp s
    EXPECT_EQ(cp437_from_unicode(0x2126), 0xEA);  // ohm sign as omega
    for (uint32_t u : {0x20ACu, 0x4E2Du, 0x1F600u, 0xE000u, 0x110000u}) EXPECT_EQ(cp437_from_unicode(u), -1) << u;
}

}  // namespace
