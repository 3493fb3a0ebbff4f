// The session's output: each read of the pty goes to the real terminal as
// it is, and into a ring from which the parser thread feeds the screen
// store. The ring is bounded: while the parser is behind, the pty is not
// read, and the session's program waits as it would for a slow terminal.
// Nothing is read while a pop-up holds the session.
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "tsr_kit.h"

namespace {

// Small enough that the parser catches up within a millisecond when the
// hotkey comes while output floods.
enum { RING = 131072, READ_MAX = 16384, PARSE_MAX = 8192, ROOM_MIN = 4096, INLINE_MAX = 256, BEHIND = 4096 };
// While it passes a flood the parser lets this much gather before it goes
// on, so that it finds more than a screenful to pass instead of parsing
// the last lines of every read; it waits no longer than GATHER_MS for it,
// nor once the relay needs room or the hotkey needs the store.
enum { GATHER = 8192, GATHER_MS = 2 };

struct output_ring {
    char bytes[RING];
    size_t head, tail;  // parsed and relayed, counted from the start
    bool stop;
    bool want_room;     // the relay waits for the parser to make room
    bool want_sync;     // the main thread waits for the parser to catch up
    bool passing;       // the parser last caught up by passing lines: the
                        // relay may run further ahead of it
    bool gathering;     // the parser waits for GATHER bytes
    std::mutex mu;
    std::condition_variable more, caught_up;
    int room_fd = -1;   // readable when room came for a waiting relay
    std::thread thread;
    bool running;
};
output_ring ring;

// Output the parser cannot pass is let ahead of it by a quarter of the
// ring only, so that it catches up within a couple of milliseconds when
// the hotkey comes.
size_t ring_limit(void) { return ring.passing ? RING : RING / 4; }

// The last two bytes parsed: CR LF is a line's start.
char parsed_last[2];

void parse(const char *p, size_t n)
{
    store_write(&kit.store, p, n);
    if (n >= 2) {
        parsed_last[0] = p[n - 2];
        parsed_last[1] = p[n - 1];
    } else if (n == 1) {
        parsed_last[0] = parsed_last[1];
        parsed_last[1] = p[0];
    }
}

// Behind the relay, the parser leaves whole lines unparsed that the lines
// after them scroll off the screen anyway (only their pens are taken); so
// it catches up with a flood of text at the speed the terminal takes it.
// The bytes it went past.
size_t pass_lines(size_t at, size_t avail)
{
    if (parsed_last[0] != '\r' || parsed_last[1] != '\n') return 0;
    std::string pens;
    size_t cut = store_skippable(&kit.store, ring.bytes + at, avail, &pens);
    if (cut) parse(pens.data(), pens.size());
    if (cut >= 2) {
        parsed_last[0] = '\r';
        parsed_last[1] = '\n';
    }
    return cut;
}

// A chunk for the parser when it is behind ends at a line's end, where the
// next may be passed.
size_t to_line_end(size_t at, size_t n)
{
    for (size_t i = n; i >= 2; i--)
        if (ring.bytes[at + i - 1] == '\n' && ring.bytes[at + i - 2] == '\r') return i;
    return n;
}

void parser_main(void)
{
    for (;;) {
        size_t at, n, avail;
        bool behind;
        {
            std::unique_lock<std::mutex> lock(ring.mu);
            ring.more.wait(lock, [] { return ring.stop || ring.tail != ring.head; });
            if (ring.passing && !ring.want_sync && !ring.want_room) {
                ring.gathering = true;
                ring.more.wait_for(lock, std::chrono::milliseconds(GATHER_MS), [] {
                    return ring.stop || ring.want_sync || ring.want_room || ring.tail - ring.head >= GATHER;
                });
                ring.gathering = false;
            }
            if (ring.stop) return;
            at = ring.head % RING;
            avail = std::min(ring.tail - ring.head, (size_t)RING - at);
            n = std::min(avail, (size_t)PARSE_MAX);
            behind = ring.tail - ring.head >= BEHIND;
        }
        // Passing goes on across a chunk parsed to reach a line's start.
        const bool line_start = parsed_last[0] == '\r' && parsed_last[1] == '\n';
        size_t passed = behind ? pass_lines(at, avail) : 0;
        if (!behind || line_start) {
            std::lock_guard<std::mutex> lock(ring.mu);
            ring.passing = passed > 0;
        }
        if (passed) {
            n = passed;
        } else {
            if (behind) n = to_line_end(at, n);
            parse(ring.bytes + at, n);
        }
        bool room = false, caught_up = false;
        {
            std::lock_guard<std::mutex> lock(ring.mu);
            ring.head += n;
            if (ring.want_room && ring_limit() - std::min(ring_limit(), ring.tail - ring.head) >= ROOM_MIN) {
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
    if (ring_limit() - std::min(ring_limit(), ring.tail - ring.head) >= ROOM_MIN) return true;
    ring.want_room = true;
    if (ring.gathering) ring.more.notify_one();
    return false;
}

int out_wait_fd(void) { return ring.running ? ring.room_fd : -1; }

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
        parse(buf, (size_t)n);
        return true;
    }
    size_t at, room;
    {
        std::lock_guard<std::mutex> lock(ring.mu);
        at = ring.tail % RING;
        room = std::min({ring_limit() - std::min(ring_limit(), ring.tail - ring.head), (size_t)RING - at,
                         (size_t)READ_MAX});
    }
    if (room == 0) return true;
    ssize_t n = read(kit.master, ring.bytes + at, room);
    if (n < 0) return errno == EAGAIN || errno == EINTR;  // EIO: the last slave closed
    if (n == 0) return false;
    bool idle, gathered;
    {
        std::lock_guard<std::mutex> lock(ring.mu);
        idle = ring.tail == ring.head;
        ring.tail += (size_t)n;
        if (idle && n <= INLINE_MAX) ring.head = ring.tail;  // parsed below, here
        gathered = ring.gathering && ring.tail - ring.head >= GATHER;
    }
    if (idle && n <= INLINE_MAX) {
        // An echo or a prompt: parsed here after the terminal has it, which
        // costs less than waking the parser (idle, it is not in the store).
        term_write(ring.bytes + at, (size_t)n);
        parse(ring.bytes + at, (size_t)n);
        return true;
    }
    // The parser starts on it while the terminal takes it.
    if (idle || gathered) ring.more.notify_one();
    term_write(ring.bytes + at, (size_t)n);
    return true;
}

void out_sync(void)
{
    if (!ring.running) return;
    std::unique_lock<std::mutex> lock(ring.mu);
    if (ring.head == ring.tail) return;  // idle: the parser is not woken for nothing
    ring.want_sync = true;
    if (ring.gathering) ring.more.notify_one();
    ring.caught_up.wait(lock, [] { return ring.head == ring.tail; });
    ring.want_sync = false;
}
