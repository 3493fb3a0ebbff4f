// "ringbox dial NUMBER": one number, given on the command line or as a
// tel: link, dialed through the pop-up's dialer.
#ifndef RINGBOX_DIALCMD_H
#define RINGBOX_DIALCMD_H

// The command's exit statuses: dialed and logged; not dialed (the number,
// the settings, the port or the modem refused it; said on standard
// error); wrong usage; dialed but not logged.
enum { DIALCMD_LOGGED = 0, DIALCMD_NOT_DIALED = 1, DIALCMD_USAGE = 2, DIALCMD_NOT_LOGGED = 3 };

// The command: argv[1] is "dial", then --wait (the result stays on the
// terminal until a key) and the number. Its exit status as above. volpath
// must be set.
int dial_command(int argc, char *argv[]);

#endif
