// The first start in a new program directory (a user's fresh data
// directory): the default settings written there, and the user told where
// the files are kept.
#ifndef RINGBOX_FIRSTRUN_H
#define RINGBOX_FIRSTRUN_H

// When this start made volpath's directory: ringbox.par with the default
// settings (as parinit writes it) and a note on standard output saying
// where the files are. Again in the same run, only the note. Nothing
// otherwise. volpath must be set.
void first_run(void);

#endif
