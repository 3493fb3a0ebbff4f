// The session's output: each read of the pty goes to the real terminal as
// it is, and into a ring from which the parser thread feeds the screen
// store. The ring is bounded: while the parser is behind, the pty is not
// read, and the session's program waits as it would for a slow terminal.
// Nothing is read while a pop-up holds the session.
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tsr_kit.h"

namespace {

// Small enough that the parser catches up within a millisecond when the
// hotkey comes while output floods.
enum { RING = 32768, READ_MAX = 16384, PARSE_MAX = 8192, ROOM_MIN = 4096, INLINE_MAX = 256 };

struct output_ring {
    char bytes[RING];
    size_t head, tail;  // parsed and relayed, counted from the start
    bool stop;
    bool want_room;     // the relay waits for the parser to make room
    bool want_sync;     // the main thread waits for the parser to catch up
    std::mutex mu;
    std::condition_variable more, caught_up;
    int room_fd = -1;   // readable when room came for a waiting relay
    std::thread thread;
    bool running;
};
output_ring ring;

void parser_main(void)
{
    for (;;) {
        size_t at, n;
        {
            std::unique_lock<std::mutex> lock(ring.mu);
            ring.more.wait(lock, [] { return ring.stop || ring.tail != ring.head; });
            if (ring.stop) return;
            at = ring.head % RING;
            n = std::min({ring.tail - ring.head, (size_t)RING - at, (size_t)PARSE_MAX});
        }
        store_write(&kit.store, ring.bytes + at, n);
        bool room = false, caught_up = false;
        {
            std::lock_guard<std::mutex> lock(ring.mu);
            ring.head += n;
            if (ring.want_room && RING - (ring.tail - ring.head) >= ROOM_MIN) {
                ring.want_room = false;
                room = true;
            }
            caught_up = ring.want_sync && ring.head == ring.tail;
        }
        if (room) eventfd_write(ring.room_fd, 1);
        if (caught_up) ring.caught_up.notify_one();
    }
}

} // namespace

bool out_start(void)
{
    ring.room_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (ring.room_fd < 0) return false;
    try {
        ring.thread = std::thread(parser_main);
        ring.running = true;
    } catch (...) {
        close(ring.room_fd);
        ring.room_fd = -1;
    }
    return ring.running;
}

void out_stop(void)
{
    if (!ring.running) return;
    out_sync();
    {
        std::lock_guard<std::mutex> lock(ring.mu);
        ring.stop = true;
    }
    ring.more.notify_one();
    ring.thread.join();
    ring.running = false;
}

bool out_room(void)
{
    if (!ring.running) return true;
    std::lock_guard<std::mutex> lock(ring.mu);
    if (RING - (ring.tail - ring.head) >= ROOM_MIN) return true;
    ring.want_room = true;
    return false;
}

int out_wait_fd(void)
{
    if (!ring.running) return -1;
    std::lock_guard<std::mutex> lock(ring.mu);
    return ring.want_room ? ring.room_fd : -1;
}

void out_woken(void)
{
    eventfd_t v;
    eventfd_read(ring.room_fd, &v);
}

bool out_read(void)
{
    if (!ring.running) {
        // No parser thread: parse here, after the terminal has it.
        static char buf[READ_MAX];
        ssize_t n = read(kit.master, buf, sizeof buf);
        if (n < 0) return errno == EAGAIN || errno == EINTR;
        if (n == 0) return false;
        term_write(buf, (size_t)n);
        store_write(&kit.store, buf, (size_t)n);
        return true;
    }
    size_t at, room;
    {
        std::lock_guard<std::mutex> lock(ring.mu);
        at = ring.tail % RING;
        room = std::min({RING - (ring.tail - ring.head), (size_t)RING - at, (size_t)READ_MAX});
    }
    if (room == 0) return true;
    ssize_t n = read(kit.master, ring.bytes + at, room);
    if (n < 0) return errno == EAGAIN || errno == EINTR;  // EIO: the last slave closed
    if (n == 0) return false;
    bool idle;
    {
        std::lock_guard<std::mutex> lock(ring.mu);
        idle = ring.tail == ring.head;
        ring.tail += (size_t)n;
        if (idle && n <= INLINE_MAX) ring.head = ring.tail;  // parsed below, here
    }
    if (idle && n <= INLINE_MAX) {
        // An echo or a prompt: parsed here after the terminal has it, which
        // costs less than waking the parser (idle, it is not in the store).
        term_write(ring.bytes + at, (size_t)n);
        store_write(&kit.store, ring.bytes + at, (size_t)n);
        return true;
    }
    // The parser starts on it while the terminal takes it.
    if (idle) ring.more.notify_one();
    term_write(ring.bytes + at, (size_t)n);
    return true;
}

void out_sync(void)
{
    if (!ring.running) return;
    std::unique_lock<std::mutex> lock(ring.mu);
    ring.want_sync = true;
    ring.caught_up.wait(lock, [] { return ring.head == ring.tail; });
    ring.want_sync = false;
}
