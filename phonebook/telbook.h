// The editor's phone book: the ring of entries, the file ringbox.dat and
// the phone list browser over them.
//
// ringbox.dat is a sequence of 54-byte records, no header: name (40),
// area code (3), number (8), long-distance flag ('y' or 'n'), then LF CR.
#ifndef RINGBOX_TELBOOK_H
#define RINGBOX_TELBOOK_H

#include <cstddef>
#include <cstdint>

#include "browse.h"
#include "phone.h"

enum { MAXPHONES = 100 };  // entries that inserting can reach

// The ring: phonelist is the first entry (the file starts there),
// thisphone (browse.h) the current one, phonecount the number of entries.
// With no entries phonelist is a blank entry linked to itself (or null if
// not even that could be allocated).
extern struct phone_base *phonelist;
extern int16_t phonecount;

// Set when loading stopped before the end of the file (no memory, or a
// read error): the ring then lacks records, and writefile refuses to
// replace the file with it.
extern int phonecut;

// Every entry comes from phone_alloc and goes back through phone_free;
// tests replace them to run out of memory.
extern void *(*phone_alloc)(size_t size);
extern void (*phone_free)(void *p);

// A blank entry (texts all blanks, flag 'n') linked to itself, or null.
struct phone_base *phone_new(void);
void phone_blank(struct phone_base *p);

// Loads ringbox.dat, runs showlist on it and frees the ring. A missing
// file is created and the user led into entering the first entry.
void readfile(void);

// Loads ringbox.dat into the ring (readfile without the browser and the
// first entry). 1 when the file did not exist and was created, 0 when it
// was read, -1 when not even one entry could be allocated or the file
// holds more records than phonecount can count, 32,767 (the ring is then
// freed).
int loadfile(void);

// Frees the ring, placeholder included.
void freering(void);

// Rewrites ringbox.dat with the ring, through a new file renamed over the
// old one, so a reader always finds the whole old or the whole new file.
// 0; -1 when refused because loading was cut short (phonecut).
int writefile(void);

// A blank entry after thisphone, made thisphone; 0, or -1 when refused
// (100 entries, no memory).
int ins_phone(void);

// Deletes thisphone; the last one only after asking, and then a new one
// is entered in its place. 0.
int del_rec(void);

// The phone list browser over the ring.
int showlist(void);
int setbox(void);

// What the phone book asks of the program around it: callins inserts an
// entry and fills it in through the entry form (0, or -1 when nothing was
// inserted); exec2 runs one action of the phone book data-entry menu on
// thisphone (edit, insert, delete or none). The editor sets its own at
// start, tests theirs; until then an insert is a blank entry (ins_phone)
// and the menu does nothing.
struct telbook_host {
    int (*callins)(void);
    int (*exec2)(void);
};
void telbook_set_host(const struct telbook_host *host);

// The host's two routines, for the phone book's modules.
int telbook_callins(void);
int telbook_exec2(void);

#endif
