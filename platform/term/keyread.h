// The keys of a terminal as one reader takes them: its descriptor, the key
// decoder across reads, and when the bytes the decoder holds back (a lone
// ESC, a sequence not yet whole) are taken as they stand. The terminal
// front end's keyboard, a command's keys (fe_keys) and the kit's pop-up
// read through one each.
//
// A wait has an overall deadline, counted from when it was asked for,
// whatever comes meanwhile; held bytes have their own, KEYDEC_TIMEOUT_MS
// after the last read, kept across waits.
#ifndef RINGBOX_KEYREAD_H
#define RINGBOX_KEYREAD_H

#include <poll.h>

#include <cstddef>
#include <cstdint>

#include "keydecode.h"

struct key_reader {
    int fd;
    key_decoder keys;         // its table, if any, the caller's (keydec_set_table)
    long long held_until_ms;  // while the decoder holds bytes back
    // The answers the caller's queries are due (the decoder's cursor_due,
    // setting_due), when set: handed to it, not queued. Null after init.
    void (*answer)(const key_event *e, void *arg);
    void *answer_arg;
};

// A reader of fd with a fresh decoder.
void keyread_init(key_reader *r, int fd);
// Bytes that came from the terminal otherwise (typed ahead), as if read.
void keyread_feed(key_reader *r, const uint8_t *buf, size_t n);

// What ended a wait.
enum {
    KEYREAD_TIME,   // the deadline passed
    KEYREAD_KEYS,   // keystrokes went into the BIOS keyboard queue
    KEYREAD_OTHER,  // one of the others is readable (its revents): the caller's to take
    KEYREAD_GONE,   // the terminal hung up or cannot be read
};
// Reads the terminal until one of these, the deadline on clock_ms()'s
// clock (-1: none), watching the n other descriptors the caller waits on
// too (their events POLLIN). Keystrokes come before the others, a
// terminal gone before both. Only keystrokes are queued: paste marks and
// answers are not keys (what is pasted is typed).
int keyread_wait(key_reader *r, pollfd *others, int n, long long until_ms);
// The deadline timeout_ms from now (-1: none).
long long keyread_deadline(int timeout_ms);

#endif
