// Dialing through the simulated modem: what reaches it, in what order and
// with which pauses, how the port is set up, and what happens when the
// port cannot be reached or the dial string would not fit.
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "dial.h"
#include "dial_fixture.h"
#include "pc_com.h"
#include "test_util.h"

using dialtest::Dialer;
using dialtest::localcall;
using dialtest::Modem;
using dialtest::Received;

namespace {

const char PICKUP[] = "Pick up the phone when it starts ringing";
const char SUFFIXQ[] = "Do you want to attach your long";

// Time from the byte ending `before` (counted from the start) to the next.
double gap_after(const std::vector<Received> &r, size_t before) { return r[before].ms - r[before - 1].ms; }

}  // namespace

TEST_F(Dialer, DefaultSettingsSendBothStringsAndTheNumberWithPauses)
{
    write_file("ringbox.par", default_par());
    start_modem();
    read_settings();
    localcall = 1;
    dial_number("555-1234", prefix);

    const std::string first = "ATZ\rAT&F\r", second = "ATS7=10\r", dial = "ATDT555-1234\r";
    std::vector<Received> r = modem.bytes(first.size() + second.size() + dial.size());
    ASSERT_EQ(Modem::text(r), first + second + dial);
    EXPECT_GE(gap_after(r, first.size()), 250) << "pause before the second string";
    EXPECT_GE(gap_after(r, first.size() + second.size()), 250) << "pause before the dial string";
    // A local call is not asked about the suffix.
    EXPECT_EQ(shown, std::vector<std::string>{PICKUP});
    EXPECT_EQ(shown_col, std::vector<int>{4});
}

TEST_F(Dialer, LongDistanceSuffixOnlyWhenAccepted)
{
    struct {
        char answer;
        const char *sent;
    } cases[] = {{'Y', "ATDT0(212) 555-1234 ,,,,01\r"},
                 {'y', "ATDT0(212) 555-1234 ,,,,01\r"},
                 {'N', "ATDT0(212) 555-1234 \r"},
                 {'\x1b', "ATDT0(212) 555-1234 \r"}};
    write_file("ringbox.par", par("COM1N812400", {"", "", "ATDT", "ATDT0", ",,,,01"}));
    start_modem();
    size_t before = 0;
    for (auto &c : cases) {
        SCOPED_TRACE(c.answer);
        answer_next(std::string(1, c.answer));
        read_settings();
        localcall = 0;
        dial_number("(212) 555-1234 ", prefixl);
        std::string expect = std::string("\r\r") + c.sent;  // empty strings: bare CRs
        std::vector<Received> r = modem.bytes(before + expect.size());
        EXPECT_EQ(Modem::text(r).substr(before), expect);
        before = r.size();
        EXPECT_EQ(shown, (std::vector<std::string>{SUFFIXQ, PICKUP}));
    }
}

namespace {

int asked;
int yes(void) { return ++asked, 1; }
int no(void) { return ++asked, 0; }

}  // namespace

// The suffix question is the host's: asked of a long-distance call only,
// in whatever way the host asks; the dialer draws no dialog of its own.
TEST_F(Dialer, SuffixAskedThroughTheHost)
{
    struct {
        int16_t local;
        int (*ask)(void);
        int asked;
        const char *sent;
    } cases[] = {
        {0, yes, 1, "\r\rATDT0(212) 555-1234 ,,,,01\r"},
        {0, no, 1, "\r\rATDT0(212) 555-1234 \r"},
        {1, yes, 0, "\r\rATDT(212) 555-1234 \r"},
    };
    write_file("ringbox.par", par("COM1N812400", {"", "", "ATDT", "ATDT0", ",,,,01"}));
    start_modem();
    size_t before = 0;
    for (auto &c : cases) {
        SCOPED_TRACE(c.sent);
        asked = 0;
        localcall = c.local;
        const struct dial_host host = {dialtest::show_error, &localcall, c.ask, nullptr, 0};
        dial_set_host(&host);
        answer_next("");
        read_settings();
        // The key closes the pick-up message, the modem's answer or not.
        EXPECT_EQ(dial_number("(212) 555-1234 ", c.local ? prefix : prefixl) & ~DIAL_UNANSWERED,
                  DIAL_MADE | DIAL_LOGGED);
        EXPECT_EQ(asked, c.asked);
        std::vector<Received> r = modem.bytes(before + std::string(c.sent).size());
        EXPECT_EQ(Modem::text(r).substr(before), c.sent);
        before = r.size();
        EXPECT_EQ(shown, std::vector<std::string>{PICKUP});
    }
}

