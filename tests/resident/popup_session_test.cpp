// The pop-up as a whole: its dialogs' shadow, the files read afresh at
// every pop-up, localcall set for each one.
#include <algorithm>

#include "conio.h"
#include "fixture.h"
#include "headless.h"
#include "heap.h"
#include "pc.h"
#include "popup.h"

namespace poptest {
namespace {

struct Session : Popup {};

TEST_F(Session, DialogsCastAShadowOverTheUsersScreen)
{
    for (int row = 0; row < 25; row++) put(row, 0, std::string(80, 'x'));
    put(0, 0, "555-1234");
    write_file(record("Somebody"));
    std::vector<std::pair<int, int>> wrong;  // cells that are not as they should be
    bool looked = false;
    respond([&] {
        if (pc_key_count() > 0) return;
        if (dialog_text() == "Found:  555-1234") {
            // The box is rows 10-14, columns 3-21; one row below it and two
            // columns to its right are blank on black, the rest untouched.
            looked = true;
            for (int row = 9; row <= 16; row++)
                for (int col = 2; col <= 24; col++) {
                    bool box = row >= 10 && row <= 14 && col >= 3 && col <= 21;
                    bool shadow = !box && row >= 11 && row <= 15 && col >= 5 && col <= 23;
                    if (box) continue;
                    uint16_t want = shadow ? 0x0F20 : 0x0778;
                    if (pc_vram[row * 80 + col] != want) wrong.push_back({row, col});
                }
            headless_type("n");
        } else if (list_shown()) {
            headless_key(K_ESC);
        }
    });
    popup_main();
    EXPECT_TRUE(looked);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " cells wrong, the first at row " << wrong[0].first << ", column "
                               << wrong[0].second;
}

// The whole screen the console reports, up to the largest: numbers in the
// top row, across the right edge and in the last cell offered in reading
// order; every cell put back and none past the screen's end touched.
TEST_F(Session, WholeScreenScannedAndPutBackAtEverySize)
{
    struct {
        int w, h;
    } sizes[] = {{80, 25}, {100, 30}, {200, 50}, {255, 255}};
    write_file(record("Somebody"));
    for (auto z : sizes) {
        pc_screen_size(z.w, z.h);
        struct text_info ti;
        gettextinfo(&ti);
        EXPECT_EQ(ti.screenwidth, z.w);
        EXPECT_EQ(ti.screenheight, z.h);
        for (int i = 0; i < PC_MAX_CELLS; i++) pc_vram[i] = (uint16_t)(0x1700 | ('a' + i % 26));
        put(0, z.w - 9, "555-0001");
        put(z.h / 2, z.w - 5, "555-0");
        put(z.h / 2 + 1, 0, "002");
        put(z.h - 1, z.w - 8, "555-0003");
        const std::vector<uint16_t> before(pc_vram, pc_vram + PC_MAX_CELLS);
        std::vector<std::string> seen;
        answer({}, &seen);
        popup_main();
        EXPECT_EQ(seen, (std::vector<std::string>{"555-0001", "555-0002", "555-0003", "LIST"})) << z.w << " x " << z.h;
        EXPECT_TRUE(std::equal(before.begin(), before.end(), pc_vram)) << z.w << " x " << z.h;
    }
}

TEST_F(Session, EveryPopupReadsTheFilesAgain)
{
    std::vector<std::string> shown;
    respond([&] {
        if (pc_key_count() > 0 || !list_shown()) return;
        shown.push_back(text_at(5, 11, 40));
        headless_key(K_ESC);
    });
    write_file(record("Before"));
    localcall = 0;
    popup_main();
    EXPECT_EQ(localcall, 1);  // set afresh at the start of the pop-up
    write_file(record("After") + record("Another"));
    popup_main();
    EXPECT_EQ(shown, (std::vector<std::string>{"Before", "After"}));
    EXPECT_EQ(settings_read, 2);
    EXPECT_EQ(heap_used(), 0u);
}

}  // namespace
}  // namespace poptest
