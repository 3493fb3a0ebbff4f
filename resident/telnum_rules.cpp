// The stretches that could hold a number written today and what may
// stand around them; the home country from the environment.
#include <cstdlib>
#include <cstring>

#include "telnum.h"
#include "telnum_rules.h"

namespace {

// Fewer digits than a number of any country written with its area code
// or country code; more than one with an access code in front.
enum { DIGITS_MIN = 7, DIGITS_MAX = 20 };

char home[3] = "US";

int plain(int c)
{
    if (c == 0 || (c >= 9 && c <= 13)) return ' ';
    if (c >= 32 && c < 127) return c;
    if ((c >= 128 && c <= 154) || (c >= 160 && c <= 165) || (c >= 224 && c <= 235)) return 'a';
    return '|';
}

// Outside the text reads as a blank.
int at(const struct cells *t, int k)
{
    return k < 0 || k >= t->n ? ' ' : plain((unsigned char)t->text[(size_t)k * t->stride]);
}

int isdig(int c) { return c >= '0' && c <= '9'; }
int isletter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int issep(int c) { return c == ' ' || c == '-' || c == '.' || c == '(' || c == ')' || c == '/'; }

int next_window(const struct cells *t, int *k, struct window *w)
{
    while (*k < t->n) {
        int c = at(t, *k);
        if (!isdig(c) && c != '+' && c != '(') {
            (*k)++;
            continue;
        }
        int a = *k, j = a, last = -1, digits = 0, inner = 0;
        for (; j < t->n; j++) {
            int x = at(t, j);
            if (x == '+' && j > a) break;
            if (x == ' ' && at(t, j + 1) == ' ') break;
            if (isdig(x)) {
                if (last >= 0 && last != j - 1) inner = 1;
                digits++;
                last = j;
            } else if (x != '+' && !issep(x)) {
                break;
            }
        }
        *k = j;
        if (last < 0) continue;
        w->wa = a;
        w->wb = last + 1;
        w->wdigits = digits;
        w->wwritten = inner || c == '+' || c == '(';
        return 1;
    }
    return 0;
}

// What may stand before a number: nothing, a blank, a line, an opening
// bracket or quote, a label's colon (tel:, Phone:) or a list's comma.
int before_ok(const struct cells *t, int a)
{
    int c = at(t, a - 1);
    if (c == ' ' || c == '|' || std::strchr("([{<\"'", c)) return 1;
    if (c == ':') return isletter(at(t, a - 2));
    if (c == ',' || c == ';') return !isdig(at(t, a - 2));
    return 0;
}

// What may follow it: nothing, a blank, a line, a closing bracket or
// quote, or a sentence's punctuation not followed by a digit or a letter
// (12:30, 10.0.0.1, v2.1 are no ends).
int after_ok(const struct cells *t, int b)
{
    int c = at(t, b);
    if (c == ' ' || c == '|' || std::strchr(")]}>\"'", c)) return 1;
    if (std::strchr(".,;:!?", c)) return !isdig(at(t, b + 1)) && !isletter(at(t, b + 1));
    return 0;
}

// The digit groups of a window and what separates them.
struct groups {
    int gn;             // groups
    int glen[8];        // their lengths (the first eight)
    int gval[8];        // their values (up to four digits)
    int gdots, gother;  // separators: dots, and anything else
    char gsep;          // the one separator between every two groups, or 0
};

void group(const struct cells *t, const struct window *w, struct groups *g)
{
    std::memset(g, 0, sizeof *g);
    int prev = -2, sep = -1;
    for (int k = w->wa; k < w->wb; k++) {
        int x = at(t, k);
        if (!isdig(x)) {
            if (x == '.') g->gdots++;
            else if (x != '+') g->gother++;
            if (prev == k - 1) sep = sep == -1 ? x : (sep == x ? sep : 0);
            continue;
        }
        if (prev != k - 1) g->gn++;
        prev = k;
        if (g->gn <= 8) {
            g->glen[g->gn - 1]++;
            if (g->glen[g->gn - 1] <= 4) g->gval[g->gn - 1] = g->gval[g->gn - 1] * 10 + (x - '0');
        }
    }
    g->gsep = sep > 0 ? (char)sep : 0;
}

int day_month(int d, int m) { return d >= 1 && d <= 31 && m >= 1 && m <= 12; }

// Shapes of digits that are no numbers, whatever the library says: an IP
// address, a date, dots mixed with blanks or dashes (218.40 62967 is a sum
// and a count).
int other_shape(const struct cells *t, const struct window *w)
{
    struct groups g;
    group(t, w, &g);
    if (g.gdots && g.gother) {
        // (212)555.0199 is written so; 1.5 -2 is not.
        for (int k = w->wa; k < w->wb; k++)
            if (std::strchr(" -/", at(t, k))) return 1;
    }
    if (g.gn == 4 && g.gdots == 3 && !g.gother && g.glen[0] <= 3 && g.glen[1] <= 3 && g.glen[2] <= 3 && g.glen[3] <= 3)
        return 1;
    if (g.gn == 3 && g.gsep && std::strchr("/.-", g.gsep)) {
        const int *l = g.glen, *v = g.gval;
        if (l[0] <= 2 && l[1] <= 2 && (l[2] == 4 || l[2] == 2) && (day_month(v[0], v[1]) || day_month(v[1], v[0])))
            return 1;
        if (l[0] == 4 && l[1] <= 2 && l[2] <= 2 && day_month(v[2], v[1])) return 1;
    }
    return 0;
}

int plausible(const struct cells *t, const struct window *w, int alone)
{
    if (w->wdigits < DIGITS_MIN || w->wdigits > DIGITS_MAX || w->wb - w->wa > TELNUM_TEXT_MAX) return 0;
    if (!alone && (!w->wwritten || !before_ok(t, w->wa) || !after_ok(t, w->wb))) return 0;
    return !other_shape(t, w);
}

int region_letters(const char *r) { return r && isletter(r[0]) && isletter(r[1]) && r[2] == '\0'; }

// The territory of a locale name (language_TERRITORY.codeset@modifier).
int locale_region(const char *name, char *region)
{
    const char *u = name ? std::strchr(name, '_') : nullptr;
    if (!u || !isletter(u[1]) || !isletter(u[2]) || (u[3] && u[3] != '.' && u[3] != '@')) return 0;
    region[0] = u[1];
    region[1] = u[2];
    region[2] = '\0';
    return 1;
}

const char *set_env(const char *name)
{
    const char *v = std::getenv(name);
    return v && *v ? v : nullptr;
}

}  // namespace

int telnum_at(const struct cells *t, int k) { return at(t, k); }
int telnum_window(const struct cells *t, int *k, struct window *w) { return next_window(t, k, w); }
int telnum_plausible(const struct cells *t, const struct window *w, int alone) { return plausible(t, w, alone); }

const char *telnum_home(void) { return home; }

int telnum_set_home(const char *region)
{
    if (!region_letters(region)) return -1;
    for (int i = 0; i < 2; i++) home[i] = (char)(region[i] & ~0x20);
    return 0;
}

void telnum_home_from_env(void)
{
    const char *own = set_env("RINGBOX_COUNTRY");
    if (own) {
        if (telnum_set_home(own) != 0) telnum_set_home("US");
        return;
    }
    const char *loc = set_env("LC_ALL");
    if (!loc) loc = set_env("LC_TELEPHONE");
    if (!loc) loc = set_env("LANG");
    char region[3];
    telnum_set_home(locale_region(loc, region) ? region : "US");
}

int telnum_candidates(const char *text, int stride, int n)
{
    struct cells t = {text, stride, n};
    struct window w;
    int k = 0, count = 0;
    while (next_window(&t, &k, &w)) count += plausible(&t, &w, 0);
    return count;
}
