// Saving a data file whole: the new contents go to a file beside the old
// one, which is flushed to disk and renamed over it, so that a reader, a
// crash or a full disk meets the whole old file or the whole new one.
#ifndef RINGBOX_FILESAVE_H
#define RINGBOX_FILESAVE_H

#include <cstdio>

// Ends the writing of f, opened on temp: flushes it to disk, closes it and
// renames it over name. ok is 0 when a write to f already failed. 0 when
// the new file has taken the old one's place; -1, with temp removed and
// name untouched, otherwise.
int file_replace(FILE *f, const char *temp, const char *name, int ok);

#endif
