// "ringbox dial NUMBER": one number, given on the command line or as a
// tel: link, dialed through the pop-up's dialer.
#ifndef RINGBOX_DIALCMD_H
#define RINGBOX_DIALCMD_H

// The command: argv[1] is "dial". Its exit status: 0 dialed and logged,
// 1 refused or failed (said on standard error), 2 wrong usage. volpath
// must be set.
int dial_command(int argc, char *argv[]);

#endif
