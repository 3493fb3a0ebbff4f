// The terminal front end (library pc_term). It starts on the first use of
// the screen or keyboard: pc_frontend_get() returns it. A terminal smaller
// than 80 x 25 is refused with a message and exit status 1 before anything
// is drawn; a larger one shows the screen at its top-left. The terminal is
// put back on exit, exit(-1), SIGINT, SIGTERM, SIGHUP, SIGQUIT and the
// fatal signals (those are raised again afterwards).
#ifndef RINGBOX_PC_TERM_H
#define RINGBOX_PC_TERM_H

// Put the terminal back now (modes, cursor, colours, alternate screen).
void term_stop(void);

#endif
