// The host of a resident copy, chosen once at the start: the session host
// (the copy keeps the user's shell in a session of its own, registered for
// the programs inside it) or the tmux host (the copy is a binding of its
// hotkey in the tmux server, each pop-up a tmux pop-up over the pane).
// tsr.h's look-up, hotkey check, install and release are the chosen
// host's.
#ifndef RINGBOX_TSR_HOST_H
#define RINGBOX_TSR_HOST_H

#include <cstdint>

#include "tsr_kind.h"

struct kit_host {
    // As tsr_find, tsr_check_hotkey, tsr_install and tsr_release of tsr.h.
    int (*find)(const char *id, uint16_t *tsrnum);
    // As tsr_can_install.
    int (*can_install)(uint8_t scan, uint8_t shift);
    int (*check_hotkey)(uint8_t scan);
    int (*install)(uint8_t scan, uint8_t shift, uint16_t flags, const term_kind &kind);
    int (*release)(uint16_t tsrnum, const term_kind &kind);
    // The pop-up a binding calls for over its place (a tmux pane): the
    // program's exit status. Null for a host that pops up by itself.
    // `where` is the pane; its top left cell lies dx, dy from the pop-up's.
    int (*popup)(const char *where, int dx, int dy, const term_kind &kind);
};
extern const kit_host host_session, host_tmux;

#endif
