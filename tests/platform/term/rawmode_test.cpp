// Raw mode and the way back on a pseudo-terminal: the caller's modes come
// back before the bytes that give back its screen (a line feed among them
// reaches the terminal as the caller's modes write it), once.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "rawmode.h"

namespace {

struct Pty {
    int master = -1, slave = -1;
    Pty()
    {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) master = slave = -1;
    }
    ~Pty()
    {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    // What the terminal has been sent so far.
    std::string sent()
    {
        std::string got;
        char buf[256];
        pollfd p = {master, POLLIN, 0};
        while (poll(&p, 1, 0) > 0) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, (size_t)n);
        }
        return got;
    }
    termios modes()
    {
        termios t;
        tcgetattr(slave, &t);
        return t;
    }
};

bool cooked(const termios &t) { return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_oflag & OPOST); }

TEST(RawMode, ModesComeBackBeforeTheScreenOnEveryWayOut)
{
    const struct {
        const char *way;
        void (*leave)(void);
    } ways[] = {
        {"leave", [] { raw_leave("back\n", 5, TCSANOW); }},
        {"signal", [] { raw_leave_now(); }},
    };
    for (const auto &w : ways) {
        SCOPED_TRACE(w.way);
        Pty t;
        ASSERT_GE(t.master, 0);
        ASSERT_TRUE(cooked(t.modes()));
        raw_set_screen_back("back\n");
        ASSERT_TRUE(raw_enter(t.slave, t.slave, TCSANOW));
        EXPECT_TRUE(raw_on());
        EXPECT_FALSE(cooked(t.modes()));
        EXPECT_EQ(write(t.slave, "raw\n", 4), 4);
        EXPECT_EQ(t.sent(), "raw\n");  // bytes out as they are
        w.leave();
        EXPECT_FALSE(raw_on());
        EXPECT_TRUE(cooked(t.modes()));
        EXPECT_EQ(t.sent(), "back\r\n");
        raw_leave("again", 5, TCSANOW);  // once only
        EXPECT_EQ(t.sent(), "");
    }
}

TEST(RawMode, AgainAfterAStopAndThePutBackOfTheGuard)
{
    Pty t;
    ASSERT_GE(t.master, 0);
    termios caller = t.modes();
    ASSERT_TRUE(raw_enter(t.slave, t.slave, TCSANOW));
    raw_leave(nullptr, 0, TCSANOW);
    raw_again();
    EXPECT_TRUE(raw_on());
    EXPECT_FALSE(cooked(t.modes()));
    raw_leave(nullptr, 0, TCSANOW);
    // The guard holds the modes itself.
    termios raw = caller;
    cfmakeraw(&raw);
    tcsetattr(t.slave, TCSANOW, &raw);
    raw_put_back(t.slave, &caller, TCSANOW, t.slave, "reset\n", 6);
    EXPECT_TRUE(cooked(t.modes()));
    EXPECT_EQ(t.sent(), "reset\r\n");
}

}  // namespace
