// Shared set-up of the window tests: a fresh headless PC, no windows, no
// help hook, and an allocator that can be told to run out.
#ifndef RINGBOX_TESTS_WINDOW_FIXTURE_H
#define RINGBOX_TESTS_WINDOW_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "headless.h"
#include "twindow.h"

// Allocations left before the allocator fails; -1: never fails.
inline int allocs_left = -1;

inline void *test_alloc(size_t size)
{
    if (allocs_left == 0) return nullptr;
    if (allocs_left > 0) allocs_left--;
    return std::malloc(size);
}

struct WindowTest : ::testing::Test {
    void SetUp() override
    {
        headless_reset();
        allocs_left = -1;
        wnd_alloc = test_alloc;
        wnd_free_fields = nullptr;
        helpkey = 0;
        helpfunc = nullptr;
    }
    void TearDown() override
    {
        allocs_left = -1;
        close_all();
        wnd_alloc = std::malloc;
        wnd_free_fields = nullptr;
    }
};

inline std::vector<uint16_t> screen() { return std::vector<uint16_t>(pc_vram, pc_vram + PC_CELLS); }

// Random characters and colours everywhere, so that a wrong restore shows.
inline void fill_background(unsigned seed)
{
    std::mt19937 rng(seed);
    for (auto &cell : pc_vram) cell = (uint16_t)(rng() & 0xFFFF);
}

inline int window_count()
{
    int n = 0;
    for (WINDOW *w = listhead; w; w = w->_nx) n++;
    return n;
}

#endif
