// What the modem answers the dial string while the pick-up message is up:
// a call it says it could not make is shown as not made and never logged;
// whatever it answers, the bytes it is sent are the same.
#include "dial.h"
#include "dial_fixture.h"

using dialtest::Dialer;
using dialtest::localcall;
using dialtest::Modem;

namespace {

const char PICKUP[] = "Pick up the phone when it starts ringing";
const char OLDLINE[] = "Made call to:  old on Mon Jan 05 13:45:01 2026\r\n";

bool noted_answer(const std::vector<std::string> &notes)
{
    for (const std::string &n : notes)
        if (n.rfind("answer ", 0) == 0 || n.rfind("exit ", 0) == 0) return true;
    return false;
}

const int LOGGED = DIAL_MADE | DIAL_LOGGED;

// A row: modemsim's arguments, the message that replaces the pick-up
// message (none: the call is made), and what dial_number says it came to.
struct Answered {
    std::vector<std::string> modem;
    std::string failed;
    int result;
};

// Each row dialed on a modem of its own: the dialogs shown, whether the
// log grew, and the bytes the modem received, the same in every row.
void dial_each(Dialer &d, const std::vector<Answered> &rows)
{
    const std::string sent = "ATZ\rAT&F\rATS7=10\rATDT555-1234\r";
    d.write_file("ringbox.par", Dialer::default_par());
    read_settings();
    for (const Answered &c : rows) {
        SCOPED_TRACE(c.modem[1]);
        d.modem.stop();
        ASSERT_TRUE(d.modem.start(d.path("COM1"), d.path("modem.rec"), c.modem));
        d.write_file("ringbox.log", OLDLINE);
        d.answer_next("");
        // The pick-up message stays up until the modem has answered and
        // the dialer has read it all; an answer that fails the call takes
        // it down before that.
        d.held = PICKUP;
        int quiet = 0;
        d.hold_until = [&] {
            if (!noted_answer(d.modem.notes(0))) return false;
            quiet = com_ready(mainport) == 0 ? quiet + 1 : 0;
            return c.failed.empty() && quiet >= 3;
        };
        localcall = 1;
        EXPECT_EQ(dial_number("555-1234", prefix), c.result);
        d.hold_until = nullptr;

        EXPECT_EQ(Modem::text(d.modem.bytes(sent.size())), sent) << "the same bytes whatever the answer";
        std::vector<std::string> want = {PICKUP};
        if (!c.failed.empty()) want.push_back(c.failed);
        EXPECT_EQ(d.shown, want);
        std::string log = d.read_file("ringbox.log");
        EXPECT_EQ(log.size() > sizeof OLDLINE - 1, c.failed.empty()) << log;
        EXPECT_EQ(log.substr(0, sizeof OLDLINE - 1), OLDLINE);
    }
}

}  // namespace

TEST_F(Dialer, ModemAnswerInWordsDecidesWhetherTheCallWasMade)
{
    dial_each(*this,
              {
                  {{"--answer", "OK"}, "", LOGGED},
                  {{"--answer", "CONNECT 2400"}, "", LOGGED},
                  {{"--answer", "NO CARRIER"}, "", LOGGED},  // a voice call dialed without ';'
                  {{"--answer", "none"}, "", LOGGED | DIAL_UNANSWERED},
                  {{"--answer", "ERROR"}, "Modem answered ERROR, call not made", DIAL_REFUSED},
                  {{"--answer", "NO DIALTONE"}, "Modem answered NO DIALTONE, call not made", DIAL_REFUSED},
                  {{"--answer", "BUSY"}, "Modem answered BUSY, call not made", DIAL_REFUSED},
                  {{"--answer", "NO ANSWER"}, "Modem answered NO ANSWER, call not made", DIAL_REFUSED},
              });
}

