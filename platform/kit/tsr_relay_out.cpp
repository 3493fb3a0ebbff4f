// The session's output: each read of the pty goes into a ring, from which
// the sender thread writes it to the real terminal as it is and the parser
// thread feeds the screen store; so reading the pty, writing the terminal
// and parsing go on side by side, as a pipeline. The ring is bounded:
// while the terminal or the parser is behind, the pty is not read, and the
// session's program waits as it would for a slow terminal. Nothing is read
// while a pop-up holds the session.
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "tsr_kit.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Small enough that the parser catches up within a millisecond when the
// hotkey comes while output floods. SEND_MAX, what may wait for the
// terminal: enough to keep it busy while the pty is read, little enough
// for it to take in a millisecond or so when the hotkey comes.
enum {
    RING = 131072,
    READ_MAX = 16384,
    SEND_MAX = 65536,
    PARSE_MAX = 8192,
    ROOM_MIN = 4096,
    INLINE_MAX = 256,
    BEHIND = 4096
};
// While it passes a flood the parser lets this much gather before it goes
// on, so that it finds more than a screenful to pass instead of parsing
// the last lines of every read; it waits no longer than GATHER_MS for it,
// nor once the relay needs room or the hotkey needs the store.
enum { GATHER = 16384, GATHER_MS = 2 };

struct output_ring {
    char *bytes;
    size_t head, sent, tail;  // parsed, written to the terminal and read,
                              // counted from the start
    bool stop;
    bool want_room;     // the relay waits for room
    bool want_sync;     // the main thread waits for the terminal and the
                        // parser to catch up
    bool passing;       // the parser last caught up by passing lines: the
                        // relay may run further ahead of it
    bool gathering;     // the parser waits for the tail to reach gather_at
    size_t gather_at;
    std::mutex mu;
    std::condition_variable more, to_send, caught_up;
    int room_fd = -1;   // readable when room came for a waiting relay
    std::thread parser, sender;
    bool running;
};
output_ring ring;

