// Cursor, video mode, video memory cells and the keyboard.
#include <gtest/gtest.h>

#include "conio.h"
#include "ibmpc.h"
#include "window_fixture.h"

namespace {

using Ibmpc = WindowTest;

TEST_F(Ibmpc, KeyCodes)
{
    struct Case {
        uint16_t bios;
        int16_t code;
    } cases[] = {
        {0x4800, 200},  // Up
        {0x5000, 208},  // Down
        {0x3B00, 187},  // F1
        {0x2000, 160},  // Alt-D
        {0x1C0D, 13},   // Enter
        {0x1E61, 97},   // a
        {0x0082, 130},  // a character above 127 stays positive
        {0x0000, 128},  // Ctrl-Break
    };
    for (const Case &c : cases) {
        headless_key(c.bios);
        EXPECT_EQ(get_char(), c.code) << std::hex << c.bios;
    }
}

TEST_F(Ibmpc, WaitsForTheKeyTypedLater)
{
    headless_set_hook([](void *) { headless_type("q"); }, nullptr);
    EXPECT_EQ(get_char(), 'q');
}

int help_calls, help_saw_helping, help_inner_key;

void help_reading_a_key()
{
    help_calls++;
    help_saw_helping = helping;
    help_inner_key = get_char();
}

TEST_F(Ibmpc, HelpKeyIsConsumedAndNotReentered)
{
    help_calls = help_saw_helping = help_inner_key = 0;
    helpkey = KEY_F1;
    helpfunc = help_reading_a_key;
    headless_key(0x3B00);  // starts help
    headless_key(0x3B00);  // read by the help function itself
    headless_type("z");
    EXPECT_EQ(get_char(), 'z');
    EXPECT_EQ(help_calls, 1);
    EXPECT_EQ(help_saw_helping, 1);
    EXPECT_EQ(help_inner_key, KEY_F1);
    EXPECT_EQ(helping, 0);
}

TEST_F(Ibmpc, HelpKeyWithoutHelpFunctionIsReturned)
{
    helpkey = KEY_F1;
    headless_key(0x3B00);
    EXPECT_EQ(get_char(), KEY_F1);
}

TEST_F(Ibmpc, CursorPositionShapeAndHiding)
{
    cursor(5, 3);
    int16_t x = -1, y = -1;
    curr_cursor(&x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 3);
    EXPECT_TRUE(pc_cursor_visible());
    cursor(0, 26);
    EXPECT_FALSE(pc_cursor_visible());
    set_cursor_type(0x0106);
    EXPECT_EQ(pc_bios.cur_start, 1);
    EXPECT_EQ(pc_bios.cur_end, 6);
}

TEST_F(Ibmpc, ClearScreenUsesAttrib)
{
    fill_background(1);
    cursor(40, 12);
    attrib = 0x1E;
    clear_screen();
    attrib = 7;
    for (int i = 0; i < PC_CELLS; i++) ASSERT_EQ(pc_vram[i], 0x1E20) << i;
    int16_t x, y;
    curr_cursor(&x, &y);
    EXPECT_EQ(x + y, 0);
}

TEST_F(Ibmpc, VideoModeAndScrollLock)
{
    EXPECT_EQ(vmode(), 3);
    EXPECT_EQ(scroll_lock(), 0);
    pc_bios.shift = KF_SCROLL | KF_LSHIFT;
    EXPECT_EQ(scroll_lock(), 16);
    textmode(MONO);
    EXPECT_EQ(vmode(), 7);
}

// Each byte on the colour adapter waits for the end of a retrace and the
// start of the next: two status reads each once the port has settled.
TEST_F(Ibmpc, VpokeAndVpeekWaitForRetraceOnlyOnColour)
{
    const uint16_t at = 2 * 160 + 5 * 2;
    pc_port_reset();
    vpoke(0xB000, at, 0x1E41);
    EXPECT_EQ(vpeek(0xB000, at), 0x1E41);
    EXPECT_EQ(pc_port_reads(0x3DA), 0u);
    EXPECT_EQ(pc_vram[2 * 80 + 5], 0x1E41);

    vpoke(0xB800, at, 0x7042);  // settles the port
    EXPECT_EQ(pc_vram[2 * 80 + 5], 0x7042);
    pc_port_reset();
    vpoke(0xB800, at, 0x4E43);
    EXPECT_EQ(pc_port_reads(0x3DA), 4u);
    EXPECT_EQ(pc_vram[2 * 80 + 5], 0x4E43);
    pc_port_reset();
    EXPECT_EQ(vpeek(0xB800, at), 0x4E43);
    EXPECT_EQ(pc_port_reads(0x3DA), 4u);
}

}  // namespace