// A host's pick-up message may close by itself: once the modem has
// answered, or when it has not after the host's wait; no key is needed.
TEST_F(Dialer, PickupMessageOfAHostThatWaitsClosesByItself)
{
    struct {
        const char *answer;
        int result;
        long at_least_ms;
    } cases[] = {
        {"OK", DIAL_MADE | DIAL_LOGGED, 0},
        {"none", DIAL_MADE | DIAL_LOGGED | DIAL_UNANSWERED, 1000},
        {"BUSY", DIAL_REFUSED, 0},
    };
    write_file("ringbox.par", default_par());
    for (auto &c : cases) {
        SCOPED_TRACE(c.answer);
        modem.stop();
        ASSERT_TRUE(modem.start(path("COM1"), path("modem.rec"), {"--answer", c.answer}));
        read_settings();
        localcall = 1;
        const struct dial_host host = {dialtest::show_error, &localcall, dialtest::ask_suffix, nullptr, 2};
        dial_set_host(&host);
        answer_next("");
        held = PICKUP;  // no key for it, for 5 s
        holding = false;
        hold_until = [] { return false; };
        double t0 = now_ms();
        EXPECT_EQ(dial_number("555-1234", prefix), c.result);
        double t1 = now_ms();
        hold_until = nullptr;
        long ms = (long)(t1 - t0);
        // The key of the refusal's message only.
        EXPECT_EQ(answered, c.result == DIAL_REFUSED ? 1u : 0u) << "closed with no key typed";
        EXPECT_GE(ms, 600 + c.at_least_ms) << "the modem's answer waited for";
    }
}

TEST_F(Dialer, EscapesReachTheModemAsControlCharacters)
{
    write_file("ringbox.par", par("COM1N812400", {"AT\\nE\\q\\", "A\\r", "ATDT", "ATDT0", ""}));
    start_modem();
    read_settings();
    dial_number("1", prefix);
    std::string expect = std::string("AT\nE\\q\\\r") + "A\r\r" + "ATDT1\r";
    EXPECT_EQ(Modem::text(modem.bytes(expect.size())), expect);
}

TEST_F(Dialer, InitialisationByteSetsTheLine)
{
    struct {
        int speed, bits, parity, stop;
        speed_t baud;
        tcflag_t size;
        bool parenb, parodd, two_stop;
    } cases[] = {
        {0x80, 0x02, 0x18, 0x04, B1200, CS7, true, false, true},    // 0x9E
        {0xA0, 0x03, 0x00, 0x00, B2400, CS8, false, false, false},  // 0xA3
        {0xE0, 0x03, 0x08, 0x00, B9600, CS8, true, true, false},
        {0x00, 0x02, 0x00, 0x04, B110, CS7, false, false, true},
        {0x20, 0x03, 0x18, 0x00, B150, CS8, true, false, false},
    };
    start_modem();
    for (auto &c : cases) {
        SCOPED_TRACE(c.speed | c.parity | c.stop | c.bits);
        ASSERT_EQ(com_setup(0, c.speed, c.bits, c.parity, c.stop), 0);
        // The tty keeps speed and stop bits; a pseudo-terminal always
        // reports 8 data bits without parity, so those are checked on
        // what the port was asked for.
        struct termios t, asked;
        ASSERT_TRUE(port_termios(&t));
        ASSERT_EQ(pc_com_line(0, &asked), 0);
        EXPECT_EQ(cfgetospeed(&t), c.baud);
        EXPECT_EQ(cfgetispeed(&t), c.baud);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop);
        EXPECT_EQ(asked.c_cflag & CSIZE, c.size);
        EXPECT_EQ((asked.c_cflag & PARENB) != 0, c.parenb);
        EXPECT_EQ((asked.c_cflag & PARODD) != 0, c.parodd);
        EXPECT_EQ(cfgetospeed(&asked), c.baud);
        EXPECT_EQ((asked.c_cflag & CSTOPB) != 0, c.two_stop);
        // Never hangs up on close, never waits for carrier, sends bytes as they are.
        EXPECT_FALSE(t.c_cflag & HUPCL);
        EXPECT_TRUE(t.c_cflag & CLOCAL);
        EXPECT_FALSE(t.c_oflag & OPOST);
        EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
    }
    EXPECT_TRUE(shown.empty());
}

