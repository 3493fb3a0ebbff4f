// ringbox dial NUMBER through the simulated modem: local and long-distance
// numbers as a screen shows them and as tel: links (+1, dashes, dots),
// dialed with the settings of ringbox.par and logged; hostile arguments
// refused with nothing sent; the suffix asked on a terminal and never
// without one; the bytes the modem receives the pop-up's for the same
// number.
#include "ringbox_fixture.h"

namespace {

const std::string kInit = "ATZ\rAT&F\rATS7=10\r";

class DialCommand : public Ringbox {
  protected:
    // ringbox dial arg with no terminal (its output into a file, its input
    // from /dev/null, as a desktop's handler starts it); its exit status,
    // what it said, and what the modem received meanwhile.
    int dial_headless(const std::string &arg, std::string *said, std::string *sent)
    {
        size_t had = modem_bytes(dir + "/modem.rec").size();
        Terminal h(80, 25);
        (void)session_terminal(h, dir, dir, dir);  // its run directory is made once
        EXPECT_TRUE(h.start(
            {"/bin/sh", "-c", "exec \"$0\" dial \"$1\" </dev/null >\"$2\" 2>&1", dir + "/ringbox", arg, dir + "/said"}))
            << h.error();
        termharness::Exit e = h.wait_exit(10000);
        *said = slurp(dir + "/said");
        // What it sent has reached the modem's record once the log line is
        // there; a refusal sends nothing at all.
        if (e.exited() && e.code == 0) {
            h.wait_until([&] {
                return modem_bytes(dir + "/modem.rec").size() > had && modem_bytes(dir + "/modem.rec").back() == '\r' &&
                    modem_bytes(dir + "/modem.rec").find("ATD", had) != std::string::npos;
            });
        }
        *sent = modem_bytes(dir + "/modem.rec").substr(had);
        return e.exited() ? e.code : -1;
    }

    std::string log_lines() { return slurp(dir + "/ringbox.log"); }
};

}  // namespace

// With no terminal: nothing asked, no suffix; the number text as the
// pop-up would find it on a line of its own.
TEST_F(DialCommand, NumbersAndTelLinksDialedWithTheirPrefix)
{
    struct Case {
        const char *arg;
        const char *dialed;  // after the modem strings, before the CR
        const char *logged;  // the number text in the log line
    };
    const Case cases[] = {
        {"555-1234", "ATDT555-1234", "555-1234"},
        {"555 -1234", "ATDT555 -1234", "555 -1234"},
        {"(212) 555-0199", "ATDT0(212) 555-0199 ", "(212) 555-0199 "},
        {"212-555-0199", "ATDT0212-555-0199 ", "212-555-0199 "},
        {"212 / 555-0199", "ATDT0212 / 555-0199 ", "212 / 555-0199 "},
        {"+1 212-555-0199", "ATDT0212-555-0199 ", "212-555-0199 "},
        {"tel:+1-212-555-0199", "ATDT0212-555-0199 ", "212-555-0199 "},
        {"tel:+1.212.555.0199", "ATDT0212-555-0199 ", "212-555-0199 "},
        {"tel:+12125550199", "ATDT0212-555-0199 ", "212-555-0199 "},
        {"TEL:(212)555-0199", "ATDT0(212)555-0199 ", "(212)555-0199 "},
        {"tel:555.1234", "ATDT555-1234", "555-1234"},
        {"tel:5551234", "ATDT555-1234", "555-1234"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arg);
        std::string said, sent;
        size_t logged = log_lines().size();
        EXPECT_EQ(dial_headless(c.arg, &said, &sent), 0) << said;
        EXPECT_EQ(sent, kInit + c.dialed + "\r") << said;
        std::string line = log_lines().substr(logged);
        EXPECT_EQ(line.rfind(std::string("Made call to:  ") + c.logged + " on ", 0), 0u) << line;
        EXPECT_NE(said.find("Dialed "), std::string::npos) << said;
        EXPECT_EQ(said.find("(Y/N)"), std::string::npos) << "nothing asked\n" << said;
    }
}

