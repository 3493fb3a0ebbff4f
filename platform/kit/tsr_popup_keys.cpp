// The pop-up's keyboard: the terminal's keys into the BIOS keyboard queue
// while the session is held, through the term room's key reader. The
// registration is served meanwhile: a program in the session that asks
// for the copy while it is up (a job running ringbox or its quit) finds it.
#include "tsr_popup.h"
#include "tsr_reg.h"
#include "tsr_session.h"

int kit_popup_wait(kit_popup *p, int timeout_ms)
{
    const long long until = keyread_deadline(timeout_ms);
    enum { SLOT_SIGNALS, SLOT_REGISTRATION, SLOTS };
    for (;;) {
        pollfd others[SLOTS] = {{p->sigfd, POLLIN, 0}, {reg_fd(), POLLIN, 0}};
        switch (keyread_wait(&p->keys, others, SLOTS, until)) {
        case KEYREAD_KEYS: return 1;
        case KEYREAD_TIME: return 0;
        case KEYREAD_GONE: session_end(p->session, 0);  // the terminal hung up
        case KEYREAD_OTHER:
            if (others[SLOT_SIGNALS].revents && session_signals(p->session)) {
                // A new size: everything drawn again.
                view_resize(p->view, p->term->rows, p->term->cols);
                kit_popup_present(p);
            }
            if (others[SLOT_REGISTRATION].revents) reg_service();
        }
    }
}

void kit_popup_feed(kit_popup *p, const std::string &typed)
{
    keyread_init(&p->keys, p->term->in);
    kit_term_popup_answers(p->term, &p->keys);
    if (!typed.empty()) keyread_feed(&p->keys, (const uint8_t *)typed.data(), typed.size());
}
