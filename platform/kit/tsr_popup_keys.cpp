// The pop-up's keyboard: the terminal's keys into the BIOS keyboard queue
// while the session is held; a resize redraws, a hang-up ends the session.
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "pc.h"
#include "tsr_popup.h"
#include "tsr_session.h"

namespace {

// Only the keystrokes: what is pasted into the pop-up is typed into it.
int push_key(const key_event *e, void *)
{
    if (e->kind == KE_KEY) pc_key_push(e->key, e->shift);
    return 0;
}

}  // namespace

int kit_popup_wait(kit_popup *p, int timeout_ms)
{
    for (;;) {
        int wait = timeout_ms;
        if (keydec_pending(&p->keys) && (wait < 0 || wait > KEYDEC_TIMEOUT_MS)) wait = KEYDEC_TIMEOUT_MS;
        pollfd fds[2] = {{p->term->in, POLLIN, 0}, {p->sigfd, POLLIN, 0}};
        int n = poll(fds, 2, wait);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {
            if (keydec_pending(&p->keys)) {
                keydec_timeout(&p->keys, push_key, nullptr);
                if (pc_key_count()) return 1;
                if (timeout_ms < 0) continue;
            }
            return 0;
        }
        if (fds[1].revents && session_signals(p->session)) {
            // A new size: everything drawn again.
            view_resize(p->view, p->term->rows, p->term->cols);
            kit_popup_present(p);
        }
        if (fds[0].revents) {
            uint8_t buf[4096];
            ssize_t got = read(p->term->in, buf, sizeof buf);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) session_end(p->session, 0);  // the terminal hung up
            keydec_feed(&p->keys, buf, (size_t)got, push_key, nullptr);
            if (pc_key_count()) return 1;
        }
        if (timeout_ms >= 0) return pc_key_count() ? 1 : 0;
    }
}

void kit_popup_feed(kit_popup *p, const std::string &typed)
{
    keydec_init(&p->keys);
    if (!typed.empty()) keydec_feed(&p->keys, (const uint8_t *)typed.data(), typed.size(), push_key, nullptr);
}
