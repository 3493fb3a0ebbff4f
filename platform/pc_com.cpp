// Serial ports. Until a port can be reached, every call answers with the
// time-out bit, as the BIOS does for a port that is not there.
#include "pc.h"

void pc_int14(union REGS *, union REGS *out) { out->h.ah = 0x80; }
