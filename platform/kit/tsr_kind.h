// What the real terminal is, as far as the kit's work differs by it:
// guessed from the environment once, when the kit starts, and passed to
// whatever asks.
#ifndef RINGBOX_TSR_KIND_H
#define RINGBOX_TSR_KIND_H

struct term_kind {
    bool tmux;    // inside tmux ($TMUX)
    bool screen;  // inside GNU screen ($STY)
    bool xterm;   // xterm itself, or the xterm behind the multiplexer ($XTERM_VERSION)
    // A DCS request it does not know shows nothing: VT-style parsers
    // (tmux's too) drop it; the Linux console prints it, and GNU screen
    // hands its text to its own terminal, which prints it.
    bool dcs_quiet;
    // The main screen stays while the alternate one is up. GNU screen
    // ignores the switch unless its altscreen is on, which it cannot be
    // asked.
    bool alt_screen_kept;
};

// The kind this process's environment tells.
term_kind term_kind_of_env(void);

#endif