TEST_F(Dialer, ModemAnswerInDigitsDecidesWhetherTheCallWasMade)
{
    dial_each(*this,
              {
                  {{"--answer", "0"}, "", LOGGED},
                  {{"--answer", "3"}, "", LOGGED},
                  {{"--answer", "10"}, "", LOGGED},  // CONNECT 2400
                  {{"--answer", "4"}, "Modem answered 4 (ERROR), call not made", DIAL_REFUSED},
                  {{"--answer", "6"}, "Modem answered 6 (NO DIALTONE), call not made", DIAL_REFUSED},
                  {{"--answer", "7"}, "Modem answered 7 (BUSY), call not made", DIAL_REFUSED},
                  {{"--answer", "8"}, "Modem answered 8 (NO ANSWER), call not made", DIAL_REFUSED},
              });
}

TEST_F(Dialer, BridgeThatCannotCallIsNoCallMade)
{
    dial_each(*this,
              {
                  {{"--dial", ARGREC, path("calls"), "{}"}, "", LOGGED},
                  {{"--dial", "false", "{}"}, "Modem answered ERROR, call not made", DIAL_REFUSED},
                  // `./setup run --dial adb ...` without adb installed
                  {{"--dial", path("adb"), "shell", "tel:{}"}, "Modem answered ERROR, call not made", DIAL_REFUSED},
              });
    EXPECT_EQ(read_file("calls"), "5551234\n");
}

TEST_F(Dialer, ResultCodesOfTheModem)
{
    struct {
        const char *line;
        int meaning;
    } cases[] = {
        // clang-format off
        {"OK", 1}, {"CONNECT", 1}, {"CONNECT 2400", 1}, {"CONNECT 14400", 1}, {"NO CARRIER", 1},
        {" OK ", 1}, {"0", 1}, {"1", 1}, {"3", 1}, {"5", 1}, {"12", 1},
        {"ERROR", -1}, {"NO DIALTONE", -1}, {"BUSY", -1}, {"NO ANSWER", -1},
        {"4", -1}, {"6", -1}, {"7", -1}, {"8", -1}, {"BUSY ", -1},
        {"RING", 0}, {"2", 0}, {"", 0}, {"ATDT555-1234", 0}, {"busy", 0}, {"BUSYBODY", 0},
        {"CONNECTED", 0}, {"ERRORS", 0}, {"7 ", -1}, {"NO", 0},
        // clang-format on
    };
    for (auto &c : cases) EXPECT_EQ(modem_result(c.line), c.meaning) << "'" << c.line << "'";
}

TEST_F(Dialer, WhatTheModemSaysBeforeItsAnswerIsNone)
{
    // Its ERROR to a first string it refuses comes before the dial string;
    // the echo of a dial string that reads as one of its digits is the
    // dialer's own: neither fails the call.
    struct {
        const char *what;
        std::vector<std::string> lines;
        const char *number;
        std::string sent;
    } cases[] = {
        {"ERROR to the first string", {"ATJ", "ATS7=10", "ATDT", "", ""}, "555-1234", "ATJ\rATS7=10\rATDT555-1234\r"},
        {"echo of a dial string of digits", {"", "", "", "", ""}, "4", "\r\r4\r"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        modem.stop();
        ASSERT_TRUE(modem.start(path("COM1"), path("modem.rec"), {"--answer", "OK"}));
        std::remove(path("ringbox.log").c_str());
        write_file("ringbox.par", par("COM1N812400", c.lines));
        read_settings();
        answer_next("");
        held = PICKUP;
        int quiet = 0;
        hold_until = [&] {
            if (Modem::text(modem.bytes(0)) != c.sent) return false;
            quiet = com_ready(mainport) == 0 ? quiet + 1 : 0;
            return quiet >= 3;
        };
        dial_number(c.number, prefix);
        hold_until = nullptr;
        EXPECT_EQ(shown, std::vector<std::string>{PICKUP});
        EXPECT_TRUE(exists("ringbox.log"));
    }
}
