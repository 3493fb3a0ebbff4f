// The resident dialer's modem side: its own reader of ringbox.par, the
// serial port through the BIOS, dialing and the call log.
#ifndef RINGBOX_DIAL_H
#define RINGBOX_DIAL_H

#include <cstdint>

// Field sizes of the resident settings, terminator included.
enum { MODEMSTR_SIZE = 21, PREFIX_SIZE = 42 };
// The dial string: prefix, number and suffix, at most this many characters.
enum { DIALSTR_MAX = 79 };

// The resident settings, refilled by read_settings at every pop-up. The
// codes are those of the BIOS serial initialisation byte.
extern int16_t mainport;  // 0 COM1 .. 3 COM4
extern int16_t mainbaud;  // bits 7-5: 0x00 110 .. 0xE0 9600
extern int16_t mainpar;   // bits 4-3: 0x00 none, 0x08 odd, 0x18 even
extern int16_t mainbits;  // bits 1-0: 0x02 seven, 0x03 eight
extern int16_t mainstop;  // bit 2: 0x00 one, 0x04 two
extern char modemstring1[MODEMSTR_SIZE];
extern char modemstring2[MODEMSTR_SIZE];
extern char prefix[PREFIX_SIZE];
extern char prefixl[PREFIX_SIZE];
extern char suffix[PREFIX_SIZE];

// What the dialer asks of the program around it: the routine that shows
// its messages (until a key, then back to the dialer), and the flag that
// says whether the number being dialed is local (1) or long distance (0).
// The pop-up installs its own at start-up; until then messages show in
// the resident dialog and every call is local.
struct dial_host {
    void (*show_error)(const char *msg);
    const int16_t *localcall;
};
void dial_set_host(const struct dial_host *host);

// The host's message routine, for the dialer's modules.
void dial_error(const char *msg);

// Reads volpath's ringbox.par into the resident settings; problems are
// shown through dial_error and leave the codes concerned as they were.
void read_settings(void);

// The name of the setting held in field (modemstring1 .. suffix) when
// read_settings could not take its whole line (longer than the field, or
// past the part of the file it reads), else NULL.
const char *setting_cut(const char *field);

// 0, or -1 bad port, -2 bad speed, -3 bad data bits, -4 bad parity,
// -5 bad stop bits (the port is then not touched).
int com_setup(int port, int speed, int bits, int parity, int stop);
// 0 sent, -1 failed.
int com_putc(int c, int port);
// The text, then a carriage return: 1 sent, 0 failed.
int com_puts(int port, const char *text);

// Sets up the port, sends both modem strings and prefix, number and (for a
// long-distance call, if wanted) the suffix, then logs the call. The
// host's localcall must be set first.
void dial_number(const char *number, const char *prefix);

// Appends "Made call to: " and the number with the date and time to
// ringbox.log: 0 logged, -1 the log could not be opened.
int log_call(const char *number);

#endif
