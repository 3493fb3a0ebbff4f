// The guard: a small parent that holds the terminal's saved state and puts
// it back however the resident copy ends (killed hard included). main
// chooses it (tsr_guard in tsr.h); the session starts it when it installs.
#ifndef RINGBOX_TSR_GUARD_H
#define RINGBOX_TSR_GUARD_H

// Returns in the copy (the child); the guard itself exits with the copy's
// status. -1 when it cannot fork; 0 at once, with no guard, when main
// never chose it.
int guard_start(void);

#endif