// The ring's pages are mapped twice, one mapping after the other: the bytes
// from any place in it run on unbroken across its end, so that a read of
// the pty and a stretch for the parser or the sender are never cut in two
// there.
bool ring_map(void)
{
    int fd = memfd_create("ringbox-output", MFD_CLOEXEC);
    if (fd < 0) return false;
    void *base = MAP_FAILED;
    if (ftruncate(fd, RING) == 0) base = mmap(nullptr, 2 * RING, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    bool ok = base != MAP_FAILED;
    for (int half = 0; ok && half < 2; half++)
        ok = mmap(static_cast<char *>(base) + half * RING, RING, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd,
                  0) != MAP_FAILED;
    close(fd);
    if (!ok) {
        if (base != MAP_FAILED) munmap(base, 2 * RING);
        return false;
    }
    ring.bytes = static_cast<char *>(base);
    return true;
}

// Output the parser cannot pass is let ahead of it by a quarter of the
// ring only, so that it catches up within a couple of milliseconds when
// the hotkey comes.
size_t ring_limit(void) { return ring.passing ? RING : RING / 4; }

// Under ring.mu, as every use of the counts.
size_t parse_room(void) { return ring_limit() - std::min(ring_limit(), ring.tail - ring.head); }
size_t send_room(void) { return SEND_MAX - std::min((size_t)SEND_MAX, ring.tail - ring.sent); }
size_t room_left(void) { return std::min(parse_room(), send_room()); }
bool all_done(void) { return ring.head == ring.tail && ring.sent == ring.tail; }

// After the parser or the sender went on: the relay waiting for room, or
// the main thread for both to catch up, is told.
void went_on(void)
{
    bool room = false, done = false;
    {
        std::lock_guard<std::mutex> lock(ring.mu);
        if (ring.want_room && room_left() >= ROOM_MIN) {
            ring.want_room = false;
            room = true;
        }
        done = ring.want_sync && all_done();
    }
    if (room) eventfd_write(ring.room_fd, 1);
    if (done) ring.caught_up.notify_one();
}

// Into the ring with stores that pass the relay's cache by: the sender and
// the parser read the lines on other cores, and the relay writes them
// again only a ring later; so it never waits for a line to be given back.
void ring_copy(char *to, const char *from, size_t n)
{
#if defined(__SSE2__)
    while (n && ((uintptr_t)to & 15)) {
        *to++ = *from++;
        n--;
    }
    for (; n >= 16; n -= 16, to += 16, from += 16)
        _mm_stream_si128(reinterpret_cast<__m128i *>(to), _mm_loadu_si128(reinterpret_cast<const __m128i *>(from)));
    _mm_sfence();  // before the tail that shows them is set
#endif
    std::memcpy(to, from, n);
}

// Until the terminal has said where its cursor was when the session began,
// the store takes nothing: what the session writes meanwhile waits here
// and goes in after the cursor's place, or without it once the answer is
// overdue, too much has waited, or the store is wanted. Only the store's
// owner touches it.
enum { HOLD_MAX = 65536 };
struct store_hold {
    bool on;
    long long until_ms;
    std::string early;
};
store_hold hold;

long long now_ms(void)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

void parse(const char *p, size_t n)
{
    if (hold.on) {
        hold.early.append(p, n);
        if (hold.early.size() >= HOLD_MAX || now_ms() >= hold.until_ms) out_store_start(nullptr, 0);
    } else {
        store_write(&kit.store, p, n);
    }
}

// Behind the relay, the parser leaves whole lines unparsed that the lines
// after them scroll off the screen anyway (only their pens are taken); so
// it catches up with a flood of text at the speed the terminal takes it.
// Only from the ground state, as the store's filter stands (never inside a
// string, whose end it would pass). The bytes it went past; *simple, how
// far the bytes were plain lines.
size_t pass_lines(size_t at, size_t avail, size_t *simple)
{
    *simple = 0;
    if (hold.on) return 0;
    std::string pens;
    size_t cut = store_skippable(&kit.store, ring.bytes + at, avail, &pens, simple);
    if (cut) parse(pens.data(), pens.size());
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
    // After lines passed, the last screenful is left unparsed while the
    // flood goes on: the lines after it pass it too. It is parsed once the
    // output pauses or the store is wanted.
    size_t held = 0;
    bool hurry = false;  // the store is wanted, or the output paused: no waiting
    for (;;) {
        size_t at, n, avail;
        bool flush;
        {
            std::unique_lock<std::mutex> lock(ring.mu);
            if (!held) ring.more.wait(lock, [] { return ring.stop || ring.tail != ring.head; });
            bool quiet = false;
            if ((held || ring.passing) && !hurry && !ring.want_sync && !ring.want_room) {
                ring.gather_at = ring.head + held + GATHER;
                ring.gathering = true;
                quiet = !ring.more.wait_for(lock, std::chrono::milliseconds(GATHER_MS), [] {
                    return ring.stop || ring.want_sync || ring.want_room || ring.tail >= ring.gather_at;
                });
                ring.gathering = false;
            }
            if (ring.stop) return;
            flush = hurry || quiet || ring.want_sync;
            at = ring.head % RING;
            avail = ring.tail - ring.head;
            n = std::min(avail, (size_t)PARSE_MAX);
        }
        const bool behind = avail >= BEHIND;
        size_t simple = 0;
        size_t passed = behind ? pass_lines(at, avail, &simple) : 0;
        {
            std::lock_guard<std::mutex> lock(ring.mu);
            ring.passing = passed > 0;
        }
        held = 0;
        if (passed) {
            n = passed;
            // Only plain lines after the cut: held for the next lines to pass.
            if (!flush && simple == avail) held = avail - passed;
        } else {
            if (behind) n = to_line_end(at, n);
            parse(ring.bytes + at, n);
        }
        {
            std::lock_guard<std::mutex> lock(ring.mu);
            ring.head += n;
            // Once wanted, the store is caught up before the parser waits again.
            hurry = flush && ring.head != ring.tail;
        }
        went_on();
    }
}

void sender_main(void)
{
    for (;;) {
        size_t at, n;
        {
            std::unique_lock<std::mutex> lock(ring.mu);
            ring.to_send.wait(lock, [] { return ring.stop || ring.sent != ring.tail; });
            if (ring.sent == ring.tail) return;  // stopped
            at = ring.sent % RING;
            n = std::min(ring.tail - ring.sent, (size_t)READ_MAX);
        }
        term_write(ring.bytes + at, n);
        {
            std::lock_guard<std::mutex> lock(ring.mu);
            ring.sent += n;
        }
        went_on();
    }
}

} // namespace

