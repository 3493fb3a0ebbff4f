// The communication settings: the record, its defaults and ringbox.par.
#ifndef RINGBOX_SETTINGS_H
#define RINGBOX_SETTINGS_H

#include <cstdint>

// Every field a zero-terminated text in a fixed array; the record is all
// zero bytes until the file or the defaults fill it.
typedef struct param_rec {
    char port[5];      // "COM1".."COM4"
    char baud[5];      // "0110".."9600", four digits
    char parity[2];    // "N", "E" or "O"
    char bits[2];      // "7" or "8"
    char stop[2];      // "1" or "2"
    char string1[21];  // modem initialisation strings, "\r" and "\n" as typed
    char string2[21];
    char prefix[21];   // local dialing prefix
    char prefixl[21];  // long-distance dialing prefix
    char suffix[21];   // long-distance dialing suffix
} PARAMREC;

extern PARAMREC paramrcd;

// The default settings: COM1 at 2400 baud, 8N1, and the usual Hayes
// strings and prefixes.
extern const PARAMREC param_defaults;

// Fills paramrcd from volpath's ringbox.par. A missing file is created
// empty and the record gets the defaults (result 0); otherwise the result
// of closing the file. Ends the program through fatal when the file can be
// neither opened nor created.
int16_t getparams(void);

// Writes paramrcd to ringbox.par, which must already exist; the new file
// (ringbox-XXXXXX.pnw) replaces the old one whole. The fields of a first
// line the file had cut short keep the bytes they had, blanks after them.
// Result 0; ends the program through fatal when the file cannot be opened
// or written.
int16_t writeparams(void);

// A new installation's ringbox.par: created with the defaults when it is
// missing. 0 when created, 1 when it was already there, -1 when it could
// not be written; never ends the program.
int16_t param_create(void);

#endif
