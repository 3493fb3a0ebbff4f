// The port of each call: opened for it and let go after it, so that a
// COMn linked or relinked between two calls is followed; held for that
// call alone; and refused, as a port that does not exist, when it is no
// serial line.
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "dial.h"
#include "dial_fixture.h"
#include "test_util.h"

using dialtest::Dialer;
using dialtest::localcall;
using dialtest::Modem;

namespace {

const char PICKUP[] = "Pick up the phone when it starts ringing";
const std::vector<std::string> NO_PORT = {"bioscom() didn't work", "It didn't work"};

std::string target(const std::string &link)
{
    char buf[4096];
    ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, (size_t)n) : "";
}

// Whether this process has the file open.
bool held_open(const std::string &file)
{
    bool found = false;
    DIR *d = opendir("/proc/self/fd");
    while (dirent *e = d ? readdir(d) : nullptr)
        if (target(std::string("/proc/self/fd/") + e->d_name) == file) found = true;
    if (d) closedir(d);
    return found;
}

// The machine's own /dev/ttyS<n> is only dialed into here when the kernel
// says no modem can be on it: no such device, no UART found, or the
// system's console. A real serial port of the machine is never touched.
bool machine_port_is_no_line(int n)
{
    std::string name = "ttyS" + std::to_string(n);
    struct stat st;
    if (stat("/sys/class/tty", &st) != 0) return false;  // the kernel's view is not to be had
    if (stat(("/dev/" + name).c_str(), &st) != 0) return true;
    if (slurp("/sys/class/tty/" + name + "/type") == "0\n") return true;
    std::istringstream active(slurp("/sys/class/tty/console/active"));
    for (std::string w; active >> w;)
        if (w == name) return true;
    return false;
}

// The line settings of a tty, to see them untouched; false when it
// cannot be opened to read them.
bool settings_of(const std::string &dev, termios *t)
{
    int fd = open(dev.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    bool ok = isatty(fd) && tcgetattr(fd, t) == 0;
    close(fd);
    return ok;
}

bool same(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
        cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace

TEST_F(Dialer, PortOpenedForEachCallFollowsTheLinkOfTheMoment)
{
    const std::string call = "ATZ\rAT&F\rATS7=10\rATDT555-1234\r";
    write_file("ringbox.par", default_par());
    read_settings();
    localcall = 1;

    // Dialed before COM1 leads to a modem: no port.
    dial_number("555-1234", prefix);
    EXPECT_EQ(shown, NO_PORT);

    // Linked now: the next call reaches the modem, and nothing holds its
    // line once the call is over.
    start_modem();
    const std::string first = target(path("COM1"));
    answer_next("");
    dial_number("555-1234", prefix);
    EXPECT_EQ(shown, std::vector<std::string>{PICKUP});
    EXPECT_EQ(Modem::text(modem.bytes(call.size())), call);
    EXPECT_FALSE(held_open(first));

    // Linked to another modem: the call after reaches that one only.
    Modem other;
    ASSERT_TRUE(other.start(path("other"), path("other.rec")));
    link_port("COM1", target(path("other")));
    answer_next("");
    dial_number("555-1234", prefix);
    EXPECT_EQ(shown, std::vector<std::string>{PICKUP});
    EXPECT_EQ(Modem::text(other.bytes(call.size())), call);
    EXPECT_EQ(Modem::text(modem.bytes(call.size())), call) << "the first modem hears nothing more";
    EXPECT_FALSE(held_open(target(path("COM1"))));
    other.stop();

    std::string log = read_file("ringbox.log");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

TEST_F(Dialer, PortThatIsNoSerialLineIsRefusedAsAMissingOne)
{
    struct {
        std::string what, port, device;  // device "": COMn not linked at all
    } cases[] = {
        {"a regular file", "COM1", path("plain")},
        {"a directory", "COM2", path("folder")},
        {"/dev/null", "COM3", "/dev/null"},
        {"the console", "COM4", "/dev/console"},
        {"a virtual console", "COM1", "/dev/tty1"},
        {"no link, COM1", "COM1", ""},
        {"no link, COM2", "COM2", ""},
        {"no link, COM3", "COM3", ""},
        {"no link, COM4", "COM4", ""},
    };
    write_file("plain", "no modem here\n");
    ASSERT_EQ(mkdir(path("folder").c_str(), 0700), 0);
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dev = c.device;
        if (dev.empty()) {
            int n = c.port[3] - '1';
            if (!machine_port_is_no_line(n)) continue;  // a real port of this machine
            unlink(path(c.port).c_str());
            dev = "/dev/ttyS" + std::to_string(n);
        } else {
            link_port(c.port, dev);
        }
        termios before, after;
        bool tty = settings_of(dev, &before);
        std::remove(path("ringbox.log").c_str());
        write_file("ringbox.par", par(c.port + "N812400", {"ATZ", "", "ATDT", "", ""}));
        read_settings();
        answer_next("");
        localcall = 1;
        dial_number("555-1234", prefix);
        EXPECT_EQ(shown, NO_PORT);
        EXPECT_FALSE(exists("ringbox.log"));
        if (tty) {
            ASSERT_TRUE(settings_of(dev, &after));
            EXPECT_TRUE(same(before, after)) << "its line settings untouched";
        }
        link_port(c.port, "no-modem-here");
    }
    EXPECT_EQ(read_file("plain"), "no modem here\n");

    // The dialer goes on as before: a pty is a line, and the call is made.
    write_file("ringbox.par", default_par());
    read_settings();
    start_modem();
    answer_next("");
    dial_number("555-1234", prefix);
    EXPECT_EQ(shown, std::vector<std::string>{PICKUP});
    EXPECT_TRUE(exists("ringbox.log"));
}

TEST_F(Dialer, PortHeldForAnotherCallIsNotDialed)
{
    const std::string call = "ATZ\rAT&F\rATS7=10\rATDT555-1234\r";
    write_file("ringbox.par", default_par());
    read_settings();
    start_modem();
    localcall = 1;
    // Another program's call holds the line, as serial programs lock theirs.
    int other = open(path("COM1").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    termios before, after;
    ASSERT_TRUE(port_termios(&before));
    answer_next("");
    EXPECT_EQ(dial_number("555-1234", prefix), DIAL_NOT_MADE);
    EXPECT_EQ(shown, std::vector<std::string>{"Modem in use, number not dialed"});
    EXPECT_EQ(shown_col, std::vector<int>{3});
    EXPECT_EQ(Modem::text(modem.bytes(0)), "") << "nothing sent";
    ASSERT_TRUE(port_termios(&after));
    EXPECT_TRUE(same(before, after)) << "the other call's line settings untouched";
    EXPECT_FALSE(exists("ringbox.log"));

    // Let go, the line is the next call's; and that call holds it.
    close(other);
    answer_next("");
    held = PICKUP;
    bool locked_out = false;
    hold_until = [&] {
        int fd = open(path("COM1").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        locked_out = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (fd >= 0) close(fd);
        return true;
    };
    EXPECT_EQ(dial_number("555-1234", prefix) & ~DIAL_UNANSWERED, DIAL_MADE | DIAL_LOGGED);
    hold_until = nullptr;
    EXPECT_TRUE(locked_out) << "held while its pick-up message is up";
    EXPECT_EQ(Modem::text(modem.bytes(call.size())), call);
    EXPECT_TRUE(exists("ringbox.log"));
}