TEST_F(Dialer, RefusedCodesLeaveThePortAlone)
{
    struct {
        int port, speed, bits, parity, stop, result;
    } cases[] = {
        // clang-format off
        {4, 0x80, 0x02, 0x18, 0x04, -1}, {-1, 0x80, 0x02, 0x18, 0x04, -1}, {0, 0x90, 0x02, 0x18, 0x04, -2},
        {0, 0x100, 0x02, 0x18, 0x04, -2}, {0, 0x80, 0x00, 0x18, 0x04, -3}, {0, 0x80, 0x03, 0x10, 0x04, -4},
        {0, 0x80, 0x03, 0x00, 0x02, -5},
        {0, 0x00, 0x00, 0x00, 0x00, -3},  // the settings before any file was read
        // clang-format on
    };
    start_modem();
    ASSERT_EQ(com_setup(0, 0xC0, 0x03, 0x00, 0x00), 0);  // 4800 baud, to see it kept
    for (auto &c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(com_setup(c.port, c.speed, c.bits, c.parity, c.stop), c.result);
        struct termios t;
        ASSERT_TRUE(port_termios(&t));
        EXPECT_EQ(cfgetospeed(&t), (speed_t)B4800);
    }
    EXPECT_EQ(com_putc('A', 4), -1);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(Modem::text(modem.bytes(0)).empty());
}

TEST_F(Dialer, APortNeverSetUpIsRawAndEchoesNothingBack)
{
    // The first pop-up with an empty ringbox.par: the codes are all zero,
    // com_setup refuses them, and the first byte sent opens the port. Its
    // tty is as a serial line comes up, cooked (modemsim's is raw). The
    // test answers as a modem does; nothing of the answer may come back.
    int master = line("COM1");
    ASSERT_GE(master, 0);
    write_file("ringbox.par", "");
    read_settings();
    ASSERT_EQ(com_setup(mainport, mainbaud, mainbits, mainpar, mainstop), -3);
    localcall = 1;
    dial_number("555-1234", prefix);

    // Everything reaches the modem unchanged, and its OK does not return.
    auto drain = [master] {
        std::string got;
        char buf[256];
        for (;;) {
            pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) return got;
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) return got;
            got.append(buf, (size_t)n);
        }
    };
    EXPECT_EQ(drain(), "\r\r555-1234\r");
    ASSERT_EQ(write(master, "OK\r\n", 4), 4);
    EXPECT_EQ(drain(), "");
    struct termios t;
    ASSERT_TRUE(port_termios(&t));
    EXPECT_FALSE(t.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN));
    EXPECT_FALSE(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | ISTRIP));
    EXPECT_FALSE(t.c_oflag & OPOST);
    EXPECT_FALSE(t.c_cflag & HUPCL);
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    pc_com_close_all();
    close(master);
}

TEST_F(Dialer, PortThatCannotBeOpenedStopsTheCallUnlogged)
{
    write_file("ringbox.par", default_par());
    link_port("COM1", dir + "/no-such-tty");
    read_settings();
    EXPECT_EQ(dial_number("555-1234", prefix), DIAL_NOT_MADE);
    EXPECT_EQ(shown, (std::vector<std::string>{"bioscom() didn't work", "It didn't work"}));
    EXPECT_FALSE(exists("ringbox.log"));
}

TEST_F(Dialer, ModemGoneMidwayStopsAtTheFailedString)
{
    // The port is set up and works; the modem then goes away before the
    // second string.
    write_file("ringbox.par", default_par());
    start_modem();
    read_settings();
    ASSERT_EQ(com_puts(mainport, "AT"), 1);
    EXPECT_EQ(Modem::text(modem.bytes(3)), "AT\r");
    modem.stop();
    EXPECT_EQ(com_puts(mainport, "ATZ"), 0);
    EXPECT_EQ(shown, std::vector<std::string>{"It didn't work"});
}

