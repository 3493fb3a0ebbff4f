// A resident program's screen and keyboard are the kit's pop-up. Kept in a
// file of its own: a program (or test) that links another front end never
// pulls it in.
#include "pc.h"
#include "tsr_kit.h"

const pc_frontend *pc_default_frontend(void) { return &kit_frontend; }
