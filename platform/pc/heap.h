// The resident heap: a fixed arena, as the memory a resident program kept
// when it went resident. The pop-up's phone list and the call log's buffer
// come from it, so running out of memory is real: an allocation that does
// not fit answers NULL, as malloc did on DOS.
#ifndef RINGBOX_HEAP_H
#define RINGBOX_HEAP_H

#include <cstddef>

// Bytes of the arena. Room for the editor's largest phone book (100
// entries, each a block of its own) and the 512-byte log buffer together.
enum { HEAP_SIZE = 12288 };

// A block of at least n bytes, aligned for any record, or NULL when the
// arena has no free run that large (n == 0 gives NULL too).
void *heap_alloc(size_t n);
// n blocks of size bytes, cleared; NULL on overflow of n * size.
void *heap_calloc(size_t n, size_t size);
// Give a block back; NULL is ignored. Neighbouring free runs are joined.
void heap_free(void *p);

// Bytes taken by live blocks, their headers included: 0 on an empty arena.
size_t heap_used(void);
// Bytes of the largest block heap_alloc can still give (Turbo C's coreleft).
size_t heap_coreleft(void);

// Tests: make the arena `bytes` long (at most HEAP_SIZE; 0 means HEAP_SIZE)
// and empty. Every block given before is lost.
void heap_reset(size_t bytes);

// System code allocates as a DOS program does, with malloc, calloc and
// free: define HEAP_AS_MALLOC and include this header after every other
// header of the file, and those calls in the file take the arena.
#ifdef HEAP_AS_MALLOC
#define malloc(n) heap_alloc(n)
#define calloc(n, size) heap_calloc((n), (size))
#define free(p) heap_free(p)
#endif

#endif
