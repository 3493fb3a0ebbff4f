/*
 * Assembles received bytes into command lines, executes them against the modem's flags and S
 * registers, and formats the answers. hayes_byte collects the line and passes it to hayes_execute,
 * which changes the hayes state at once and reports through a hayes_outcome; the caller turns the
 * result into bytes with hayes_answer or hayes_result_line. hayes_reset must run before the first
 * byte, since the flags and registers have no initial values of their own.
 */
#include "hayes.h"

#include <cctype>
#include <cstdio>

namespace {

const unsigned LINE_MAX_CHARS = 255;

bool is_pause(char c) { return c == ',' || c == 'W' || c == 'w' || c == '@'; }

// Digits after a command letter, as Hayes reads them: none is 0.
unsigned take_number(const std::string &s, size_t *i)
{
    unsigned v = 0;
    while (*i < s.size() && std::isdigit((unsigned char)s[*i])) {
        v = v * 10 + (unsigned)(s[*i] - '0');
        // The cap lies above the limits the callers test and stops the value from wrapping: 70000
        // goes 7, 70, 700, 999, 999 and is then refused as over 255.
        if (v > 999) v = 999;
        (*i)++;
    }
    return v;
}

}  // namespace

// last stays untouched: A/ runs hayes_execute directly on m->last, and a Z in it would otherwise
// empty the line while it is being read.
void hayes_reset(hayes *m)
{
    m->line.clear();
    m->overflow = false;
    m->echo = true;
    m->quiet = false;
    m->verbose = true;
    for (unsigned char &r : m->sreg) r = 0;
    m->sreg[2] = 43;  // escape character '+'
    m->sreg[3] = 13;  // line end
    m->sreg[4] = 10;  // line feed
    m->sreg[5] = 8;   // backspace
    m->sreg[6] = 2;   // seconds to wait for a dial tone
    m->sreg[7] = 50;  // seconds to wait for the carrier
    m->sreg[8] = 2;   // seconds of a comma's pause
    m->sreg[10] = 14;
    m->sreg[12] = 50;
}

// Builds the result in a local copy, so a refused string leaves *out as it was. "T9,555-12" gives
// number 9 and post 55512; an empty string is taken, with an empty number.
int dial_parse(const std::string &s, dial_number *out)
{
    dial_number d;
    d.voice = false;
    bool paused = false;
    for (size_t i = 0; i < s.size(); i++) {
        char c = s[i];
        // A '/' is the short pause that a number written "212 / 555-1234"
        // brings along: it leaves the number as it is.
        if (c == ' ' || c == '-' || c == '(' || c == ')' || c == '/' || c == 'T' || c == 't' || c == 'P' || c == 'p')
            continue;
        if (c == ';') {
            if (i + 1 != s.size()) return -1;
            d.voice = true;
        } else if (is_pause(c)) {
            paused = true;
        } else if (std::isdigit((unsigned char)c) || c == '*' || c == '#') {
            (paused ? d.post : d.number) += c;
        } else if (c == '+' && !paused && d.number.empty()) {
            d.number += c;
        } else {
            return -1;
        }
    }
    *out = d;
    return 0;
}

std::string hayes_answer(const hayes *m, hayes_result r)
{
    // Indexed by the hayes_result value, so the order must follow the enum.
    static const char *const words[] = {"OK", "CONNECT", "RING", "NO CARRIER", "ERROR"};
    if (r == HR_NONE || m->quiet) return "";
    std::string cr(1, (char)m->sreg[3]), lf(1, (char)m->sreg[4]);
    if (!m->verbose) return std::to_string((int)r) + cr;
    return cr + lf + words[r] + cr + lf;
}

std::string hayes_info(const hayes *m, const std::string &text)
{
    std::string cr(1, (char)m->sreg[3]), lf(1, (char)m->sreg[4]);
    return m->verbose ? cr + lf + text + cr + lf : text + cr + lf;
}

bool hayes_result_known(const std::string &code)
{
    static const char *const words[] = {"OK",    "CONNECT",     "RING", "NO CARRIER",
                                        "ERROR", "NO DIALTONE", "BUSY", "NO ANSWER"};
    for (const char *w : words)
        if (code == w) return true;
    // Three digits at most keep stoi within range; "007" is known, "256" is not.
    bool digits = !code.empty() && code.size() <= 3;
    for (char c : code) digits = digits && std::isdigit((unsigned char)c);
    if (digits) return std::stoi(code) <= 255;
    // The prefix is eight characters long, so a size of 8 is CONNECT with a blank but no speed.
    if (code.rfind("CONNECT ", 0) != 0 || code.size() == 8) return false;
    for (size_t i = 8; i < code.size(); i++)
        if (!std::isdigit((unsigned char)code[i])) return false;
    return true;
}

