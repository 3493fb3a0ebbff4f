// The directory of the running program, trailing slash included; every
// data file name is volpath followed by the file's own name.
#ifndef RINGBOX_VOLPATH_H
#define RINGBOX_VOLPATH_H

#include "dos.h"

extern char volpath[MAXPATH];

enum { VOLFILE = MAXPATH + 16 };  // room for volpath and a file's name

// volpath from argument 0 (the program's full path).
void set_volpath(const char *argv0);

// out (VOLFILE bytes) = volpath followed by name.
void volfile(char *out, const char *name);

#endif
