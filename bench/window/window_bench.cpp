// How fast the window manager moves cells: showing and hiding a full-screen
// window, and scrolling a window that another window covers (cell by cell)
// beside the top window's scroll through the BIOS.
#include <chrono>
#include <cstdio>

#include "headless.h"
#include "twindow.h"

namespace {

// Reads the monotonic clock, so a change of the system's time during a run cannot bend the result.
double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void report(const char *what, double cells, double secs)
{
    std::printf("%-46s %12.0f cells/s  (%.0f cells in %.3f s)\n", what, cells / secs, cells, secs);
}

void show_hide_full_screen(int rounds)
{
    // The arguments are left column, top row, height and width, so this window fills the 80 x 25
    // screen.
    WINDOW *w = establish_window(0, 0, 25, 80);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; i++) {
        display_window(w);
        hide_window(w);
    }
    // Each round writes the screen twice, once to show and once to hide: 20000 rounds count as 2 x
    // 20000 x 2000 = 80 million cells.
    report("show + hide, full screen, nothing above", 2.0 * rounds * 80 * 25, seconds_since(t0));
    delete_window(w);
}

void show_hide_under_stack(int rounds)
{
    WINDOW *w = establish_window(0, 0, 25, 80);
    display_window(w);
    WINDOW *menu = establish_window(0, 0, 3, 80);
    display_window(menu);
    WINDOW *form = establish_window(10, 5, 15, 60);
    display_window(form);
    WINDOW *err = establish_window(50, 22, 3, 14);
    display_window(err);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; i++) {
        // The window is already on display with three others above it, so a round hides first and
        // ends with it shown again, ready for the next.
        hide_window(w);
        display_window(w);
    }
    report("show + hide, full screen, under 3 windows", 2.0 * rounds * 80 * 25, seconds_since(t0));
    close_all();
}

// Each scroll reads and writes every interior cell once.
void scroll_window(bool covered, int rounds)
{
    WINDOW *w = establish_window(0, 2, 22, 80);
    display_window(w);
    for (int i = 0; i < 20; i++) wprintf(w, "line %d of a window that scrolls\n", i);
    WINDOW *cover = nullptr;
    if (covered) {
        // Covers rows 6 to 15 and columns 20 to 59, well inside the scrolled window, which spans
        // rows 2 to 23.
        cover = establish_window(20, 6, 10, 40);
        display_window(cover);
    }
    auto t0 = std::chrono::steady_clock::now();
    // The direction alternates, starting with KEY_DOWN.
    for (int i = 0; i < rounds; i++) scroll(w, i % 2 ? KEY_UP : KEY_DOWN);
    // The border is left out on both sides: 78 x 20 = 1560 cells a scroll, 31.2 million in 20000
    // rounds. The size is read from w, so this must come before close_all.
    report(covered ? "scroll, covered window (cell by cell)" : "scroll, top window (BIOS)",
           (double)rounds * (w->_ww - 2) * (w->_wh - 2), seconds_since(t0));
    close_all();
}

}  // namespace

int main()
{
    headless_reset();
    show_hide_full_screen(20000);
    show_hide_under_stack(20000);
    scroll_window(true, 20000);
    scroll_window(false, 20000);
    return 0;
}
