// The command side of the simulated modem: command lines assembled from
// the bytes received (S3 ends a line, S5 takes a character back, A/
// repeats the last line), executed as a Hayes modem would (E, Q, V, Z, &F,
// the S registers, I, A, O, D; H and the line's settings taken and
// ignored; anything else ERROR), answered in its words or digits. Dialing is handed back to the caller, who places
// the call and gives the answer.
#pragma once

#include <string>

enum hayes_result {
    HR_NONE = -1,  // nothing to answer (an empty or foreign line)
    HR_OK = 0,
    HR_CONNECT = 1,
    HR_RING = 2,
    HR_NO_CARRIER = 3,
    HR_ERROR = 4,
};

struct hayes {
    bool echo, quiet, verbose;
    unsigned char sreg[256];
    std::string line;  // the command line being typed
    std::string last;  // the last one executed, for A/
    bool overflow;     // more typed than a line holds
};

// A dial string taken apart: the number to call and the tones to send
// once the call is up (the digits after the first pause).
struct dial_number {
    std::string number, post;
    bool voice;  // ended by ';': back to command mode once dialed
};

// One executed line: what it printed before its answer, its answer, and
// when it dials, the dial string and its number.
struct hayes_outcome {
    std::string info;
    hayes_result result = HR_NONE;
    bool dial = false;
    std::string dial_string;
    dial_number number;
};

void hayes_reset(hayes *m);
// One byte received; true when it completed a command line, then executed
// into *out.
bool hayes_byte(hayes *m, unsigned char c, hayes_outcome *out);
// Executes one command line (without its ending).
void hayes_execute(hayes *m, const std::string &line, hayes_outcome *out);
// The answer as the modem sends it: "\r\nOK\r\n", or "0\r" after ATV0,
// nothing after ATQ1.
std::string hayes_answer(const hayes *m, hayes_result r);
std::string hayes_info(const hayes *m, const std::string &text);
// A result code chosen by name: one of the words a modem answers with
// (OK, CONNECT, CONNECT and a speed, RING, NO CARRIER, ERROR, NO DIALTONE,
// BUSY, NO ANSWER) or a number up to 255. true when it is one.
bool hayes_result_known(const std::string &code);
// Its line as the modem sends it: a word as after ATV1 ("\r\nBUSY\r\n"),
// a number as after ATV0 ("7\r"), whatever V says; nothing after ATQ1.
std::string hayes_result_line(const hayes *m, const std::string &code);

// The number out of a dial string (what follows D): digits, '*', '#' and a
// leading '+' before the first pause (',', 'W', '@'); blanks, dashes,
// parentheses, '/' and T/P dropped; the digits after a pause in post; ';' only
// last. 0 taken; -1 refused (anything else in it).
int dial_parse(const std::string &s, dial_number *out);
