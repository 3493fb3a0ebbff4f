// The video and keyboard BIOS on the headless PC.
#include <gtest/gtest.h>

#include "dos.h"
#include "headless.h"

namespace {

struct Bios : ::testing::Test {
    void SetUp() override { headless_reset(); }
};

REGS call(int intno, uint8_t ah, REGS r = REGS{})
{
    r.h.ah = ah;
    int86(intno, &r, &r);
    return r;
}

void set_cursor(int row, int col)
{
    REGS r{};
    r.h.dh = (uint8_t)row;
    r.h.dl = (uint8_t)col;
    call(0x10, 0x02, r);
}

TEST_F(Bios, WriteCharacterRepeatsWithoutMovingTheCursor)
{
    set_cursor(3, 78);
    REGS r{};
    r.h.al = 'X';
    r.h.bl = 0x1E;
    r.x.cx = 4;
    call(0x10, 0x09, r);
    EXPECT_EQ(headless_row(3, 78, 2), "XX");
    EXPECT_EQ(headless_row(4, 0, 3), "XX ");  // runs on into the next row
    EXPECT_EQ(headless_attr(4, 1), 0x1E);
    REGS pos = call(0x10, 0x03);
    EXPECT_EQ(pos.h.dh, 3);
    EXPECT_EQ(pos.h.dl, 78);
}

} // namespace
