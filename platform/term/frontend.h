// The front ends as the kit uses them: the key decoder that reads the
// terminal's bytes into BIOS keystrokes. A program links one front end,
// pc_term (pc_term.h) or pc_headless (headless.h, for tests).
#ifndef RINGBOX_FRONTEND_H
#define RINGBOX_FRONTEND_H

#include "keydecode.h"

#endif
