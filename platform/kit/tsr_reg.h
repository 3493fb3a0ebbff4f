// Registration of a resident copy of the TSR kit: how programs started
// inside its session find it, ask it to leave, restart it and learn which
// hotkeys are taken.
//
// A resident copy listens on a Unix socket in a directory only its user
// may enter, put back if a cleaner removes it, and names it to its session
// in RINGBOX_TSR. Only the same user can connect, and gets an answer (the
// peer's credentials are checked too). A copy installed inside a session
// registers with its parent, so the chain of registrations is the set of
// resident programs a new one sits inside. A socket with no listener is a
// copy that has ended and counts as none. The client's side is
// tsr_reg_client.cpp, the copy's tsr_reg_server.cpp.
#ifndef RINGBOX_TSR_REG_H
#define RINGBOX_TSR_REG_H

#include <cstdint>

struct tsr_regstate {
    bool popup_enabled;  // false after an accepted release or while waiting to be released
};
extern tsr_regstate tsr_reg;

// The environment variable that names the control socket of the copy a
// session runs inside.
#define TSR_REG_ENV "RINGBOX_TSR"

// The session host's tsr_find, tsr_check_hotkey and tsr_release (tsr.h),
// over the copies this program sits inside.
int reg_find(const char *id, uint16_t *tsrnum);
int reg_check_hotkey(uint8_t scan);
int reg_release(uint16_t tsrnum);

// Registers the identifier last given to reg_find with this scan code and
// sets TSR_REG_ENV for the session's programs. 0, or -1 with a message on
// the standard error.
int reg_create(uint8_t scan);

// What the poll loop waits on (readable when a request comes in or goes
// on), -1 if none.
int reg_fd(void);

// Called when reg_fd() is readable: takes what has come in and answers the
// requests that are whole, never waiting for a peer. May change tsr_reg
// and calls tsr_hook(non-zero) on an accepted release.
void reg_service(void);

// At exit: removes the registration (the socket, and its directory when
// no other copy's socket is in it).
void reg_drop(void);

#endif
