// The terminal in raw mode while a program draws on it, and the caller's
// terminal put back on every way out, signals included: its modes first,
// then the bytes that give back its screen, so that what is typed once
// that shows is read as the caller's terminal reads it (an Enter that came
// in raw mode would stay a CR that ends no line). For the terminal front
// end and the kit; one terminal a program, as its signal handlers see it.
#ifndef RINGBOX_RAWMODE_H
#define RINGBOX_RAWMODE_H

#include <cstddef>
#include <string>
#include <termios.h>

// The caller's modes of the terminal in_fd, saved before anything changes
// them; false when it has none. raw_enter saves them itself otherwise.
bool raw_save(int in_fd);
// Raw mode on in_fd (bytes in and out as they are, no signals from keys),
// the caller's modes saved first; `when` as for tcsetattr (TCSAFLUSH
// drops what was typed before). False when it is no terminal.
bool raw_enter(int in_fd, int out_fd, int when);
// Keys one at a time instead, for a program that writes lines on the
// terminal itself: no echo and no line editing, Enter read as CR, the
// output and the keys that send signals as the caller's. Put back and
// taken again as raw mode is.
bool raw_enter_keys(int in_fd, int out_fd);
// Raw mode is on: the caller's terminal is still to be put back.
bool raw_on(void);

// What gives back the caller's screen when a signal ends or stops the
// program; set before the handlers that use it, not changed after.
void raw_set_screen_back(const std::string &bytes);

// The caller's modes (`when` as for tcsetattr), then these bytes; once,
// while raw mode is on. Safe in a signal handler.
void raw_leave(const char *screen, size_t n, int when);
// raw_leave with the bytes of raw_set_screen_back, at once: for signals.
void raw_leave_now(void);
// Raw mode again, as raw_enter made it (continued after a stop).
void raw_again(void);

// The one way back, for a process that holds the caller's modes itself
// (the kit's guard): modes on in_fd, then the screen's bytes to out_fd.
// Safe in a signal handler.
void raw_put_back(int in_fd, const struct termios *modes, int when, int out_fd, const char *screen, size_t n);

// For a SIGTSTP handler: the caller's terminal back, the program stopped
// until continued, and the handler as it was. True when raw mode was on,
// so that the program sets its terminal up again (raw_again).
bool raw_stop(void);

#endif
