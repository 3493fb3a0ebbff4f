// Editing one field of a template: the keys, the field types and what is
// done to a value when its field is left.
//
// The n-th '_' of the mask shows the n-th byte of the buffer. Deleting and
// inserting keep the string's length and work only up to its end, so a
// string shorter than its mask is edited as the string it is.
#include <cstring>

#include "entry.h"
#include "entry_in.h"

int16_t insert_mode = 0;

namespace {

enum { INSERT_SHAPE = 0x0106, OVERWRITE_SHAPE = 0x0607 };

int16_t monthlen[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int text_field(const FIELD *fld) { return fld->ftype == 'A' || fld->ftype == 'a'; }

int digit(int c) { return c >= '0' && c <= '9'; }

// Mask index of the first input position at or after i; the mask's end
// when there is none.
size_t next_input(const char *msk, size_t i)
{
    while (msk[i] && msk[i] != '_') i++;
    return i;
}

size_t prev_input(const char *msk, size_t i)
{
    while (i > 0 && msk[--i] != '_') {}
    return i;
}

// The cursor's place in a field being edited.
struct place {
    size_t mi;  // mask index, which is also the column from fcol
    size_t bi;  // buffer index
};

void at_cursor(WINDOW *wnd, const FIELD *fld, const place &p) { wcursor(wnd, (int16_t)(fld->fcol + p.mi), fld->frow); }

// From the cursor to the field's end, the cursor put back.
void redraw_rest(WINDOW *wnd, const FIELD *fld, const place &p)
{
    at_cursor(wnd, fld, p);
    disp_field(wnd, fld->fbuff + p.bi, fld->fmask + p.mi);
    at_cursor(wnd, fld, p);
}

void delete_at(WINDOW *wnd, FIELD *fld, const place &p)
{
    char *bf = fld->fbuff;
    size_t len = std::strlen(bf);
    if (p.bi < len) {
        std::memmove(bf + p.bi, bf + p.bi + 1, len - p.bi - 1);
        bf[len - 1] = ' ';
    }
    redraw_rest(wnd, fld, p);
}

// A key typed past the string's end takes the place of the terminator; a
// gap before it is filled with blanks, so that the value is what the field
// shows.
void store(WINDOW *wnd, FIELD *fld, const place &p, int16_t c)
{
    char *bf = fld->fbuff;
    size_t len = std::strlen(bf);
    if (p.bi >= len) {
        std::memset(bf + len, ' ', p.bi - len);
        bf[p.bi] = (char)c;
        bf[p.bi + 1] = '\0';
        data_value(wnd, fld);
        return;
    }
    if (insert_mode) {
        std::memmove(bf + p.bi + 1, bf + p.bi, len - p.bi - 1);
        redraw_rest(wnd, fld, p);
    }
    bf[p.bi] = (char)c;
    at_cursor(wnd, fld, p);
    wputchar(wnd, c);
}

// Money: the blank hundredths at the cursor become zeros.
void zero_hundredths(FIELD *fld, place p)
{
    for (int k = 0; k < 2 && fld->fmask[p.mi] && fld->fbuff[p.bi] == ' '; k++) {
        fld->fbuff[p.bi++] = '0';
        p.mi = next_input(fld->fmask, p.mi + 1);
    }
}

void money_point(WINDOW *wnd, FIELD *fld, place &p)
{
    zero_hundredths(fld, p);
    right_justify(fld->fbuff);
    data_value(wnd, fld);
    size_t ml = std::strlen(fld->fmask), bl = std::strlen(fld->fbuff);
    if (ml >= 2 && bl >= 2) {
        p.mi = ml - 2;
        p.bi = bl - 2;
    }
}

int two_digits(const char *s) { return (s[0] - '0') * 10 + (s[1] - '0'); }

int six_digits(const char *s)
{
    int n = 0;
    while (n < 6 && digit(s[n])) n++;
    return n == 6 && !s[6];
}

}  // namespace

int16_t endstroke(int16_t c)
{
    switch (c) {
    case KEY_TAB:
    case KEY_LF:
    case KEY_ENTER:
    case KEY_ESC:
    case KEY_HOME:
    case KEY_UP:
    case KEY_PGUP:
    case KEY_END:
    case KEY_DOWN:
    case KEY_PGDN: return 1;
    default: return c >= KEY_F1 && c <= KEY_F10;
    }
}

void insert_status(void) { set_cursor_type(insert_mode ? INSERT_SHAPE : OVERWRITE_SHAPE); }

int16_t read_field(WINDOW *wnd, FIELD *fld)
{
    const char *msk = fld->fmask;
    char *bf = fld->fbuff;
    place p = {next_input(msk, 0), 0};
    if (!msk[p.mi]) return KEY_RIGHT;  // nowhere to type: passed as by Right arrow
    int16_t c = KEY_RIGHT;
    while (msk[p.mi]) {
        at_cursor(wnd, fld, p);
        c = get_char();
        if (fld->ftype == 'A' && c >= 'a' && c <= 'z') c = (int16_t)(c - 'a' + 'A');
        clear_message();
        if (c == KEY_LEFT || c == KEY_BS) {
            if (p.bi == 0) {
                if (c == KEY_LEFT) break;
                continue;
            }
            p.bi--;
            p.mi = prev_input(msk, p.mi);
            if (c == KEY_BS) delete_at(wnd, fld, p);
        } else if (c == KEY_DEL) {
            delete_at(wnd, fld, p);
        } else if (c == KEY_RIGHT) {
            p.bi++;
            p.mi = next_input(msk, p.mi + 1);
        } else if (c == KEY_INS) {
            insert_mode = !insert_mode;
            insert_status();
        } else if (c == '.' && fld->ftype == 'C') {
            money_point(wnd, fld, p);
        } else if (endstroke(c)) {
            break;
        } else if (!text_field(fld) && !digit(c)) {
            error_message("Numbers only");
        } else {
            store(wnd, fld, p, c);
            p.bi++;
            p.mi = next_input(msk, p.mi + 1);
            c = KEY_RIGHT;  // if that was the last position
        }
    }

    if (fld->ftype == 'D' && c != KEY_ESC && validate_date(bf) != 0) return -1;
    if (c == KEY_ESC || text_field(fld)) return c;
    if (fld->ftype == 'C') zero_hundredths(fld, p);
    if (fld->ftype == 'Z' || fld->ftype == 'D') right_justify_zero_fill(bf);
    else right_justify(bf);
    data_value(wnd, fld);
    return c;
}

void right_justify(char *s)
{
    size_t n = std::strlen(s), i = 0;
    while (i < n && (s[i] == ' ' || s[i] == '0')) s[i++] = ' ';
    if (i == n) return;
    while (s[n - 1] == ' ') {
        std::memmove(s + 1, s, n - 1);
        s[0] = ' ';
    }
}

void right_justify_zero_fill(char *s)
{
    if (spaces(s)) return;
    size_t n = std::strlen(s);
    while (s[n - 1] == ' ') {
        std::memmove(s + 1, s, n - 1);
        s[0] = '0';
    }
}

// Day, month and year, two digits each; a year divisible by 4 (00
// included) is a leap year. A date with a blank inside is refused: the
// zero fill that follows would shift it into another date.
int16_t validate_date(const char *s)
{
    if (spaces(s)) return 0;
    if (six_digits(s)) {
        int day = two_digits(s), month = two_digits(s + 2), year = two_digits(s + 4);
        monthlen[1] = year % 4 == 0 ? 29 : 28;
        if (month >= 1 && month <= 12 && day >= 1 && day <= monthlen[month - 1]) return 0;
    }
    error_message("Invalid date");
    return -1;
}