TEST_F(Dialer, DialStringOfAtMost79CharactersElseNotDialed)
{
    const std::string p41(41, 'P'), s15(15, 'S');
    struct {
        std::string number;
        int16_t local;
        char answer;
        bool dialed;
    } cases[] = {
        {std::string(38, '1'), 1, ' ', true},   // 79
        {std::string(39, '1'), 1, ' ', false},  // 80
        {std::string(23, '1'), 0, 'N', true},   // 64, no suffix
        {std::string(23, '1'), 0, 'Y', true},   // 79 with the suffix
        {std::string(24, '1'), 0, 'Y', false},  // 80 with the suffix
    };
    write_file("ringbox.par", par("COM1N812400", {"", "", p41, p41, s15}));
    start_modem();
    size_t before = 0;
    for (auto &c : cases) {
        SCOPED_TRACE(c.number.size());
        answer_next(std::string(1, c.answer));
        std::remove(path("ringbox.log").c_str());
        read_settings();
        localcall = c.local;
        EXPECT_EQ(dial_number(c.number.c_str(), c.local ? prefix : prefixl) & ~DIAL_UNANSWERED,
                  c.dialed ? DIAL_MADE | DIAL_LOGGED : DIAL_NOT_MADE);
        std::string with = c.answer == 'Y' ? s15 : "";
        std::string expect = c.dialed ? "\r\r" + p41 + c.number + with + "\r" : "\r\r";
        std::vector<Received> r = modem.bytes(before + expect.size());
        EXPECT_EQ(Modem::text(r).substr(before), expect);
        before = r.size();
        EXPECT_EQ(exists("ringbox.log"), c.dialed);
        std::string last = shown.empty() ? "" : shown.back();
        EXPECT_EQ(last, c.dialed ? PICKUP : "Dial string too long, number not dialed");
    }
}

TEST_F(Dialer, SettingTooLongForItsFieldIsNeverSentCut)
{
    // A line of ringbox.par longer than its field, or cut by the end of the
    // block the reader takes, refuses the call that needs it; nothing of a
    // refused call reaches the modem after the refusal.
    const std::string p20(20, 'p'), p41(41, 'P'), p42(42, 'P'), s45(45, 'S');
    const std::string LD = "Long Distance Dialing Prefix too long, number not dialed";
    struct {
        const char *what;
        std::vector<std::string> lines;
        int16_t local;
        char answer;
        std::string sent, message;
    } cases[] = {
        // clang-format off
        {"long-distance prefix of 47", {"", "", "ATDT", "ATDT0" + std::string(42, '9'), ""}, 0, ' ', "", LD},
        {"local prefix of 42", {"", "", p42, "ATDT0", ""}, 1, ' ', "", "Local Dialing Prefix too long, number not dialed"},
        {"local call does not need the long-distance prefix", {"", "", "ATDT", p42, ""}, 1, ' ',
         "\r\rATDT555-1234\r", PICKUP},
        {"suffix of 45 taken", {"", "", "ATDT", "ATDT0", s45}, 0, 'Y', "\r\r",
         "Long Distance Dialing Suffix too long, number not dialed"},
        {"suffix of 45 declined", {"", "", "ATDT", "ATDT0", s45}, 0, 'N', "\r\rATDT0555-1234\r", PICKUP},
        {"first modem string of 21", {std::string(21, 'M'), "", "ATDT", "ATDT0", ""}, 1, ' ', "",
         "First Modem Initialization String too long, number not dialed"},
        {"second modem string of 25", {"", std::string(25, 'M'), "ATDT", "ATDT0", ""}, 1, ' ', "",
         "Second Modem Initialization String too long, number not dialed"},
        {"long-distance prefix cut by the end of the block", {p20, p20, p41, p41, ""}, 0, ' ', "", LD},
        {"suffix beyond the block", {p20, p20, p41, std::string(21, 'L'), ",,,,01"}, 0, 'Y',
         p20 + "\r" + p20 + "\r",
         "Long Distance Dialing Suffix too long, number not dialed"},
        // clang-format on
    };
    start_modem();
    size_t before = 0;
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        answer_next(std::string(1, c.answer));
        std::remove(path("ringbox.log").c_str());
        write_file("ringbox.par", par("COM1N812400", c.lines));
        read_settings();
        localcall = c.local;
        dial_number("555-1234", c.local ? prefix : prefixl);
        std::vector<Received> r = modem.bytes(before + c.sent.size());
        EXPECT_EQ(Modem::text(r).substr(before), c.sent);
        before = r.size();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), c.message);
        EXPECT_EQ(exists("ringbox.log"), c.message == PICKUP);
    }
}

TEST_F(Dialer, ByteThatCannotLeaveTimesOut)
{
    // A line nobody reads: once its buffer is full a byte waits about a
    // second, then the BIOS reports a time-out instead of hanging.
    int master = line("COM2");
    ASSERT_GE(master, 0);
    ASSERT_EQ(com_setup(1, 0xE0, 0x03, 0x00, 0x00), 0);
    int sent = 0;
    while (sent < 1 << 20 && com_putc('x', 1) == 0) sent++;
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, 1 << 20);
    EXPECT_EQ(shown, std::vector<std::string>{"It didn't work"});
    pc_com_close_all();
    close(master);
}
