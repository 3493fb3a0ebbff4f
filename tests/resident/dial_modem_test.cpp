// Dialing through the simulated modem: what reaches it, in what order and
// with which pauses, how the port is set up, and what happens when the
// port cannot be reached or the dial string would not fit.
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "dial.h"
#include "dial_fixture.h"
#include "pc_com.h"
#include "popup.h"

using dialtest::Dialer;
using dialtest::Modem;
using dialtest::Received;

namespace {

const char PICKUP[] = "Pick up the phone when it starts ringing";
const char SUFFIXQ[] = "Do you want to attach your long";

// Time from the byte ending `before` (counted from the start) to the next.
double gap_after(const std::vector<Received> &r, size_t before) { return r[before].ms - r[before - 1].ms; }

} // namespace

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
    } cases[] = {{'Y', "ATDT0(212) 555-1234 ,,,,01\r"}, {'y', "ATDT0(212) 555-1234 ,,,,01\r"},
                 {'N', "ATDT0(212) 555-1234 \r"}, {'\x1b', "ATDT0(212) 555-1234 \r"}};
    write_file("ringbox.par", par("COM1N812400", {"", "", "ATDT", "ATDT0", ",,,,01"}));
    start_modem();
    size_t before = 0;
    for (auto &c : cases) {
        SCOPED_TRACE(c.answer);
        shown.clear();
        answers = std::string(1, c.answer);
        answered = 0;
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
        {0x80, 0x02, 0x18, 0x04, B1200, CS7, true, false, true},  // 0x9E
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
        {4, 0x80, 0x02, 0x18, 0x04, -1}, {-1, 0x80, 0x02, 0x18, 0x04, -1}, {0, 0x90, 0x02, 0x18, 0x04, -2},
        {0, 0x100, 0x02, 0x18, 0x04, -2}, {0, 0x80, 0x00, 0x18, 0x04, -3}, {0, 0x80, 0x03, 0x10, 0x04, -4},
        {0, 0x80, 0x03, 0x00, 0x02, -5},
        {0, 0x00, 0x00, 0x00, 0x00, -3},  // the settings before any file was read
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

TEST_F(Dialer, PortThatCannotBeOpenedStopsTheCallUnlogged)
{
    write_file("ringbox.par", default_par());
    link_port("COM1", dir + "/no-such-tty");
    read_settings();
    dial_number("555-1234", prefix);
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
    const std::string p41(41, 'P'), s41(41, 'S');
    struct {
        std::string number;
        int16_t local;
        char answer;
        bool dialed;
    } cases[] = {
        {std::string(38, '1'), 1, ' ', true},    // 79
        {std::string(39, '1'), 1, ' ', false},   // 80
        {std::string(23, '1'), 0, 'N', true},    // 64, no suffix
        {std::string(23, '1'), 0, 'Y', false},   // 105 with the suffix
    };
    write_file("ringbox.par", par("COM1N812400", {"", "", p41, p41, s41}));
    start_modem();
    size_t before = 0;
    for (auto &c : cases) {
        SCOPED_TRACE(c.number.size());
        shown.clear();
        answers = std::string(1, c.answer);
        answered = 0;
        std::remove(path("ringbox.log").c_str());
        read_settings();
        localcall = c.local;
        dial_number(c.number.c_str(), c.local ? prefix : prefixl);
        std::string expect = c.dialed ? "\r\r" + p41 + c.number + "\r" : "\r\r";
        std::vector<Received> r = modem.bytes(before + expect.size());
        EXPECT_EQ(Modem::text(r).substr(before), expect);
        before = r.size();
        EXPECT_EQ(exists("ringbox.log"), c.dialed);
        std::string last = shown.empty() ? "" : shown.back();
        EXPECT_EQ(last, c.dialed ? PICKUP : "Dial string too long, number not dialed");
    }
}

TEST_F(Dialer, ByteThatCannotLeaveTimesOut)
{
    // A line nobody reads: once its buffer is full a byte waits about a
    // second, then the BIOS reports a time-out instead of hanging.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    link_port("COM2", ptsname(master));
    ASSERT_EQ(com_setup(1, 0xE0, 0x03, 0x00, 0x00), 0);
    int sent = 0;
    while (sent < 1 << 20 && com_putc('x', 1) == 0) sent++;
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, 1 << 20);
    EXPECT_EQ(shown, std::vector<std::string>{"It didn't work"});
    pc_com_close_all();
    close(master);
}
