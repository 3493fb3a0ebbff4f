// The terminal front end (library pc_term), chosen by the program's main
// with pc_frontend_set(&term_frontend), or conio_open() where only the
// public headers are seen. It starts on the first use of the screen or
// keyboard. A terminal smaller than 80 x 24 is refused with a message and
// exit status 1 before anything is drawn; on 80 x 24 the PC's 25th row is
// not shown, a larger one shows the screen at its top-left. The terminal is
// put back on exit, exit(-1), SIGINT, SIGTERM, SIGHUP, SIGQUIT and the
// fatal signals (those are raised again afterwards), and when job control
// stops and continues the program; the caller's cursor with it.
#ifndef RINGBOX_PC_TERM_H
#define RINGBOX_PC_TERM_H

struct pc_frontend;
extern const struct pc_frontend term_frontend;

#endif
