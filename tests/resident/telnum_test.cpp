// Today's number forms through telnum alone, as a table: what is found in
// a line of text and how its home dials it, for a North American and two
// European homes; screen text full of digits in which nothing is found;
// the home country from the environment; a number given alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "telnum.h"
#include "telnum_corpus.h"

namespace {

// text is the number as it stands in the line, dial the digits that follow the prefix. local is 1
// in the table's calls abroad, which go out with the local prefix, and 0 for numbers of the home
// country.
struct Found {
    std::string text, dial;
    int local;
    bool operator==(const Found &o) const { return text == o.text && dial == o.dial && local == o.local; }
};

// GoogleTest finds this through the namespace of Found and prints a failed comparison in the form
// of the table's own entries instead of raw bytes.
std::ostream &operator<<(std::ostream &o, const Found &f)
{
    return o << "{\"" << f.text << "\", \"" << f.dial << "\", " << f.local << "}";
}

// The home country is kept inside telnum, not passed to telnum_find, so it is set before each
// search. The rows of a table can therefore change home freely and stand in any order.
std::vector<Found> find(const std::string &home, const std::string &text)
{
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns one.
    EXPECT_EQ(telnum_set_home(home.c_str()), 0);
    struct telnum out[8];
    int n = telnum_find(text.data(), 1, (int)text.size(), out, 8);
    std::vector<Found> r;
    // tstart and tlen are taken as a place in the line: "or 212.555.0199." gives start 3 and
    // length 12, without the full stop at the end.
    for (int i = 0; i < n; i++) r.push_back({text.substr(out[i].tstart, out[i].tlen), out[i].tdial, out[i].tlocal});
    return r;
}

// found lists the numbers from left to right; an empty list means that nothing may be found.
struct Case {
    const char *home, *line;
    std::vector<Found> found;
};

// clang-format off
const Case numbers[] = {
    // A North American home: its own numbers with the long-distance prefix
    // (the national number after it), others with 011.
    {"US", "call +1 212 555 0199 today", {{"+1 212 555 0199", "2125550199", 0}}},
    {"US", "+1 (212) 555-0199", {{"+1 (212) 555-0199", "2125550199", 0}}},
    {"US", "1-800-555-0199", {{"1-800-555-0199", "8005550199", 0}}},
    {"US", "or 212.555.0199.", {{"212.555.0199", "2125550199", 0}}},
    {"US", "(212)555.0199", {{"(212)555.0199", "2125550199", 0}}},
    {"US", "<a href=\"tel:+1-212-555-0199\">", {{"+1-212-555-0199", "2125550199", 0}}},
    {"US", "+1.212.555.0199, 212 555 0199", {{"+1.212.555.0199", "2125550199", 0}, {"212 555 0199", "2125550199", 0}}},
    {"US", "Phone: 1 (212) 555-0199", {{"1 (212) 555-0199", "2125550199", 0}}},
    {"US", "+44 20 7946 0958", {{"+44 20 7946 0958", "011442079460958", 1}}},
    {"US", "(+44 (0)20 7946 0958)", {{"+44 (0)20 7946 0958", "011442079460958", 1}}},
    {"US", "Berlin +49 30 901820", {{"+49 30 901820", "0114930901820", 1}}},
    {"US", "011 44 20 7946 0958", {{"011 44 20 7946 0958", "011442079460958", 1}}},
    {"US", "Paris +33 1 42 68 53 00", {{"+33 1 42 68 53 00", "01133142685300", 1}}},
    {"US", "\xB3+61 2 9876 5432\xB3", {{"+61 2 9876 5432", "01161298765432", 1}}},
    {"US", "+1 212 555 0199 +44 20 7946 0958", {{"+1 212 555 0199", "2125550199", 0}, {"+44 20 7946 0958", "011442079460958", 1}}},
    // A British home: 0 in the long-distance prefix, 00 abroad.
    {"GB", "020 7946 0958", {{"020 7946 0958", "2079460958", 0}}},
    {"GB", "+44 20 7946 0958", {{"+44 20 7946 0958", "2079460958", 0}}},
    {"GB", "0044 20 7946 0958", {{"0044 20 7946 0958", "2079460958", 0}}},
    {"GB", "(020) 7946 0958", {{"(020) 7946 0958", "2079460958", 0}}},
    {"GB", "0161 496 0000", {{"0161 496 0000", "1614960000", 0}}},
    {"GB", "+1 212 555 0199", {{"+1 212 555 0199", "0012125550199", 1}}},
    {"GB", "00 1 212 555 0199", {{"00 1 212 555 0199", "0012125550199", 1}}},
    // A German home.
    {"DE", "030 901820", {{"030 901820", "30901820", 0}}},
    {"DE", "Tel.: (030) 22730", {{"(030) 22730", "3022730", 0}}},
    {"DE", "+49 30 901820", {{"+49 30 901820", "30901820", 0}}},
    {"DE", "0049 30 901820", {{"0049 30 901820", "30901820", 0}}},
    {"DE", "+44 20 7946 0958", {{"+44 20 7946 0958", "00442079460958", 1}}},
    // No valid number, whatever its writing; digits alone are no number.
    {"US", "+1 555 0199, +1 212 555 019, +44 20 7946 09", {}},
    {"US", "2125550199 +12125550199x 12125550199", {}},
    {"GB", "07700 900123 and 01632 960123 (reserved for drama)", {}},
    {"US", "212-555-0199-01, x212.555.0199, 212.555.0199.1", {}},
    {"US", "+1 212 555 0199 123", {}},
};
// clang-format on

TEST(Telnum, NumbersAsWrittenFoundOnceWithTheirDialing)
{
    for (const Case &c : numbers) {
        // The same line stands in the table for several homes, with different dialing, so the
        // trace names both.
        SCOPED_TRACE(std::string(c.home) + ": " + c.line);
        EXPECT_EQ(find(c.home, c.line), c.found);
    }
}

// The written column of the corpus plays no part here: "Invoice 2026-0199-0042" has an old-form
// reading, 026-0199, and must still give nothing.
TEST(Telnum, DigitsThatAreNoNumbersAreNotFound)
{
    for (const char *home : {"US", "GB", "DE", "FR", "IT"})
        for (const corpus::Line &l : corpus::no_numbers) {
            SCOPED_TRACE(std::string(home) + ": " + l.text);
            // The empty vector is spelled out with its type because bare braces give the
            // comparison template nothing to deduce from.
            EXPECT_EQ(find(home, l.text), std::vector<Found>{});
        }
}

// Here the whole text has to be one number, apart from blanks around it, so an x or a second
// number after it refuses everything. In return plain digits are accepted: 12125550199 is read
// here, while the table above finds nothing in a line of such digits.
TEST(Telnum, NumberGivenAlone)
{
    struct Alone {
        const char *home, *text, *dial;  // "" refused
        int local;
    };
    // clang-format off
    const Alone cases[] = {
        {"US", " +1 212 555 0199 ", "2125550199", 0},
        {"US", "+12125550199",      "2125550199", 0},
        {"US", "12125550199",       "2125550199", 0},
        {"US", "+442079460958",     "011442079460958", 1},
        {"GB", "02079460958",       "2079460958", 0},
        {"US", "+15550199",         "", 0},
        {"US", "+1 212 555 0199 x", "", 0},
        {"US", "+1 212 555 0199 +1 212 555 0198", "", 0},
    };
    // clang-format on
    for (const Alone &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(telnum_set_home(c.home), 0);
        struct telnum t;
        int got = telnum_read(c.text, (int)std::string(c.text).size(), &t);
        // The right side is true or false, so telnum_read has to return exactly 1 for a number and
        // 0 for a refusal.
        EXPECT_EQ(got, *c.dial != '\0');
        // t has no initial value and is looked at only after a number was read.
        if (got) {
            EXPECT_STREQ(t.tdial, c.dial);
            EXPECT_EQ(t.tlocal, c.local);
        }
    }
}

// RINGBOX_COUNTRY goes before LC_ALL, then LC_TELEPHONE, then LANG. A locale gives the country
// after its underscore, so fr_FR@euro means FR. An own value that is no country code ends in US
// and does not fall back to the locale: "Britain" beside de_DE.UTF-8 is US, not DE.
TEST(Telnum, HomeCountryFromTheEnvironment)
{
    // nullptr leaves the variable unset, "" sets it to an empty value; both occur and getenv tells
    // them apart.
    struct Env {
        const char *own, *all, *tel, *lang, *home;
    };
    // clang-format off
    const Env cases[] = {
        {nullptr, nullptr, nullptr, nullptr,             "US"},
        {nullptr, nullptr, nullptr, "en_GB.UTF-8",       "GB"},
        {nullptr, nullptr, "de_DE.UTF-8", "en_GB.UTF-8", "DE"},
        {nullptr, "fr_FR@euro", "de_DE.UTF-8", "en_GB",  "FR"},
        {nullptr, nullptr, nullptr, "C.UTF-8",           "US"},
        {nullptr, "", "", "POSIX",                       "US"},
        {"gb", "fr_FR.UTF-8", nullptr, nullptr,          "GB"},
        {"Britain", nullptr, nullptr, "de_DE.UTF-8",     "US"},
    };
    // clang-format on
    const char *names[] = {"RINGBOX_COUNTRY", "LC_ALL", "LC_TELEPHONE", "LANG"};
    for (const Env &c : cases) {
        // The order has to match names, since the loop pairs the two by index.
        const char *values[] = {c.own, c.all, c.tel, c.lang};
        // Each variable is either overwritten or removed, so nothing from the row before or from
        // the shell that runs the tests decides the result.
        for (int i = 0; i < 4; i++) {
            if (values[i]) setenv(names[i], values[i], 1);
            else unsetenv(names[i]);
        }
        telnum_home_from_env();
        EXPECT_STREQ(telnum_home(), c.home) << (c.lang ? c.lang : "");
    }
    // Leaves no test country behind for whatever runs later in the same process.
    for (const char *n : names) unsetenv(n);
}

}  // namespace
