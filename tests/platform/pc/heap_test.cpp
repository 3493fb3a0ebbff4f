// The resident heap: blocks come and go in a fixed arena, running out is
// a NULL, and the arena holds the editor's largest phone book and the log
// buffer together.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "heap.h"
#include "phone.h"

namespace {

struct Heap : ::testing::Test {
    void SetUp() override { heap_reset(0); }
};

TEST_F(Heap, RunsOutAndComesBackWhole)
{
    const size_t whole = heap_coreleft();
    std::vector<unsigned char *> got;
    while (unsigned char *p = static_cast<unsigned char *>(heap_alloc(100))) {
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
        std::memset(p, (int)got.size(), 100);
        got.push_back(p);
    }
    EXPECT_GT(got.size(), 50u);
    EXPECT_EQ(heap_alloc(100), nullptr);
    // No block overlaps another: each still holds its own bytes.
    for (size_t i = 0; i < got.size(); i++)
        for (int b = 0; b < 100; b++) ASSERT_EQ(got[i][b], (unsigned char)i);
    // Given back in a mixed order, the free runs join into the whole arena.
    for (size_t i = 0; i < got.size(); i += 2) heap_free(got[i]);
    EXPECT_LT(heap_coreleft(), 2 * 100u + 16);
    for (size_t i = 1; i < got.size(); i += 2) heap_free(got[i]);
    EXPECT_EQ(heap_used(), 0u);
    EXPECT_EQ(heap_coreleft(), whole);
    EXPECT_NE(heap_alloc(whole), nullptr);
}

TEST_F(Heap, HoldsTheLargestPhoneBookAndTheLogBuffer)
{
    std::vector<void *> ring;
    for (int i = 0; i < 100; i++) {
        ring.push_back(heap_alloc(sizeof(phone_base)));
        ASSERT_NE(ring.back(), nullptr) << "entry " << i;
    }
    void *log = heap_alloc(512);
    EXPECT_NE(log, nullptr);
    heap_free(log);
    for (void *p : ring) heap_free(p);
    EXPECT_EQ(heap_used(), 0u);
}

TEST_F(Heap, OddRequests)
{
    EXPECT_EQ(heap_alloc(0), nullptr);
    EXPECT_EQ(heap_alloc(HEAP_SIZE), nullptr);
    // n * size overflows: to nothing, or to a few bytes the arena has.
    EXPECT_EQ(heap_calloc((size_t)1 << 62, 8), nullptr);
    EXPECT_EQ(heap_calloc(((size_t)1 << 60) + 1, 16), nullptr);
    EXPECT_EQ(heap_calloc(3, ((size_t)-1 / 3) + 2), nullptr);
    EXPECT_EQ(heap_used(), 0u);
    unsigned char *p = static_cast<unsigned char *>(heap_calloc(10, 3));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 30; i++) EXPECT_EQ(p[i], 0);
    heap_free(nullptr);
    heap_free(p);
    EXPECT_EQ(heap_used(), 0u);
}

TEST_F(Heap, GivingABlockBackTwiceIsCaught)
{
    void *p = heap_alloc(10);
    heap_free(p);
    EXPECT_DEATH(heap_free(p), "not given out");
    int local;
    EXPECT_DEATH(heap_free(&local), "not from the arena");
}

}  // namespace
