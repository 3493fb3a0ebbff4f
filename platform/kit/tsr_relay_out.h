// The session's output: each read goes into a ring, from which the sender
// thread writes it to the real terminal as it is and the parser thread
// feeds the screen store; so reading the pty, writing the terminal and
// parsing go on side by side, as a pipeline. The ring is bounded: while
// the terminal or the parser is behind, the pty is not read, and the
// session's program waits as it would for a slow terminal.
#ifndef RINGBOX_TSR_RELAY_OUT_H
#define RINGBOX_TSR_RELAY_OUT_H

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

// The output relay: what the main thread reads goes into a ring, from which
// the sender thread writes it to the terminal and the parser thread puts it
// into the store. Its callbacks and their `user` are set before out_start
// and not changed while the threads run; the rest is the relay's own.
// Ownership: "main" is the thread that calls the out_* functions; "mu"
// means only under `mu`; "store owner" is the parser thread, or the main
// thread for an echo parsed inline and between out_sync (or out_drain)
// and its next out_read.
struct out_relay {
    void *user = nullptr;
    // main: one read of the output as read(2) does it on a descriptor that
    // does not block (-1 with errno, EAGAIN when there is nothing; 0 at its end).
    ssize_t (*read)(void *user, char *buf, size_t n) = nullptr;
    // sender (main for an inline echo): all of it to the terminal.
    void (*write)(void *user, const char *p, size_t n) = nullptr;
    // store owner: bytes into the store, and how far the bytes may be passed
    // over unparsed (store_skippable: the pens to parse instead in *pens).
    void (*parse)(void *user, const char *p, size_t n) = nullptr;
    size_t (*skip)(void *user, const char *p, size_t n, std::string *pens, size_t *simple) = nullptr;

    char *bytes = nullptr;  // the ring (mapped twice); set once by out_start
    int room_fd = -1;       // eventfd, readable when room came for a waiting main
    bool running = false;   // main: the threads are up
    std::thread parser, sender;
    std::mutex mu;
    std::condition_variable more;       // parser waits: bytes to parse, or wanted
    std::condition_variable to_send;    // sender waits: bytes to write
    std::condition_variable caught_up;  // main waits in out_drain
    // mu: counts of bytes from the start: parsed (or passed), written to
    // the terminal, and read into the ring. Bytes from `filled` on are the
    // main thread's to read into; [sent, filled) the sender's and
    // [parsed, filled) the parser's to read.
    size_t parsed = 0, sent = 0, filled = 0;
    bool stop = false;       // mu: the threads end
    bool want_room = false;  // mu: main waits for room (room_fd told when it comes)
    bool want_sync = false;  // mu: main waits for the sender and the parser to catch up
    bool passing = false;    // mu: the parser last caught up by passing lines: the
                             // relay may run further ahead of it
    bool gathering = false;  // mu: the parser waits for `filled` to reach gather_at
    size_t gather_at = 0;    // mu
    // store owner: until the terminal says where its cursor was, the store
    // takes nothing; what came meanwhile waits in `early`.
    bool hold_on = false;
    long long hold_until_ms = 0;
    std::string early;
};
// Threads and ring; false when they cannot start (nothing is relayed then).
bool out_start(out_relay *r);
void out_stop(out_relay *r);
// Room for another read of the output.
bool out_room(out_relay *r);
// What the output has, to the terminal and the parser: one read, or several
// in a row while more keeps coming. False at the end of the output (every
// slave closed) or when the relay is not running.
bool out_read(out_relay *r);
// Readable when room came (after out_room said there was none).
int out_wait_fd(const out_relay *r);
// The room_fd's wake-up taken, once the poll saw it.
void out_clear_wake(out_relay *r);
// Wait until every byte read is on the terminal and in the store: both are
// then the main thread's until the next read. A held store takes what
// waited. out_drain: the same, leaving a held store held. Neither waits
// for a relay that is not running.
void out_sync(out_relay *r);
void out_drain(out_relay *r);
// At the start, before any output: for at most `ms` the store takes
// nothing, until its owner calls out_store_start with the bytes that put
// its cursor where the terminal's was; what came meanwhile follows them.
// Without an answer it starts by itself, once the time is over and more
// output comes, or with out_sync.
void out_hold_store(out_relay *r, int ms);
void out_store_start(out_relay *r, const char *move, size_t n);

#endif
