// Telephone numbers as people write them today: +1 212 555 0199,
// 1-800-555-0199, 212.555.0199, (212)555.0199, +44 20 7946 0958,
// 0044 20 7946 0958, 020 7946 0958 from a British home... found in text
// and read for the modem with libphonenumber, whose metadata knows which
// digit strings are numbers of which country. Only what is surely a number
// is found: the library's strict grouping, and nothing around it that makes
// it part of something else (a date, an address, a longer digit string, a
// word). Digits alone, with no separator and no +, are ids and counts on a
// screen far more often than numbers and are not found there.
//
// The library's own classes stay in telnum.cpp. Finding is costly at its
// first use in a process (the metadata is read then and kept) and the
// library's start-up alone makes a program larger; counting the candidates
// is cheap and needs none of it (telnum_rules.cpp). The dialer itself asks
// the helper program ringbox-numbers (telnum_main.cpp), which holds the
// library, through the _apart calls.
#ifndef RINGBOX_TELNUM_H
#define RINGBOX_TELNUM_H

#include <cstdint>

// Longest text a number may be written in; longest dial string after the
// prefix (digits and the modem's W).
enum { TELNUM_TEXT_MAX = 40, TELNUM_DIAL_MAX = 23 };

// A number found: the cells it is written in, and how it is dialed.
struct telnum {
    int32_t tstart, tlen;             // its cells in the text searched
    int32_t tlocal;                   // 1 the local prefix; 0 the long-distance prefix and the suffix question
    char tdial[TELNUM_DIAL_MAX + 1];  // what follows the prefix
};

// The home country, as a region code ("US", "GB"...): its numbers are
// dialed as the country's own (the national number, with the long-distance
// prefix where the country has a trunk prefix), other countries' with its
// international access code. The default is North America.
const char *telnum_home(void);
// 0, or -1 when region is not two letters (the home is then unchanged). A
// code the library does not know counts as North America.
int telnum_set_home(const char *region);
// From the environment: RINGBOX_COUNTRY when it is set, else the territory
// of the locale's telephone category (LC_ALL, else LC_TELEPHONE, else
// LANG: en_GB.UTF-8 is GB), else North America.
void telnum_home_from_env(void);

// Text as cells: cell k's character is text[k * stride], in code page
// 437 (a screen image has stride 2, a string 1).
// How many stretches of the n cells could hold a number (cheap).
int telnum_candidates(const char *text, int stride, int n);
// The numbers in the n cells, in reading order, at most max of them.
int telnum_find(const char *text, int stride, int n, struct telnum *out, int max);
// The number written alone in the n characters of text (blanks around it
// allowed; digits alone allowed too): 1 with *out, or 0.
int telnum_read(const char *text, int n, struct telnum *out);

// The same two through the helper program, which comes and goes with the
// call: -1 when it cannot be run (or does not answer within seconds).
extern const char *telnum_helper;  // its name beside this program, or a path
int telnum_find_apart(const char *text, int stride, int n, struct telnum *out, int max);
int telnum_read_apart(const char *text, int n, struct telnum *out);

#endif
