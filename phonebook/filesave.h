// Saving a data file whole: the new contents go to a file of their own
// beside the old one, which is flushed to disk and renamed over it, so
// that a reader, a crash or a full disk meets the whole old file or the
// whole new one. The new file keeps what the owner chose for the old:
// its mode and owner, and the link that leads to it.
#ifndef RINGBOX_FILESAVE_H
#define RINGBOX_FILESAVE_H

#include <cstdio>

#include "volpath.h"

struct filesave {
    FILE *f;    // where the new contents go
    FILE *old;  // rewritten in place: the old file; else null
    char *mem;  // in place: the new contents gathered in memory
    size_t memlen;
    long unit;           // in place: what one write holds whole (a record); 0: the whole file
    char name[VOLFILE];  // the file replaced: the end of name's links
    char temp[VOLFILE];  // the new file beside it; "" when name itself is rewritten
};

// Begins saving name through a new file beside the file name stands for,
// under a name made from tempname, whose six X's become a part no other
// save uses. When no file can be made there but the old one may be
// written, the old one is rewritten in place, unit bytes (a record) at a
// time, 0 for all at once. create is 1 when a missing name may be made, 0
// when it must exist. 0 with s->f open; -1 (errno set) when the file
// exists but may not be written, is not a regular file, is missing and
// may not be made, or cannot be written at all.
int file_begin(struct filesave *s, const char *name, const char *tempname, int create, long unit);

// Ends the save begun by file_begin. ok is 0 when a write to s->f already
// failed. Flushes the new contents to disk, closes them, renames the new
// file over the old one and commits the directory. 0 when the new
// contents are in place; -1 otherwise, the new file removed and the old
// one untouched. In place, the file first grows to its new size with the
// new contents' end, so that a full disk leaves the old contents whole;
// after that a crash leaves whole records, of the old contents or of the
// new. Two saves in place at once take turns: the later one is left.
int file_replace(struct filesave *s, int ok);

// The steps of a save, for a test that runs saves side by side or stops
// one between two steps; filesave_seam is null otherwise. In place there
// is no rename; each write in place is a step of its own.
enum { SAVE_MADE, SAVE_WRITTEN, SAVE_COMMITTED, SAVE_RENAMED, SAVE_PLACING };
extern void (*filesave_seam)(int step);

#endif