std::string hayes_result_line(const hayes *m, const std::string &code)
{
    if (code.empty() || m->quiet) return "";
    std::string cr(1, (char)m->sreg[3]), lf(1, (char)m->sreg[4]);
    if (std::isdigit((unsigned char)code[0])) return code + cr;
    return cr + lf + code + cr + lf;
}

// Commands take effect as they are read and are not undone by a later refusal: ATE0J turns the
// echo off and still answers ERROR. Z does not end the line either, so ATZE0 resets and then turns
// the echo off.
void hayes_execute(hayes *m, const std::string &line, hayes_outcome *out)
{
    *out = hayes_outcome();
    size_t i = 0;
    while (i < line.size() && line[i] == ' ') i++;
    if (line.size() < i + 2 || std::toupper((unsigned char)line[i]) != 'A' ||
        std::toupper((unsigned char)line[i + 1]) != 'T') {
        return;  // not a command: a modem ignores it
    }
    i += 2;
    out->result = HR_OK;
    while (i < line.size()) {
        char c = (char)std::toupper((unsigned char)line[i++]);
        if (c == ' ') continue;
        if (c == 'D') {
            out->dial_string = line.substr(i);
            if (dial_parse(out->dial_string, &out->number) != 0) {
                out->result = HR_ERROR;
                return;
            }
            out->dial = true;
            return;
        }
        if (c == 'A') {  // no call is ringing
            out->result = HR_NO_CARRIER;
            return;
        }
        if (c == 'S') {
            size_t start = i;
            unsigned reg = take_number(line, &i);
            // The register number must be written out and followed by something: ATS=5 and ATS7
            // are both refused.
            if (i == start || reg > 255 || i >= line.size()) goto refused;
            if (line[i] == '?') {
                i++;
                char v[8];
                std::snprintf(v, sizeof v, "%03u", m->sreg[reg]);
                out->info += hayes_info(m, v);
            } else if (line[i] == '=') {
                i++;
                unsigned v = take_number(line, &i);
                if (v > 255) goto refused;
                m->sreg[reg] = (unsigned char)v;
            } else {
                goto refused;
            }
            continue;
        }
        if (c == '&') {
            if (i >= line.size()) goto refused;
            char f = (char)std::toupper((unsigned char)line[i++]);
            unsigned v = take_number(line, &i);
            // &F and &F0 reset; &F1 goes on to the refusal, as F is not among the letters taken
            // and ignored.
            if (f == 'F' && v == 0) hayes_reset(m);
            else if (f != 'C' && f != 'D' && f != 'K' && f != 'W' && f != 'V' && f != 'Y' && f != 'S' && f != 'Q' &&
                     f != 'M')
                goto refused;
            continue;
        }
        unsigned v = take_number(line, &i);
        // clang-format off
        switch (c) {
        case 'E': if (v > 1) goto refused; m->echo = v == 1; break;
        case 'Q': if (v > 1) goto refused; m->quiet = v == 1; break;
        case 'V': if (v > 1) goto refused; m->verbose = v == 1; break;
        case 'Z': hayes_reset(m); break;
        case 'I': out->info += hayes_info(m, v == 0 ? "modemsim" : RINGBOX_VERSION); break;
        case 'O': out->result = HR_NO_CARRIER; return;  // no call to go back to
        case 'H': case 'L': case 'M': case 'X': case 'B': case 'N': case 'Y': case 'P': case 'T': break;
        default: goto refused;
        }
        // clang-format on
    }
    return;
refused:
    out->info.clear();
    out->result = HR_ERROR;
}

bool hayes_byte(hayes *m, unsigned char c, hayes_outcome *out)
{
    if (c == m->sreg[3]) {
        // The line is copied out because hayes_reset, run by a Z or &F in it, clears m->line.
        std::string line = m->line;
        bool overflow = m->overflow;
        m->line.clear();
        m->overflow = false;
        if (overflow) {
            *out = hayes_outcome();
            out->result = HR_ERROR;
            return true;
        }
        hayes_execute(m, line, out);
        // Refused lines are kept for A/ too; empty and foreign ones leave the earlier line in
        // place.
        if (out->result != HR_NONE) m->last = line;
        return true;
    }
    if (c == m->sreg[5]) {
        if (!m->line.empty()) m->line.pop_back();
        return false;
    }
    // Tested after S3, so the line feed of a CR LF pair is dropped, but a line feed chosen as the
    // line end still works.
    if (c == '\n' || c == 0) return false;
    if (m->line.size() >= LINE_MAX_CHARS) {
        // A backspace does not undo this: the flag stays until the line end, which then answers
        // ERROR.
        m->overflow = true;
        return false;
    }
    m->line += (char)c;
    // A/ repeats the last command line at once, without a line end.
    if (m->line.size() == 2 && std::toupper((unsigned char)m->line[0]) == 'A' && m->line[1] == '/') {
        m->line.clear();
        hayes_execute(m, m->last, out);
        return true;
    }
    return false;
}
