// The front ends as the kit uses them: the key decoder that reads the
// terminal's bytes into BIOS keystrokes. The program's main chooses its
// front end: pc_term's (pc_term.h) or pc_headless's (headless.h, tests).
#ifndef RINGBOX_FRONTEND_H
#define RINGBOX_FRONTEND_H

#include "keydecode.h"

#endif