bool out_start(void)
{
    if (!ring.bytes && !ring_map()) return false;  // parsed in the relay, then
    ring.room_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (ring.room_fd < 0) return false;
    try {
        ring.parser = std::thread(parser_main);
        ring.sender = std::thread(sender_main);
    } catch (...) {
        if (ring.parser.joinable()) {  // the sender could not start
            {
                std::lock_guard<std::mutex> lock(ring.mu);
                ring.stop = true;
            }
            ring.more.notify_one();
            ring.parser.join();
            ring.stop = false;
        }
        close(ring.room_fd);
        ring.room_fd = -1;
        return false;
    }
    ring.running = true;
    return true;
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
    ring.to_send.notify_one();
    ring.parser.join();
    ring.sender.join();
    ring.running = false;
}

bool out_room(void)
{
    if (!ring.running) return true;
    std::lock_guard<std::mutex> lock(ring.mu);
    if (room_left() >= ROOM_MIN) return true;
    ring.want_room = true;
    if (ring.gathering && parse_room() < ROOM_MIN) ring.more.notify_one();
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
    // Read where it stays in this core's cache for the copy.
    static char buf[READ_MAX];
    if (!ring.running) {
        // No parser thread: parse here, after the terminal has it.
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
        room = std::min(room_left(), (size_t)READ_MAX);
    }
    if (room == 0) return true;
    ssize_t n = read(kit.master, buf, room);
    if (n < 0) return errno == EAGAIN || errno == EINTR;  // EIO: the last slave closed
    if (n == 0) return false;
    bool here;
    {
        std::lock_guard<std::mutex> lock(ring.mu);
        here = (size_t)n <= INLINE_MAX && all_done();
        if (here) ring.head = ring.sent = ring.tail += (size_t)n;
    }
    if (here) {
        // An echo or a prompt, when nothing waits: written and parsed here,
        // which costs less than waking the other two.
        term_write(buf, (size_t)n);
        parse(buf, (size_t)n);
        return true;
    }
    ring_copy(ring.bytes + at, buf, (size_t)n);
    bool wake_sender, wake_parser;
    {
        std::lock_guard<std::mutex> lock(ring.mu);
        wake_sender = ring.sent == ring.tail;
        wake_parser = ring.head == ring.tail;
        ring.tail += (size_t)n;
        wake_parser = wake_parser || (ring.gathering && ring.tail >= ring.gather_at);
    }
    if (wake_sender) ring.to_send.notify_one();
    if (wake_parser) ring.more.notify_one();
    return true;
}

void out_drain(void)
{
    if (!ring.running) return;
    std::unique_lock<std::mutex> lock(ring.mu);
    if (all_done()) return;  // idle: the parser is not woken for nothing
    ring.want_sync = true;
    if (ring.gathering) ring.more.notify_one();
    ring.caught_up.wait(lock, all_done);
    ring.want_sync = false;
}

void out_sync(void)
{
    out_drain();
    if (hold.on) out_store_start(nullptr, 0);
}

void out_hold_store(int ms)
{
    hold.on = true;
    hold.until_ms = now_ms() + ms;
}

void out_store_start(const char *move, size_t n)
{
    if (!hold.on) return;
    hold.on = false;
    if (n) store_write(&kit.store, move, n);
    if (!hold.early.empty()) store_write(&kit.store, hold.early.data(), hold.early.size());
    std::string().swap(hold.early);
}
