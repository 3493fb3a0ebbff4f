// What the resident program really occupies: its static data from the
// linker's symbols, the resident heap's arena, and its stack.
#include <sys/resource.h>

#include <cstdio>
#include <cstring>

#include "heap.h"
#include "tsr.h"

// Set by the linker and the C start-up: the start of the initialised data,
// the end of the zero-filled data after it.
extern "C" char __data_start[], _end[];

unsigned long tsr_static_size(void) { return (unsigned long)(_end - __data_start); }

unsigned long tsr_heap_size(void) { return HEAP_SIZE; }

// The stack the program has now: the main stack's mapping as the kernel
// has grown it so far (a pop-up runs on it). Without /proc, the limit it
// may grow to.
unsigned long tsr_stack_size(void)
{
    if (FILE *f = std::fopen("/proc/self/maps", "r")) {
        char line[512];
        unsigned long size = 0;
        while (std::fgets(line, sizeof line, f)) {
            unsigned long lo, hi;
            if (std::strstr(line, "[stack]") && std::sscanf(line, "%lx-%lx", &lo, &hi) == 2) size = hi - lo;
        }
        std::fclose(f);
        if (size) return size;
    }
    struct rlimit rl;
    if (getrlimit(RLIMIT_STACK, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) return (unsigned long)rl.rlim_cur;
    return 8ul << 20;
}
