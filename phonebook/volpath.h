// The directory of the running program, trailing slash included; every
// data file name is volpath followed by the file's own name.
#ifndef RINGBOX_VOLPATH_H
#define RINGBOX_VOLPATH_H

#include "dos.h"

extern char volpath[MAXPATH];

// volpath from argument 0 (the program's full path).
void set_volpath(const char *argv0);

#endif
