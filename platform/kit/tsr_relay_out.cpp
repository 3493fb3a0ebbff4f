// The output relay's ring and threads. Nothing is read while a pop-up
// holds the session.
#include "tsr_relay_out.h"

#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "clock.h"

namespace {

// Small enough that the parser catches up within a millisecond when the
// hotkey comes while output floods. SEND_MAX, what may wait for the
// terminal: enough to keep it busy while the pty is read, little enough
// for it to take in a millisecond or so when the hotkey comes. BATCH, what
// reads one after another gather before the sender and the parser are
// told: about as much as the terminal's pty holds, so that the sender
// keeps it full.
enum {
    RING = 131072,
    READ_MAX = 16384,
    BATCH = 16384,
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
// What the held store keeps at most before it starts by itself.
enum { HOLD_MAX = 65536 };

// The ring's pages are mapped twice, one mapping after the other: the bytes
// from any place in it run on unbroken across its end, so that a read of
// the pty and a stretch for the parser or the sender are never cut in two
// there.
char *ring_map(void)
{
    int fd = memfd_create("ringbox-output", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    void *base = MAP_FAILED;
    if (ftruncate(fd, RING) == 0) base = mmap(nullptr, 2 * RING, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    bool ok = base != MAP_FAILED;
    for (int half = 0; ok && half < 2; half++)
        ok = mmap(static_cast<char *>(base) + half * RING, RING, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd,
                  0) != MAP_FAILED;
    close(fd);
    if (!ok) {
        if (base != MAP_FAILED) munmap(base, 2 * RING);
        return nullptr;
    }
    return static_cast<char *>(base);
}

// Under r->mu, as every use of the counts. Output the parser cannot pass
// is let ahead of it by a quarter of the ring only, so that it catches up
// within a couple of milliseconds when the hotkey comes.
size_t ring_limit(const out_relay *r) { return r->passing ? RING : RING / 4; }
size_t parse_room(const out_relay *r) { return ring_limit(r) - std::min(ring_limit(r), r->filled - r->parsed); }
size_t send_room(const out_relay *r) { return SEND_MAX - std::min((size_t)SEND_MAX, r->filled - r->sent); }
size_t room_left(const out_relay *r) { return std::min(parse_room(r), send_room(r)); }
bool all_done(const out_relay *r) { return r->parsed == r->filled && r->sent == r->filled; }

// After the parser or the sender went on: main, waiting for room or for
// both to catch up, is told.
void tell_main(out_relay *r)
{
    bool room = false, done = false;
    {
        std::lock_guard<std::mutex> lock(r->mu);
        if (r->want_room && room_left(r) >= ROOM_MIN) {
            r->want_room = false;
            room = true;
        }
        done = r->want_sync && all_done(r);
    }
    if (room) eventfd_write(r->room_fd, 1);
    if (done) r->caught_up.notify_one();
}

// The store owner's way into the store, through the hold at the start.
void parse(out_relay *r, const char *p, size_t n)
{
    if (!r->hold_on) {
        r->parse(r->user, p, n);
        return;
    }
    r->early.append(p, n);
    if (r->early.size() >= HOLD_MAX || clock_ms() >= r->hold_until_ms) out_store_start(r, nullptr, 0);
}

// Behind the relay, the parser leaves whole lines unparsed that the lines
// after them scroll off the screen anyway (only their pens are taken); so
// it catches up with a flood of text at the speed the terminal takes it.
// The store says how far, only from its filter's ground state (never
// inside a string, whose end it would pass). The bytes it went past;
// *simple, how far the bytes were plain lines.
size_t pass_lines(out_relay *r, size_t at, size_t avail, size_t *simple)
{
    *simple = 0;
    if (r->hold_on) return 0;
    std::string pens;
    size_t cut = r->skip(r->user, r->bytes + at, avail, &pens, simple);
    if (cut) parse(r, pens.data(), pens.size());
    return cut;
}

// A chunk for the parser when it is behind ends at a line's end, where the
// next may be passed.
size_t to_line_end(const out_relay *r, size_t at, size_t n)
{
    for (size_t i = n; i >= 2; i--)
        if (r->bytes[at + i - 1] == '\n' && r->bytes[at + i - 2] == '\r') return i;
    return n;
}

void parser_main(out_relay *r)
{
    // After lines passed, the last screenful is left unparsed while the
    // flood goes on: the lines after it pass it too. It is parsed once the
    // output pauses or the store is wanted.
    size_t held_back = 0;
    bool no_waiting = false;  // the store is wanted, or the output paused
    for (;;) {
        size_t at, n, avail;
        bool parse_all;  // nothing is held back this time
        {
            std::unique_lock<std::mutex> lock(r->mu);
            if (!held_back) r->more.wait(lock, [r] { return r->stop || r->filled != r->parsed; });
            bool paused = false;  // no more output came while it gathered
            if ((held_back || r->passing) && !no_waiting && !r->want_sync && !r->want_room) {
                r->gather_at = r->parsed + held_back + GATHER;
                r->gathering = true;
                paused = !r->more.wait_for(lock, std::chrono::milliseconds(GATHER_MS), [r] {
                    return r->stop || r->want_sync || r->want_room || r->filled >= r->gather_at;
                });
                r->gathering = false;
            }
            if (r->stop) return;
            parse_all = no_waiting || paused || r->want_sync;
            at = r->parsed % RING;
            avail = r->filled - r->parsed;
            n = std::min(avail, (size_t)PARSE_MAX);
        }
        const bool behind = avail >= BEHIND;
        size_t simple = 0;
        size_t passed = behind ? pass_lines(r, at, avail, &simple) : 0;
        {
            std::lock_guard<std::mutex> lock(r->mu);
            r->passing = passed > 0;
        }
        held_back = 0;
        if (passed) {
            n = passed;
            // Only plain lines after the cut: held for the next lines to pass.
            if (!parse_all && simple == avail) held_back = avail - passed;
        } else {
            if (behind) n = to_line_end(r, at, n);
            parse(r, r->bytes + at, n);
        }
        {
            std::lock_guard<std::mutex> lock(r->mu);
            r->parsed += n;
            // Once wanted, the store is caught up before the parser waits again.
            no_waiting = parse_all && r->parsed != r->filled;
        }
        tell_main(r);
    }
}

void sender_main(out_relay *r)
{
    for (;;) {
        size_t at, n;
        {
            std::unique_lock<std::mutex> lock(r->mu);
            r->to_send.wait(lock, [r] { return r->stop || r->sent != r->filled; });
            if (r->sent == r->filled) return;  // stopped
            at = r->sent % RING;
            n = std::min(r->filled - r->sent, (size_t)READ_MAX);
        }
        r->write(r->user, r->bytes + at, n);
        {
            std::lock_guard<std::mutex> lock(r->mu);
            r->sent += n;
        }
        tell_main(r);
    }
}

}  // namespace

bool out_start(out_relay *r)
{
    if (!r->bytes && !(r->bytes = ring_map())) return false;
    r->parsed = r->sent = r->filled = 0;
    r->stop = r->want_room = r->want_sync = r->passing = r->gathering = false;
    r->room_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (r->room_fd < 0) return false;
    try {
        r->parser = std::thread(parser_main, r);
        r->sender = std::thread(sender_main, r);
    } catch (...) {
        if (r->parser.joinable()) {  // the sender could not start
            {
                std::lock_guard<std::mutex> lock(r->mu);
                r->stop = true;
            }
            r->more.notify_one();
            r->parser.join();
            r->stop = false;
        }
        close(r->room_fd);
        r->room_fd = -1;
        return false;
    }
    r->running = true;
    return true;
}

void out_stop(out_relay *r)
{
    if (!r->running) return;
    out_sync(r);
    {
        std::lock_guard<std::mutex> lock(r->mu);
        r->stop = true;
    }
    r->more.notify_one();
    r->to_send.notify_one();
    r->parser.join();
    r->sender.join();
    r->running = false;
    close(r->room_fd);
    r->room_fd = -1;
    munmap(r->bytes, 2 * RING);
    r->bytes = nullptr;
}

bool out_room(out_relay *r)
{
    if (!r->running) return false;
    std::lock_guard<std::mutex> lock(r->mu);
    if (room_left(r) >= ROOM_MIN) return true;
    r->want_room = true;
    if (r->gathering && parse_room(r) < ROOM_MIN) r->more.notify_one();
    return false;
}

int out_wait_fd(const out_relay *r) { return r->running ? r->room_fd : -1; }

void out_clear_wake(out_relay *r)
{
    eventfd_t v;
    eventfd_read(r->room_fd, &v);
}

bool out_read(out_relay *r)
{
    if (!r->running) return false;
    size_t at, left;
    {
        std::lock_guard<std::mutex> lock(r->mu);
        at = r->filled % RING;
        left = room_left(r);  // only grows while main reads
    }
    if (left == 0) return true;
    // Straight into the ring: the room from `filled` on is main's alone.
    ssize_t n = r->read(r->user, r->bytes + at, std::min(left, (size_t)READ_MAX));
    if (n < 0) return errno == EAGAIN || errno == EINTR;  // EIO: the last slave closed
    if (n == 0) return false;
    bool inline_echo;
    {
        std::lock_guard<std::mutex> lock(r->mu);
        inline_echo = (size_t)n <= INLINE_MAX && all_done(r);
        if (inline_echo) r->parsed = r->sent = r->filled += (size_t)n;
    }
    if (inline_echo) {
        // An echo or a prompt, when nothing waits: written and parsed here,
        // which costs less than waking the other two.
        r->write(r->user, r->bytes + at, (size_t)n);
        parse(r, r->bytes + at, (size_t)n);
        return true;
    }
    // More output: a pty gives at most a few kilobytes a read, and the next
    // read waits only for the kernel to move on what the program wrote
    // meanwhile. Reads follow one another up to BATCH bytes without a poll
    // between them, and the sender and the parser are told once for them
    // all. The end of the output, or none for now, is for the next call.
    size_t got = (size_t)n;
    while (got < BATCH && left - got >= ROOM_MIN) {
        n = r->read(r->user, r->bytes + at + got, std::min(left - got, (size_t)READ_MAX));
        if (n <= 0) break;
        got += (size_t)n;
    }
    bool wake_sender, wake_parser;
    {
        std::lock_guard<std::mutex> lock(r->mu);
        wake_sender = r->sent == r->filled;
        wake_parser = r->parsed == r->filled;
        r->filled += got;
        wake_parser = wake_parser || (r->gathering && r->filled >= r->gather_at);
    }
    if (wake_sender) r->to_send.notify_one();
    if (wake_parser) r->more.notify_one();
    return true;
}

void out_drain(out_relay *r)
{
    if (!r->running) return;
    std::unique_lock<std::mutex> lock(r->mu);
    if (all_done(r)) return;  // idle: the parser is not woken for nothing
    r->want_sync = true;
    if (r->gathering) r->more.notify_one();
    r->caught_up.wait(lock, [r] { return all_done(r); });
    r->want_sync = false;
}

void out_sync(out_relay *r)
{
    out_drain(r);
    if (r->hold_on) out_store_start(r, nullptr, 0);
}

void out_hold_store(out_relay *r, int ms)
{
    r->hold_on = true;
    r->hold_until_ms = clock_ms() + ms;
}

void out_store_start(out_relay *r, const char *move, size_t n)
{
    if (!r->hold_on) return;
    r->hold_on = false;
    if (n) r->parse(r->user, move, n);
    if (!r->early.empty()) r->parse(r->user, r->early.data(), r->early.size());
    std::string().swap(r->early);
}
