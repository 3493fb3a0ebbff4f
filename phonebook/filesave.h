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
    FILE *f;             // where the new contents go
    char name[VOLFILE];  // the file replaced: the end of name's links
    char temp[VOLFILE];  // the new file beside it; "" when name itself is rewritten
};

// Begins saving name through a new file called tempname in the directory
// of the file name stands for. When no file can be made there but the old
// one may be written, the old one is rewritten in place. create is 1 when
// a missing name may be made, 0 when it must exist. 0 with s->f open;
// -1 (errno set) when the file exists but may not be written, is missing
// and may not be made, or cannot be written at all.
int file_begin(struct filesave *s, const char *name, const char *tempname, int create);

// Ends the save begun by file_begin. ok is 0 when a write to s->f already
// failed. Flushes the new contents to disk, closes them, renames the new
// file over the old one and commits the directory. 0 when the new
// contents are in place; -1 otherwise, the new file removed and the old
// one untouched (rewritten in place: as far as it got).
int file_replace(struct filesave *s, int ok);

#endif
