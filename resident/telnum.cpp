// Numbers as people write them today, read through libphonenumber: our
// own cheap rules pick the stretches of text that could hold a number and
// refuse what stands around them; the library's matcher, at its strict
// grouping, says whether the whole stretch is a valid number of some
// country, and its metadata how the home country dials it.
#include "telnum.h"
#include "telnum_rules.h"

#include <cstring>
#include <string>

#include <phonenumbers/logger.h>
#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>

namespace {

using i18n::phonenumbers::NullLogger;
using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberMatch;
using i18n::phonenumbers::PhoneNumberMatcher;
using i18n::phonenumbers::PhoneNumberUtil;

// ---- The library ------------------------------------------------------

int isdig(int c) { return c >= '0' && c <= '9'; }

const PhoneNumberUtil *util(void)
{
    static PhoneNumberUtil *u;
    if (!u) {
        u = PhoneNumberUtil::GetInstance();
        u->SetLogger(new NullLogger());  // nothing of its own on the terminal
    }
    return u;
}

std::string home_region(const PhoneNumberUtil *u)
{
    return u->GetCountryCodeForRegion(telnum_home()) != 0 ? std::string(telnum_home()) : std::string("US");
}

// How the home country dials the number: 1 with out's dial string and
// prefix, 0 when it cannot be said.
int dial_for(const PhoneNumberUtil *u, const PhoneNumber &found, struct telnum *out)
{
    PhoneNumber num = found;
    num.clear_extension();  // nothing a modem dials
    std::string region = home_region(u), digits;
    if (num.country_code() == u->GetCountryCodeForRegion(region)) {
        u->GetNationalSignificantNumber(num, &digits);
        std::string trunk;
        u->GetNddPrefixForRegion(region, true, &trunk);
        // A country with a trunk prefix (1, 0) has area codes: the
        // long-distance prefix holds it, as it does for the written forms.
        out->tlocal = trunk.empty();
    } else {
        std::string f;
        u->FormatOutOfCountryCallingNumber(num, region, &f);
        if (f.empty() || f[0] == '+') return 0;  // no access code known from home
        for (char c : f) {
            if (isdig(c)) digits += c;
            else if (c == '~') digits += 'W';  // wait for the second dial tone
        }
        out->tlocal = 1;
    }
    if (digits.empty() || digits.size() > TELNUM_DIAL_MAX) return 0;
    std::memcpy(out->tdial, digits.c_str(), digits.size() + 1);
    return 1;
}

// The one number the window holds, all its digits in it: 1 with *out.
int confirm(const struct cells *t, const struct window *w, int alone, struct telnum *out)
{
    std::string s;
    for (int k = w->wa; k < w->wb; k++) s += (char)telnum_at(t, k);
    const PhoneNumberUtil *u = util();
    PhoneNumberMatcher m(*u, s, home_region(u), PhoneNumberMatcher::STRICT_GROUPING, 1);
    PhoneNumberMatch found;
    if (!m.HasNext() || !m.Next(&found)) return 0;
    int start = found.start(), len = found.length(), digits = 0, written = 0;
    for (int k = start; k < start + len; k++) {
        digits += isdig(s[k]);
        written |= !isdig(s[k]);
    }
    if (digits != w->wdigits || (!alone && !written)) return 0;
    if (!dial_for(u, found.number(), out)) return 0;
    out->tstart = w->wa + start;
    out->tlen = len;
    return 1;
}

}  // namespace
int telnum_find(const char *text, int stride, int n, struct telnum *out, int max)
{
    struct cells t = {text, stride, n};
    struct window w;
    int k = 0, count = 0;
    while (count < max && telnum_window(&t, &k, &w))
        if (telnum_plausible(&t, &w, 0) && confirm(&t, &w, 0, &out[count])) count++;
    return count;
}

int telnum_read(const char *text, int n, struct telnum *out)
{
    struct cells t = {text, 1, n};
    struct window w;
    int k = 0;
    if (!telnum_window(&t, &k, &w)) return 0;
    // Nothing but blanks around the one window.
    for (int j = 0; j < n; j++)
        if ((j < w.wa || j >= w.wb) && telnum_at(&t, j) != ' ') return 0;
    return telnum_plausible(&t, &w, 1) && confirm(&t, &w, 1, out);
}
