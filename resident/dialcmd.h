// "ringbox dial NUMBER": one number, given on the command line or as a
// tel: link, dialed through the pop-up's dialer.
#ifndef RINGBOX_DIALCMD_H
#define RINGBOX_DIALCMD_H

// The number text and kind (NUM_LOCAL or NUM_AREA) the pop-up would find
// in arg written on a line of its own; tel: links have their +1 and
// visual separators taken off first. NUM_NONE when it is no number ringbox
// can dial, with *why saying what is wrong. text holds NUMTEXT_MAX + 1
// bytes.
int dial_read(const char *arg, char *text, const char **why);

// The command: argv[1] is "dial". Its exit status: 0 dialed and logged,
// 1 refused or failed (said on standard error), 2 wrong usage. volpath
// must be set.
int dial_command(int argc, char *argv[]);

#endif
