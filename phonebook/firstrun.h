// The first start in a user's data directory: the default settings
// written there, and the user told where the files are kept.
#ifndef RINGBOX_FIRSTRUN_H
#define RINGBOX_FIRSTRUN_H

// When volpath is the user's data directory and holds no ringbox.par yet:
// ringbox.par with the default settings (as parinit writes it) and a note
// on standard output saying where the files are; again in the same run,
// the note again. Nothing otherwise. volpath must be set.
void first_run(void);

#endif
