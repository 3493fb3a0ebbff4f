// The one key reader: poll, read, decode, held bytes timed out.
#include "keyread.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "clock.h"
#include "pc.h"

namespace {

// Turns a terminal's bytes into queued keystrokes. Bytes read here or handed in by a caller go
// through took to the decoder, which reports to push_key: keys go to the keyboard queue, other
// events to the reader's answer callback. Bytes the decoder holds back get a deadline in the
// reader, and keyread_wait shortens its poll to meet it.
struct pushing {
    key_reader *r;
    int *queued;
};

int push_key(const key_event *e, void *arg)
{
    pushing *p = static_cast<pushing *>(arg);
    if (e->kind == KE_KEY && pc_key_push(e->key, e->shift) == 0) ++*p->queued;
    if (e->kind != KE_KEY && p->r->answer) p->r->answer(e, p->r->answer_arg);
    return 0;
}

void took(key_reader *r, const uint8_t *buf, size_t n, int *queued)
{
    pushing p = {r, queued};
    keydec_feed(&r->keys, buf, n, push_key, &p);
    // Held bytes wait for more from the last read on.
    if (keydec_pending(&r->keys)) r->held_until_ms = clock_ms() + KEYDEC_TIMEOUT_MS;
}

}  // namespace

void keyread_init(key_reader *r, int fd)
{
    r->fd = fd;
    keydec_init(&r->keys);
    r->held_until_ms = 0;
    r->answer = nullptr;
    r->answer_arg = nullptr;
}

void keyread_feed(key_reader *r, const uint8_t *buf, size_t n)
{
    int queued = 0;
    took(r, buf, n, &queued);
}

long long keyread_deadline(int timeout_ms) { return timeout_ms < 0 ? -1 : clock_ms() + timeout_ms; }

int keyread_wait(key_reader *r, pollfd *others, int n, long long until_ms)
{
    int queued = 0;
    std::vector<pollfd> fds((size_t)n + 1);
    for (;;) {
        long long now = clock_ms();
        // Comes before the deadline test, so a lone ESC that falls due together with until_ms is
        // still delivered as a key.
        if (keydec_pending(&r->keys) && now >= r->held_until_ms) {
            pushing p = {r, &queued};
            keydec_timeout(&r->keys, push_key, &p);
        }
        if (queued) return KEYREAD_KEYS;
        if (until_ms >= 0 && now >= until_ms) return KEYREAD_TIME;
        long long wait = until_ms < 0 ? -1 : until_ms - now;
        // With 500 ms to the deadline and 30 left for held bytes, poll gets 30; with no deadline
        // (-1) it gets 30 too, not an endless wait.
        if (keydec_pending(&r->keys) && (wait < 0 || r->held_until_ms - now < wait)) wait = r->held_until_ms - now;
        fds[0] = {r->fd, POLLIN, 0};
        for (int i = 0; i < n; i++) fds[(size_t)i + 1] = {others[i].fd, POLLIN, 0};
        if (poll(fds.data(), fds.size(), (int)wait) < 0) {
            if (errno == EINTR) continue;
            return KEYREAD_GONE;
        }
        if (fds[0].revents) {
            uint8_t buf[4096];
            ssize_t got = read(r->fd, buf, sizeof buf);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return KEYREAD_GONE;
            if (got > 0) took(r, buf, (size_t)got, &queued);
            if (queued) return KEYREAD_KEYS;
        }
        bool other = false;
        // The loop does not stop at the first ready one, so each entry's revents is written;
        // hang-ups and errors count as ready too.
        for (int i = 0; i < n; i++) other |= (others[i].revents = fds[(size_t)i + 1].revents) != 0;
        if (other) return KEYREAD_OTHER;
    }
}