// Refused before anything is sent or logged: quotes, ";", letters, shell
// and modem commands, control characters, numbers too long or of other
// countries.
TEST_F(DialCommand, WhatCannotBeDialedIsRefusedAndNothingSent)
{
    const char *const cases[] = {
        "\"555-1234\"",
        "'555-1234'",
        "555-1234; rm -rf ~",
        "tel:555-1234;phone-context=example.com",
        "tel:+1-212-555-0199;ext=12",
        "555-CALL",
        "CALL-NOW",
        "$(reboot)",
        "555-1234\rATH",
        "\x1b[2J555-1234",
        "\xc2\x9b\x32J555-1234",
        "212-555-0199,,,,99",
        "555-12345",
        "555-1234-5",
        "(212)555-01990",
        "tel:%35%35%35-1234",
        "tel:+44-20-7946-0000",
        "212+555-0199",
        "5551234567890123456789012345678901234567890123456789012345678901234567890",
        "12345",
        "",
        "tel:",
    };
    for (const char *arg : cases) {
        SCOPED_TRACE(arg);
        std::string said, sent;
        EXPECT_EQ(dial_headless(arg, &said, &sent), 1) << said;
        EXPECT_EQ(said.rfind("ringbox: cannot dial \"", 0), 0u) << said;
        EXPECT_NE(said.find("nothing was sent"), std::string::npos) << said;
        EXPECT_EQ(said.find('\x1b'), std::string::npos) << "control characters shown, not sent to the terminal";
        EXPECT_EQ(said.find("\xc2\x9b"), std::string::npos) << "C1 controls too";
        EXPECT_EQ(sent, "");
    }
    EXPECT_FALSE(exists(dir + "/ringbox.log"));
}

// On a terminal the long-distance suffix is asked, and taken on Y only;
// a local call is not asked.
TEST_F(DialCommand, SuffixAskedOnTheTerminal)
{
    struct Case {
        const char *arg;
        const char *answer;  // nullptr: not asked
        const char *dialed;
    };
    const Case cases[] = {
        {"tel:+1-212-555-0199", "y\r", "ATDT0212-555-0199 ,,,,01"},
        {"(212) 555-0199", "n\r", "ATDT0(212) 555-0199 "},
        {"555-1234", nullptr, "ATDT555-1234"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arg);
        size_t had = modem_bytes(dir + "/modem.rec").size();
        Terminal d(80, 25);
        (void)session_terminal(d, dir, dir, dir);
        ASSERT_TRUE(d.start({dir + "/ringbox", "dial", c.arg})) << d.error();
        if (c.answer) {
            ASSERT_TRUE(d.wait_for("to the number? (Y/N)")) << d.dump();
            d.type(c.answer);
        }
        EXPECT_TRUE(d.wait_for("Pick up the phone when it starts ringing.")) << d.dump();
        EXPECT_EQ(d.wait_exit().str(), "exit 0") << d.dump();
        EXPECT_FALSE(d.altscreen()) << "the terminal is not taken over\n" << d.dump();
        EXPECT_TRUE(d.wait_until([&] {
            return modem_bytes(dir + "/modem.rec").substr(had) == kInit + c.dialed + "\r";
        })) << modem_bytes(dir + "/modem.rec").substr(had);
    }
}

// The same number from the pop-up and from the command line: the modem
// receives the same bytes.
TEST_F(DialCommand, BytesAsThePopupsForTheSameNumber)
{
    ASSERT_NO_FATAL_FAILURE(start({"ringbox"}));
    int code;
    run("sh show.sh", &code);
    ASSERT_TRUE(t.settle()) << t.dump();
    const Screen before = t.screen();
    t.key("Alt-Shift-D");
    ASSERT_TRUE(t.wait_for("Found:  (555) 123-4567")) << t.dump();
    t.type("Y");
    const std::string popup = "ATZ\rAT&F\rATS7=10\rATDT0(555) 123-4567 ,,,,01\r";
    ASSERT_NO_FATAL_FAILURE(dial_with_suffix(popup, before));
    ASSERT_TRUE(t.wait_until([&] { return prompt_shown(); })) << t.dump();

    t.type("ringbox dial '(555) 123-4567'\r");
    ASSERT_TRUE(t.wait_for("to the number? (Y/N)")) << t.dump();
    t.type("y\r");
    ASSERT_TRUE(t.wait_for("Pick up the phone when it starts ringing.")) << t.dump();
    EXPECT_TRUE(t.wait_until([&] { return modem_bytes(dir + "/modem.rec") == popup + popup; }))
        << modem_bytes(dir + "/modem.rec");
    std::string log = slurp(dir + "/ringbox.log");
    size_t second = log.find("\r\n") + 2;
    EXPECT_EQ(log.substr(0, 32), log.substr(second, 32)) << log;
    leave_all(1);
}
