// The call log ringbox.log: one line per call, only ever appended to.
#include <cstdio>
#include <cstdlib>

#include "dial.h"
#include "dos.h"
#include "volpath.h"
#define HEAP_AS_MALLOC
#include "heap.h"

namespace {

enum { LOGBUF = 512 };

// The log's buffer comes from the resident heap, where the phone list
// lives too, so it can run out.
void *log_buffer(void) { return malloc(LOGBUF); }
void log_buffer_free(void *p) { free(p); }

}  // namespace

int log_call(const char *number)
{
    char name[VOLFILE];
    volfile(name, "ringbox.log");
    char *buf = static_cast<char *>(log_buffer());
    // A regular file only: a FIFO's open would wait for ever.
    FILE *f = buf ? dos_fopen(name, "at") : nullptr;
    if (!f) {
        log_buffer_free(buf);
        dial_error("Could not open Log File");
        return -1;
    }
    setvbuf(f, buf, _IOFBF, LOGBUF);
    // A line that does not reach the disk (a full disk) is no logged call.
    int ok = std::fprintf(f, "%s %s %s %s", "Made call to: ", number, "on", dos_timetext()) > 0;
    if (std::fclose(f) != 0) ok = 0;
    log_buffer_free(buf);
    if (!ok) {
        dial_error("Could not open Log File");
        return -1;
    }
    return 0;
}
