// Keys from the real terminal on their way to the session: the hotkey and
// the answers to the kit's own queries taken out, every other byte passed
// on unchanged, read by the same decoder as the pop-up's keyboard.
#ifndef RINGBOX_TSR_RELAY_IN_H
#define RINGBOX_TSR_RELAY_IN_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "keydecode.h"

// The hotkey as the terminal sends it: ESC and the character in one read,
// or the modifier-encoded forms (CSI c;m u and CSI 27;m;c ~), for the BIOS
// keystroke with this scan code and exactly these four low shift flags.
struct hk_match {
    uint8_t scan, shift;
};
// Length of the hotkey sequence at buf[0], or 0 when none starts there.
size_t hotkey_at(const hk_match *h, const uint8_t *buf, size_t n);

// One read from the terminal, split: the bytes for the session's program
// go to `pass`. True when the read holds the hotkey: it is taken out, and
// the bytes after it, typed into the pop-up, go to `after`. Every byte is
// one of these three. Inside a bracketed paste there is no hotkey; the
// paste's start and end may be split between reads.
struct key_relay {
    hk_match hk;
    bool enabled;      // false: the hotkey passes on like any key
    bool in_paste;     // inside a bracketed paste
    key_decoder keys;  // the keys as they come, across reads (a zeroed one is fresh)
};
bool relay_keys(key_relay *r, const uint8_t *buf, size_t n, std::string &pass, std::string &after);

// The answers among the keys, as the key decoder reads them: `take` tells
// of each event whether it is keys, an answer taken out, or the last
// answer (every byte after it is keys). Set keys.cursor_due while the
// cursor's place is due.
enum { ANSWER_KEYS, ANSWER_TAKEN, ANSWER_LAST };
struct answer_split {
    key_decoder keys;
    std::string held;  // the start of an answer the last read may have cut
    int (*take)(const key_event *e, void *arg);
    void *arg;
};
// One read: the answers taken out, the rest appended to *keys. With
// `wait`, the start of an answer the read may have cut is held for the
// next read; without, what was held is keys too. Held bytes that are no
// answer go to *earlier, apart: they came in reads of their own (an Esc
// held and a D in the next read are not Alt-Shift-D).
void answers_split(answer_split *s, const uint8_t *buf, size_t n, bool wait, std::string *earlier, std::string *keys);

#endif
