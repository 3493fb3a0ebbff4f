// Numbers on the saved screen: the forms a telephone number is written
// in, read cell after cell in reading order, so that the end of a row runs
// on into the next.
#include <cstdio>

#include "dial.h"
#include "popup.h"
#include "screen.h"

namespace {

// One pass over the cells from a start; never looks at a cell past the end.
struct cursor {
    const char *image;
    int at, end;
};

int ch(const struct cursor *c) { return (unsigned char)c->image[2 * c->at]; }
int isdigit_(int x) { return x >= '0' && x <= '9'; }
int iswhite(int x) { return x == ' ' || (x >= 9 && x <= 13); }

int digits(struct cursor *c, int n)
{
    for (; n > 0; n--, c->at++)
        if (c->at >= c->end || !isdigit_(ch(c))) return 0;
    return 1;
}

void skip_white(struct cursor *c)
{
    while (c->at < c->end && iswhite(ch(c))) c->at++;
}

int take(struct cursor *c, int x)
{
    if (c->at >= c->end || ch(c) != x) return 0;
    c->at++;
    return 1;
}

// "ddd-dddd" with nothing between: the exchange and the line.
int exchange_line(struct cursor *c) { return digits(c, 3) && take(c, '-') && digits(c, 4); }

int kept(int x) { return isdigit_(x) || x == '(' || x == ')' || x == '-' || x == '/' || x == ' '; }

// match_number, also telling whether the stretch ends on the cell after
// the last digit (*guest 1).
int match(const char *image, int cell, int ncells, int *len, int *guest)
{
    struct cursor c = {image, cell, ncells};
    *guest = 0;
    if (cell < 0 || cell >= ncells) return NUM_NONE;
    if (take(&c, '(')) {
        if (!digits(&c, 3) || !take(&c, ')')) return NUM_NONE;
        skip_white(&c);
        if (!exchange_line(&c)) return NUM_NONE;
    } else {
        if (!digits(&c, 3)) return NUM_NONE;
        skip_white(&c);
        if (take(&c, '/')) {
            skip_white(&c);
            if (!exchange_line(&c)) return NUM_NONE;
        } else if (take(&c, '-')) {
            skip_white(&c);
            if (!digits(&c, 3)) return NUM_NONE;
            if (c.at < c.end && isdigit_(ch(&c))) {
                *len = c.at + 1 - cell;  // the fourth digit of a local number
                return NUM_LOCAL;
            }
            skip_white(&c);
            if (!take(&c, '-')) return NUM_NONE;
            skip_white(&c);
            if (!digits(&c, 4)) return NUM_NONE;
        } else {
            return NUM_NONE;
        }
    }
    // A number with an area code takes in the cell after its last digit.
    if (c.at < c.end) {
        c.at++;
        *guest = 1;
    }
    *len = c.at - cell;
    return NUM_AREA;
}

}  // namespace

int match_number(const char *image, int cell, int ncells, int *len)
{
    int guest;
    return match(image, cell, ncells, len, &guest);
}

int number_text(const char *image, int cell, int len, int guest, char *text)
{
    int n = 0;
    for (int k = cell; k < cell + len; k++) {
        int x = (unsigned char)image[2 * k];
        if (!kept(x)) continue;
        if (n == NUMTEXT_MAX) {
            // The guest cell is dropped rather than the number refused.
            if (guest && k == cell + len - 1) break;
            text[n] = '\0';
            return -1;
        }
        text[n++] = (char)x;
    }
    text[n] = '\0';
    return 0;
}

int scan_screen(int w, int h, const char *image)
{
    int ncells = w * h;
    for (int k = 0; k < ncells; k++) {
        int x = (unsigned char)image[2 * k];
        if (!isdigit_(x) && x != '(') continue;
        int len = 0, guest = 0;
        int kind = match(image, k, ncells, &len, &guest);
        if (kind == NUM_NONE) continue;
        // Whether declined or passed over, the search goes on at the cell
        // after the number's last digit: the cell an area-code number
        // takes in may start the next number, and no part of a number
        // passed over may be offered as a number of its own.
        int next = k + len - guest - 1;
        char text[NUMTEXT_MAX + 1];
        // Spread over more cells than its text may hold (blanks across a
        // row end): no number a user would read as one; passed over.
        if (number_text(image, k, len, guest, text) != 0) {
            k = next;
            continue;
        }
        char found[sizeof "Found:  " + NUMTEXT_MAX];
        std::snprintf(found, sizeof found, "Found:  %s", text);
        if (dialog(found, "Dial? (Y/N)", 10, 3)) {
            localcall = kind == NUM_LOCAL;
            dial_number(text, kind == NUM_LOCAL ? prefix : prefixl);
            return 1;
        }
        k = next;
    }
    return 0;
}
