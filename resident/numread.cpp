// One number from the command line or a tel: link: the written forms on a
// screen row of their own, as the pop-up would find them there, else
// today's forms through telnum. A "+" is always today's: an international
// number is read by the library alone, so +1 5550199, which is no number,
// is refused rather than dialed as 555-0199.
#include "numread.h"

#include <cstdio>
#include <cstring>

#include "popup.h"
#include "telnum.h"

namespace {

// An argument longer than a number could be; a screen row.
enum { ARG_MAX = 64, ROW = 80 };

static_assert((int)TELNUM_DIAL_MAX <= (int)NUMTEXT_MAX, "today's dial strings fit the number text");

int digit(int c) { return c >= '0' && c <= '9'; }

int is_tel(const char *arg)
{
    return std::strlen(arg) >= 4 && (arg[0] == 't' || arg[0] == 'T') && (arg[1] == 'e' || arg[1] == 'E') &&
        (arg[2] == 'l' || arg[2] == 'L') && arg[3] == ':';
}

// A tel: link's visual separators are "-", ".", "(" and ")"; what a ";"
// brings (an extension, a context) is nothing a modem can dial, so it is
// refused with the rest. NULL, or why the characters will not do.
const char *bad_characters(const char *s, int tel)
{
    for (const char *p = s; *p; p++) {
        int ok = digit(*p) || std::strchr("-.()+", *p) || (!tel && (*p == ' ' || *p == '/'));
        if (!ok)
            return tel ? "a tel: link may hold only digits, + - . ( and )"
                       : "a number may hold only digits, blanks and + - . / ( )";
    }
    return nullptr;
}

// s without the blanks around it, in line (ROW + 1 bytes); bare digits
// get the dashes of the written forms: seven a local number, ten one with
// its area code. In a tel: link dots separate like dashes; elsewhere
// they are read as on a screen.
void as_written(const char *s, int tel, char *line)
{
    while (*s == ' ') s++;
    size_t len = std::strlen(s), digits = 0;
    while (len > 0 && s[len - 1] == ' ') len--;
    for (size_t i = 0; i < len; i++) digits += digit(s[i]);
    if (digits == len && len == 10) std::snprintf(line, ROW + 1, "%.3s-%.3s-%.4s", s, s + 3, s + 6);
    else if (digits == len && len == 7) std::snprintf(line, ROW + 1, "%.3s-%.4s", s, s + 3);
    else std::snprintf(line, ROW + 1, "%.*s", (int)len, s);
    for (char *p = line; tel && *p; p++)
        if (*p == '.') *p = '-';
}

// The written forms: the line on a screen row of its own, matched from
// its first cell, with nothing after the number. The kind, or NUM_NONE.
int read_written(const char *line, char *text)
{
    char image[2 * ROW];
    int n = (int)std::strlen(line);
    for (int k = 0; k < ROW; k++) {
        image[2 * k] = k < n ? line[k] : ' ';
        image[2 * k + 1] = 0x07;
    }
    int cells = 0;
    int kind = n > 0 ? match_number(image, 0, ROW, &cells) : NUM_NONE;
    if (kind == NUM_NONE) return NUM_NONE;
    // An area-code number takes in the cell after its digits (the row is
    // longer than any argument, so there is one): a blank here, as
    // nothing may follow the number.
    int guest = kind == NUM_AREA;
    if (cells - guest < n || number_text(image, 0, cells, guest, text) != 0) return NUM_NONE;
    return kind;
}

// Today's forms, the argument as written.
int read_today(const char *s, char *text)
{
    struct telnum t;
    if (telnum_read_apart(s, (int)std::strlen(s), &t) != 1) return NUM_NONE;
    std::snprintf(text, NUMTEXT_MAX + 1, "%s", t.tdial);
    return t.tlocal ? NUM_LOCAL : NUM_AREA;
}

}  // namespace

int dial_read(const char *arg, char *text, const char **why)
{
    text[0] = '\0';
    *why = "too long for a telephone number";
    if (std::strlen(arg) > ARG_MAX) return NUM_NONE;
    int tel = is_tel(arg);
    const char *s = tel ? arg + 4 : arg;
    if ((*why = bad_characters(s, tel)) != nullptr) return NUM_NONE;
    int kind = NUM_NONE;
    if (!std::strchr(s, '+')) {
        char line[ROW + 1];
        as_written(s, tel, line);
        kind = read_written(line, text);
    }
    if (kind == NUM_NONE) kind = read_today(s, text);
    if (kind == NUM_NONE)
        *why = std::strchr(s, '+') ? "not a valid international number: +1 212 555 0199, +44 20 7946 0958"
                                   : "not written as a telephone number: 555-0199, (212) 555-0199, "
                                     "212-555-0199, 212/555-0199 or 1-800-555-0199";
    return kind;
}
