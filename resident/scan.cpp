// Numbers on the saved screen: the forms a telephone number is written
// in, read cell after cell in reading order, so that the end of a row runs
// on into the next.
#include <cstdio>

#include "dial.h"
#include "popup.h"
#include "screen.h"
#include "telnum.h"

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

namespace {

// Today's forms are read by the helper program: the library and its
// tables never enter the resident copy. A helper that cannot be run, or
// takes longer than seconds, finds nothing; the written forms are offered
// still.
enum { TODAY_MAX = 256 };

// The numbers of today's forms on the screen, in reading order.
int today_numbers(const char *image, int ncells, struct telnum *found)
{
    int n = telnum_find_apart(image, 2, ncells, found, TODAY_MAX);
    return n < 0 ? 0 : n;
}

// The next number in a written form from cell k on: its first cell
// (ncells when none), kind, cells and whether it takes in the cell after.
int next_written(const char *image, int k, int ncells, int *len, int *guest, int *kind)
{
    for (; k < ncells; k++) {
        int x = (unsigned char)image[2 * k];
        if (!isdigit_(x) && x != '(') continue;
        *kind = match(image, k, ncells, len, guest);
        if (*kind != NUM_NONE) return k;
    }
    return ncells;
}

// Offers text; on yes dials it and returns 1.
int offer(const char *text, const char *dial, int local)
{
    char found[sizeof "Found:  " + TELNUM_TEXT_MAX];
    std::snprintf(found, sizeof found, "Found:  %s", text);
    if (!dialog(found, "Dial? (Y/N)", 10, 3)) return 0;
    localcall = (int16_t)local;
    dial_number(dial, local ? prefix : prefixl);
    return 1;
}

}  // namespace

// The written forms and today's side by side, in reading order; where
// two overlap, one offer: the longer reading, the written form's when
// they are as long.
int scan_screen(int w, int h, const char *image)
{
    int ncells = w * h;
    struct telnum today[TODAY_MAX];
    int ntoday = today_numbers(image, ncells, today), t = 0;
    for (int k = 0;;) {
        int len = 0, guest = 0, kind = NUM_NONE;
        int at = next_written(image, k, ncells, &len, &guest, &kind);
        while (t < ntoday && today[t].tstart < k) t++;
        if (at == ncells && t == ntoday) return 0;
        // Whether declined or passed over, the search goes on at the cell
        // after the number's last digit: the cell an area-code number
        // takes in may start the next number, and no part of a number
        // passed over may be offered as a number of its own.
        int end = at + len - guest;
        const struct telnum *n = t < ntoday ? &today[t] : nullptr;
        int overlap = n && at < ncells && n->tstart < end && at < n->tstart + n->tlen;
        if (n && (at == ncells || (overlap ? n->tlen > end - at : n->tstart < at))) {
            char text[TELNUM_TEXT_MAX + 1];
            for (int c = 0; c < n->tlen; c++) text[c] = image[2 * (n->tstart + c)];
            text[n->tlen] = '\0';
            if (offer(text, n->tdial, n->tlocal)) return 1;
            k = n->tstart + n->tlen;
            continue;
        }
        char text[NUMTEXT_MAX + 1];
        // Spread over more cells than its text may hold (blanks across a
        // row end): no number a user would read as one; passed over.
        if (number_text(image, at, len, guest, text) == 0 && offer(text, text, kind == NUM_LOCAL)) return 1;
        k = end;
    }
}
