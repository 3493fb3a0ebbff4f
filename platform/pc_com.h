// The COM ports' tty devices, for tests and the platform.
#ifndef RINGBOX_PC_COM_H
#define RINGBOX_PC_COM_H

// COM1..COM4 are the ttys named by COM1..COM4 in this directory where
// present, else /dev/ttyS0..3. The directory is the program's own unless
// set here (nullptr: back to the program's).
void pc_com_set_dir(const char *dir);

// Close every open port, as at program end (tests).
void pc_com_close_all(void);

#endif
