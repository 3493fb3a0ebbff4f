// The COM ports' tty devices, for tests and the platform.
#ifndef RINGBOX_PC_COM_H
#define RINGBOX_PC_COM_H

#include <termios.h>

#include "dos.h"

// COM1..COM4 are the ttys named by COM1..COM4 in this directory where
// present, else /dev/ttyS0..3, looked up each time a port is opened; one
// that is no serial line (a console, a UART the kernel has not found, a
// file) is a port that does not exist. The directory is the program's own
// unless set here (nullptr: back to the program's).
void pc_com_set_dir(const char *dir);

// The line settings function 00h last gave the port's tty, as asked:
// 0, or -1 when it has set none. (A pseudo-terminal keeps speed and stop
// bits but always reports 8 data bits and no parity.)
int pc_com_line(int port, struct termios *t);

// pc_com_close (dos.h) lets one port go after a call, pc_com_close_all
// every open port, as at program end.

#endif
