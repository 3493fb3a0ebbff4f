// The resident heap: blocks laid end to end in one fixed arena, each with
// a header of one paragraph (16 bytes) before it, first fit, free runs
// joined when a block is given back.
#include "heap.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum { PARA = 16 };

struct block {
    uint32_t size;  // bytes of the block, header included
    uint32_t used;  // 1 while given out
    uint32_t magic;
    uint32_t spare;
};
static_assert(sizeof(block) == PARA, "a header is one paragraph");

const uint32_t MAGIC = 0x52424850;  // marks a header

alignas(PARA) unsigned char arena[HEAP_SIZE];
size_t arena_len = HEAP_SIZE;
bool ready = false;

block *at(size_t off) { return reinterpret_cast<block *>(arena + off); }

void start()
{
    if (ready) return;
    block *b = at(0);
    b->size = (uint32_t)arena_len;
    b->used = 0;
    b->magic = MAGIC;
    ready = true;
}

[[noreturn]] void corrupt(const char *what)
{
    std::fprintf(stderr, "resident heap: %s\n", what);
    std::abort();
}

}  // namespace

void heap_reset(size_t bytes)
{
    if (bytes == 0 || bytes > HEAP_SIZE) bytes = HEAP_SIZE;
    arena_len = bytes / PARA * PARA;
    ready = false;
    start();
}

void *heap_alloc(size_t n)
{
    start();
    if (n == 0 || n > arena_len) return nullptr;
    size_t need = (n + PARA - 1) / PARA * PARA + PARA;
    for (size_t off = 0; off < arena_len; off += at(off)->size) {
        block *b = at(off);
        if (b->used || b->size < need) continue;
        if (b->size - need >= 2 * PARA) {
            block *rest = at(off + need);
            rest->size = (uint32_t)(b->size - need);
            rest->used = 0;
            rest->magic = MAGIC;
            b->size = (uint32_t)need;
        }
        b->used = 1;
        return b + 1;
    }
    return nullptr;
}

void *heap_calloc(size_t n, size_t size)
{
    if (size != 0 && n > (size_t)-1 / size) return nullptr;
    void *p = heap_alloc(n * size);
    if (p) std::memset(p, 0, n * size);
    return p;
}

void heap_free(void *p)
{
    if (!p) return;
    start();
    unsigned char *c = static_cast<unsigned char *>(p);
    if (c < arena + PARA || c >= arena + arena_len) corrupt("free of a block not from the arena");
    // Walk the blocks: a pointer that is no live block's is a fault of the
    // caller (given back twice, or never given), caught here rather than
    // left to spoil the arena.
    block *prev = nullptr;
    size_t off = 0;
    for (; off < arena_len; off += at(off)->size) {
        if (at(off)->magic != MAGIC) corrupt("a block header was overwritten");
        if (at(off) + 1 == p) break;
        prev = at(off);
    }
    block *b = at(off);
    if (off >= arena_len || !b->used) corrupt("free of a block that is not given out");
    b->used = 0;
    if (off + b->size < arena_len && !at(off + b->size)->used) b->size += at(off + b->size)->size;
    if (prev && !prev->used) prev->size += b->size;
}

size_t heap_used(void)
{
    start();
    size_t used = 0;
    for (size_t off = 0; off < arena_len; off += at(off)->size)
        if (at(off)->used) used += at(off)->size;
    return used;
}

size_t heap_coreleft(void)
{
    start();
    size_t best = 0;
    for (size_t off = 0; off < arena_len; off += at(off)->size)
        if (!at(off)->used && at(off)->size - PARA > best) best = at(off)->size - PARA;
    return best;
}
