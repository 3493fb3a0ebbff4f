// The resident dialer's modem side: its own reader of ringbox.par, the
// serial port through the BIOS, dialing and the call log.
#ifndef RINGBOX_DIAL_H
#define RINGBOX_DIAL_H

#include <cstddef>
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
// its messages (until a key, then back to the dialer), the flag that says
// whether the number being dialed is local (1) or long distance (0), the
// question whether a long-distance call takes the suffix (1 yes), what to
// do once the dial string has gone to the modem, before the pick-up
// message (may be null), and how long that message waits: 0 until a key,
// as in the pop-up, else until a key, the modem's answer or that many
// seconds, whichever comes first. The pop-up installs its own at
// start-up; until then messages show in the resident dialog and every
// call is local.
struct dial_host {
    void (*show_error)(const char *msg);
    const int16_t *localcall;
    int (*ask_suffix)(void);
    void (*dialing)(const char *dialstr);
    int pickup_wait;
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
// 1 when a byte from the modem waits, 0 when none, -1 the port cannot
// be read.
int com_ready(int port);
// The next byte from the modem (waiting at most the BIOS's time-out), or
// -1.
int com_getc(int port);
// Takes the port for a call before anything is sent: 1 it is this call's,
// 0 another program holds it for a call of its own, -1 it cannot be
// opened (the sends then fail and say so).
int com_claim(int port);
// Lets the port go after a call: nothing holds the line between calls,
// and the next call opens whatever COMn then names. Never hangs up.
void com_release(int port);

// What the modem answers a dial: a result code's line of at most
// MODEM_ANSWER_SIZE - 1 characters.
enum { MODEM_ANSWER_SIZE = 41 };
// 1 when the line is a result code by which the call goes on (OK,
// CONNECT..., NO CARRIER, or their digits), -1 one by which it was not
// made (ERROR, NO DIALTONE, BUSY, NO ANSWER; 4, 6, 7, 8), 0 when it is
// none (RING, an echo, anything else).
int modem_result(const char *line);
// The message for a call the modem answered with `answer`.
void modem_result_text(const char *answer, char *msg, size_t size);
// Drops what the modem said before the dial string.
void pickup_ready(int port);
// The pick-up message, up until a key (or as the host's pickup_wait
// says), reading the modem's answer to dialstr meanwhile: 1 when the
// modem answered that the call goes on, 0 when it had not answered by
// then, -1 when it said the call was not made (the message is then taken
// down at once, its answer in `answer`, which holds MODEM_ANSWER_SIZE
// bytes). wait as pickup_wait.
int pickup(int port, const char *dialstr, char *answer, int wait);

// What a dial came to: not made (a setting or the dial string too long,
// the port in use or failing; nothing logged), refused by the modem's
// answer (not logged), or made, with DIAL_LOGGED when ringbox.log took
// it and DIAL_UNANSWERED when the modem had not answered by the time the
// pick-up message closed.
enum { DIAL_NOT_MADE = 0, DIAL_REFUSED = 1, DIAL_MADE = 2, DIAL_LOGGED = 4, DIAL_UNANSWERED = 8 };

// Sets up the port, sends both modem strings and prefix, number and (for a
// long-distance call, if the host's question says so) the suffix, then
// logs the call unless the modem answered that it could not be made; lets
// the port go. A dial string longer than DIALSTR_MAX, or one with a
// setting cut short (setting_cut), is never sent: the user is told
// instead. What it came to, as above. The host's localcall must be set
// first.
int dial_number(const char *number, const char *prefix);

// Appends "Made call to: " and the number with the date and time to
// ringbox.log: 0 logged, -1 the log could not be opened.
int log_call(const char *number);

#endif
