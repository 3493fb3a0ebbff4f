// Numbers as written today, from the screen through the pop-up and from
// the command line through "ringbox dial", for a North American and a
// British home: what is offered, and the bytes the modem receives for it.
// A home number with its area code is dialed with the long-distance prefix
// (ATDT0 here, the suffix question asked and declined), another country's
// with the local prefix and the home's international access code.
#include "ringbox_fixture.h"

namespace {

const std::string kInit = "ATZ\rAT&F\rATS7=10\r";

struct Today {
    const char *written;  // on the screen
    const char *offered;  // after "Found:  ", and the argument of ringbox dial
    const char *dialed;   // after the modem strings, before the CR
    bool far;             // long distance: the suffix question
};

// clang-format off
const Today north_america[] = {
    {"call +1 212 555 0199 now", "+1 212 555 0199",     "ATDT02125550199",     true},
    {"1-800-555-0199",           "1-800-555-0199",      "ATDT08005550199",     true},
    {"or (212)555.0199.",        "(212)555.0199",       "ATDT02125550199",     true},
    {"+44 20 7946 0958",         "+44 20 7946 0958",    "ATDT011442079460958", false},
    {"011 49 30 901820",         "011 49 30 901820",    "ATDT0114930901820",   false},
    {"(212) 555-0199",           "(212) 555-0199 ",     "ATDT0(212) 555-0199 ", true},
};
const Today britain[] = {
    {"020 7946 0958",            "020 7946 0958",       "ATDT02079460958",     true},
    {"+44 (0)20 7946 0958",      "+44 (0)20 7946 0958", "ATDT02079460958",     true},
    {"0044 161 496 0000",        "0044 161 496 0000",   "ATDT01614960000",     true},
    {"+1 (212) 555-0199",        "+1 (212) 555-0199",   "ATDT0012125550199",   false},
    {"555-0199",                 "555-0199",            "ATDT555-0199",        false},
};
// clang-format on

class Today_ : public Ringbox {
  protected:
    std::string sent_since(size_t had)
    {
        std::string all = modem_bytes(dir + "/modem.rec");
        return all.size() > had ? all.substr(had) : "";
    }

    // Each number on a cleared screen, popped up and taken, then given to
    // ringbox dial: both send the table's bytes.
    void dial_each(const char *home, const Today *rows, size_t n)
    {
        t.setenv("RINGBOX_COUNTRY", home);
        ASSERT_NO_FATAL_FAILURE(start({"ringbox"}));
        for (size_t i = 0; i < n; i++) {
            const Today &r = rows[i];
            SCOPED_TRACE(std::string(home) + ": " + r.written);
            std::string want = kInit + r.dialed + "\r";
            int code;
            run(std::string("echo '") + r.written + "'", &code);
            ASSERT_TRUE(t.settle()) << t.dump();
            size_t had = modem_bytes(dir + "/modem.rec").size();
            t.key("Alt-Shift-D");
            ASSERT_TRUE(t.wait_for(std::string("Found:  ") + r.offered)) << t.dump();
            t.type("Y");
            if (r.far) {
                ASSERT_TRUE(t.wait_for("distance suffix to the number?(Y/N)")) << t.dump();
                t.type("n");
            }
            ASSERT_TRUE(t.wait_for("Pick up the phone when it starts ringing")) << t.dump();
            EXPECT_TRUE(t.wait_until([&] { return sent_since(had) == want; })) << sent_since(had);
            t.key("Space");
            ASSERT_TRUE(t.wait_until([&] { return prompt_shown(); })) << t.dump();

            had = modem_bytes(dir + "/modem.rec").size();
            t.type(std::string("printf '\\033[H\\033[2J'; ringbox dial '") + r.offered + "' | cat\r");
            // Through a pipe the suffix is not asked.
            EXPECT_TRUE(t.wait_until([&] { return sent_since(had) == want; })) << sent_since(had) << t.dump();
            ASSERT_TRUE(t.wait_until([&] { return prompt_shown(); })) << t.dump();
        }
        leave_all(1);
    }
};

}  // namespace

TEST_F(Today_, NorthAmericanHome) { dial_each("US", north_america, std::size(north_america)); }

TEST_F(Today_, BritishHome) { dial_each("GB", britain, std::size(britain)); }
