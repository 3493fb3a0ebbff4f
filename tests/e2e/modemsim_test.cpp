// modemsim through its pty, as a dialer sees it: Hayes answers, dial
// strings taken apart or refused, the user's command run for each dial
// (--dial) and reaped, and the link removed however the modem ends.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_files.h"
#include "modemrun.h"

namespace {

#if defined(MODEMSIM_PATH) && defined(ARGREC_PATH)
const char *const modemsim_prog = MODEMSIM_PATH;
const char *const argrec_prog = ARGREC_PATH;
#else
const char *const modemsim_prog = nullptr;
const char *const argrec_prog = nullptr;
#endif

const std::string OK = "\r\nOK\r\n", ERROR = "\r\nERROR\r\n", NO_CARRIER = "\r\nNO CARRIER\r\n";

// Polls `done` until it holds or 3 s have passed.
bool wait_until(const std::function<bool()> &done)
{
    for (double deadline = now_ms() + 3000; now_ms() < deadline;) {
        if (done()) return true;
        poll(nullptr, 0, 1);
    }
    return done();
}

// Whether a file or link is there (a link whether or not it leads anywhere).
bool present(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The processes whose parent is `pid`.
std::vector<pid_t> children_of(pid_t pid)
{
    std::vector<pid_t> kids;
    DIR *d = opendir("/proc");
    while (dirent *e = d ? readdir(d) : nullptr) {
        pid_t p = atoi(e->d_name);
        if (p <= 0) continue;
        std::string stat = slurp("/proc/" + std::string(e->d_name) + "/stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state;
        int ppid;
        if (sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == pid) kids.push_back(p);
    }
    if (d) closedir(d);
    return kids;
}

class Modemsim : public ::testing::Test {
  protected:
    std::string dir;
    pid_t pid = -1;
    int port = -1;

    void SetUp() override
    {
        if (!modemsim_prog) GTEST_SKIP() << "modemsim is not built";
        dir = make_dir("/tmp/modemsim");
        ASSERT_FALSE(dir.empty());
    }

    void TearDown() override
    {
        if (port >= 0) close(port);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        remove_dir(dir);
    }

    std::string path(const std::string &name) const { return dir + "/" + name; }

    // modemsim linked at COM1, recording to modem.rec, with `extra`
    // arguments and `env` (NAME=VALUE) in its environment; its standard
    // error goes to stderr.txt. Opens the port, raw.
    void start(const std::vector<std::string> &extra = {}, const std::vector<std::string> &env = {})
    {
        std::vector<std::string> args = {modemsim_prog, "--link", path("COM1"), "--record", path("modem.rec")};
        args.insert(args.end(), extra.begin(), extra.end());
        std::string said;
        pid = modemrun::start(args, &said, path("stderr.txt"), env);
        ASSERT_EQ(said.rfind("tty /dev/pts/", 0), 0u) << said;
        port = open(path("COM1").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(port, 0);
        termios t;
        tcgetattr(port, &t);
        cfmakeraw(&t);
        tcsetattr(port, TCSANOW, &t);
    }

    // Sends bytes and reads back `want` bytes (or what came within 3 s).
    std::string talk(const std::string &bytes, size_t want)
    {
        EXPECT_EQ(write(port, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        std::string got;
        wait_until([&] {
            pollfd p = {port, POLLIN, 0};
            char buf[256];
            ssize_t n = poll(&p, 1, 50) > 0 ? read(port, buf, sizeof buf) : 0;
            if (n > 0) got.append(buf, size_t(n));
            return got.size() >= want;
        });
        return got;
    }

    // What the modem noted of its own in its record ("run ...", "exit 0").
    std::vector<std::string> notes() const
    {
        std::vector<std::string> r;
        std::istringstream in(slurp(path("modem.rec")));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream l(line);
            std::string ms, word;
            if (l >> ms >> word &&
                !(word.size() == 2 && isxdigit((unsigned char)word[0]) && isxdigit((unsigned char)word[1])))
                r.push_back(line.substr(line.find(' ') + 1));
        }
        return r;
    }

    // Ends the modem with a signal; its exit status.
    int end(int sig)
    {
        kill(pid, sig);
        int status = -1;
        waitpid(pid, &status, 0);
        pid = -1;
        return status;
    }
};

}  // namespace

TEST_F(Modemsim, AnswersAsAHayesModem)
{
    ASSERT_NO_FATAL_FAILURE(start());
    struct {
        std::string sent;
        std::string answer;  // echo included while it is on
    } cases[] = {
        {"ATZ\r", "ATZ\r" + OK},
        {"AT&F\r", "AT&F\r" + OK},
        {"ATS7=10\r", "ATS7=10\r" + OK},
        {"ATE0\r", "ATE0\r" + OK},  // echoed before it takes effect
        {"AT\r", OK},
        {"at s7?\r", "\r\n010\r\n" + OK},
        {"ATS7=256\r", ERROR},
        {"ATS7\r", ERROR},
        {"ATH\r", OK},
        {"ATH0 L2 M1 X4\r", OK},
        {"AT&C1&D2&K3&W\r", OK},
        {"ATA\r", NO_CARRIER},  // nothing rings
        {"ATO\r", NO_CARRIER},  // no call to go back to
        {"ATI\r", "\r\nmodemsim\r\n" + OK},
        {"ATJ\r", ERROR},
        {"AT+CGMI\r", ERROR},
        {"AT&Z\r", ERROR},
        {"ATE2\r", ERROR},
        {"hello\r", ""},  // no AT: ignored, no answer
        {"\r\n", ""},
        {"ATDT5551234\r", OK},  // no command to bridge to: a call only simulated
        {"ATDT555'1\r", ERROR},
        {"ATX\x08\r", OK},  // backspace takes the X back
        {"A/", OK},         // the last line again
        {"ATV0\r", "0\r"},
        {"ATJ\r", "4\r"},
        {"ATA\r", "3\r"},
        {"ATQ1\r", ""},
        {"ATJ\r", ""},
        {"ATQ0V1\r", OK},
        {"AT" + std::string(300, 'X') + "\r", ERROR},  // longer than a line holds
        {"ATZ\r", OK},                                 // echo back on after it
        {"ATS7?\r", "ATS7?\r\r\n050\r\n" + OK},
    };
    for (const auto &c : cases) {
        std::string got = talk(c.sent, c.answer.size());
        EXPECT_EQ(got, c.answer) << c.sent;
    }
    EXPECT_EQ(talk("ATE0\r", 5 + OK.size()), "ATE0\r" + OK) << "nothing more came";
}

TEST_F(Modemsim, DialStringsTakenApartForTheCommand)
{
    ASSERT_NO_FATAL_FAILURE(start({"--dial", argrec_prog, path("calls"), "{}", "{post}", "tel:{},{post}"}));
    talk("ATE0\r", 5 + OK.size());
    struct {
        const char *dial;
        const char *number;
        const char *post;
    } cases[] = {
        // clang-format off
        {"ATDT0(555) 123-4567 ,,,,01\r", "05551234567", "01"},
        {"ATDT555-1234\r", "5551234", ""},
        {"ATDT0212 / 555-0199 \r", "02125550199", ""},
        {"ATDP 555 1234\r", "5551234", ""},
        {"ATD+1 (212) 555-1234\r", "+12125551234", ""},
        {"atdt*21#;\r", "*21#", ""},
        {"ATDT5551234W12,3@4#\r", "5551234", "1234#"},
        {"ATDTP555T1234;\r", "5551234", ""},
        // clang-format on
    };
    std::string expected;
    for (const auto &c : cases) {
        EXPECT_EQ(talk(c.dial, OK.size()), OK) << c.dial;
        expected += std::string(c.number) + "\t" + c.post + "\t" + "tel:" + c.number + "," + c.post + "\n";
    }
    EXPECT_EQ(slurp(path("calls")), expected);
    // The number only ever is an argument: the shell's words reach the
    // command as they are, with no shell between.
    std::string err = slurp(path("stderr.txt"));
    EXPECT_NE(err.find("modemsim: run " + std::string(argrec_prog) + " " + path("calls") +
                       " 05551234567 01 tel:05551234567,01\n"
                       "modemsim: exit 0\n"),
              std::string::npos)
        << err;
}

TEST_F(Modemsim, DialStringsWithAnythingElseRunNothing)
{
    ASSERT_NO_FATAL_FAILURE(start({"--dial", argrec_prog, path("calls"), "{}"}));
    talk("ATE0\r", 5 + OK.size());
    const char *refused[] = {
        "ATDT555'1234\r",  "ATDT5551234;rm -rf x\r", "ATDT$(touch x)\r", "ATDT555`id`\r",  "ATDT\"5551234\"\r",
        "ATDT555|cat\r",   "ATDT555&id\r",           "ATDT555$HOME\r",   "ATDTA5551234\r", "ATDT555+1234\r",
        "ATDT5551234;;\r", "ATDT5551234; \r",        "ATDT555\\1234\r",  "ATDTL\r",        "ATDS=1\r",
        "ATDT555,+1\r",
    };
    for (const char *d : refused) EXPECT_EQ(talk(d, ERROR.size()), ERROR) << d;
    EXPECT_EQ(talk("ATDT;\r", NO_CARRIER.size()), NO_CARRIER) << "no number, nothing to call";
    EXPECT_FALSE(present(path("calls"))) << slurp(path("calls"));
    std::vector<std::string> n = notes();
    ASSERT_EQ(n.size(), std::size(refused) + 1);
    EXPECT_EQ(n[0], "refused ATDT555'1234");
}

TEST_F(Modemsim, FailingCommandAnswersError)
{
    struct {
        std::string command;
        std::vector<std::string> env;
        std::string note;
    } cases[] = {
        {argrec_prog, {"ARGREC_EXIT=3"}, "exit 3"},
        {path("missing"), {}, "cannot run " + path("missing") + ": No such file or directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_NO_FATAL_FAILURE(start({"--dial", c.command, path("calls"), "{}"}, c.env));
        talk("ATE0\r", 5 + OK.size());
        EXPECT_EQ(talk("ATDT5551234\r", ERROR.size()), ERROR);
        EXPECT_EQ(talk("AT\r", OK.size()), OK) << "the modem goes on";
        std::vector<std::string> n = notes();
        ASSERT_EQ(n.size(), 2u);
        EXPECT_EQ(n[1], c.note);
        close(port);
        port = -1;
        EXPECT_EQ(end(SIGTERM), 0);
    }
}

TEST_F(Modemsim, DialAnsweredWithTheResultChosen)
{
    // In words as ATV1 sends them, in digits as ATV0 does, or not at all;
    // with --dial, only a command that succeeded gets it.
    struct {
        std::vector<std::string> args;
        std::string answer, note;
    } cases[] = {
        // clang-format off
        {{"--answer", "BUSY"}, "\r\nBUSY\r\n", "answer BUSY"},
        {{"--answer", "NO DIALTONE"}, "\r\nNO DIALTONE\r\n", "answer NO DIALTONE"},
        {{"--answer", "CONNECT 2400"}, "\r\nCONNECT 2400\r\n", "answer CONNECT 2400"},
        {{"--answer", "7"}, "7\r", "answer 7"},
        {{"--answer", "none"}, "", "answer none"},
        {{"--answer", "NO ANSWER", "--dial", argrec_prog, path("calls"), "{}"}, "\r\nNO ANSWER\r\n", "answer NO ANSWER"},
        {{"--answer", "OK", "--dial", "false"}, ERROR, "exit 1"},
        // clang-format on
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[1]);
        std::remove(path("modem.rec").c_str());
        ASSERT_NO_FATAL_FAILURE(start(c.args));
        talk("ATE0\r", 5 + OK.size());
        std::string got = talk("ATDT5551234\r", c.answer.size());
        EXPECT_EQ(got, c.answer);
        EXPECT_EQ(talk("AT\r", OK.size()), OK) << "nothing more came, and the modem goes on";
        std::vector<std::string> n = notes();
        ASSERT_FALSE(n.empty());
        EXPECT_EQ(n.back(), c.note);
        close(port);
        port = -1;
        EXPECT_EQ(end(SIGTERM), 0);
    }
    // A result no modem gives is a wrong command line.
    for (const char *wrong : {"FOO", "busy", "256", "CONNECT fast", ""}) {
        std::string said;
        pid_t p = modemrun::start({modemsim_prog, "--answer", wrong}, &said, "/dev/null");
        int status = -1;
        waitpid(p, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << wrong << " " << status;
        EXPECT_EQ(said, "") << wrong;
    }
}

TEST_F(Modemsim, ManyDialsInARowLeaveNoProcessBehind)
{
    ASSERT_NO_FATAL_FAILURE(start({"--dial", argrec_prog, path("calls"), "{}"}));
    talk("ATE0\r", 5 + OK.size());
    std::string expected;
    for (int i = 0; i < 40; i++) {
        // Two dials in one write: the second waits for the first's answer.
        std::string a = std::to_string(5550000 + 2 * i), b = std::to_string(5550001 + 2 * i);
        EXPECT_EQ(talk("ATDT" + a + "\rATDT" + b + "\r", 2 * OK.size()), OK + OK) << i;
        expected += a + "\n" + b + "\n";
    }
    EXPECT_EQ(slurp(path("calls")), expected);
    EXPECT_EQ(children_of(pid), std::vector<pid_t>{}) << "every command reaped";
}

TEST_F(Modemsim, LinkRemovedHoweverItEnds)
{
    for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        // A command still running when the modem ends is ended and reaped.
        ASSERT_NO_FATAL_FAILURE(start({"--dial", "sleep", "86398.{}"}));
        EXPECT_EQ(slurp(path("COM1.pid")), std::to_string(pid) + "\n");
        talk("ATDT1\r", 0);
        wait_until([&] { return !children_of(pid).empty(); });
        std::vector<pid_t> kids = children_of(pid);
        ASSERT_EQ(kids.size(), 1u);
        close(port);
        port = -1;
        int status = end(sig);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_FALSE(present(path("COM1")));
        EXPECT_FALSE(present(path("COM1.pid")));
        EXPECT_NE(kill(kids[0], 0), 0) << "the command is gone";
    }
}

TEST_F(Modemsim, CommandThatIgnoresTheEndIsMadeTo)
{
    // The shell and its sleep both ignore SIGTERM.
    ASSERT_NO_FATAL_FAILURE(start({"--dial", "/bin/sh", "-c", "trap '' TERM; sleep 86397.$1; :", "sh", "{}"}));
    talk("ATDT1\r", 0);
    std::vector<pid_t> all;
    ASSERT_TRUE(wait_until([&] {
        std::vector<pid_t> kids = children_of(pid);
        if (kids.size() != 1) return false;
        all = {kids[0]};
        for (pid_t k : children_of(kids[0])) all.push_back(k);
        return all.size() == 2;
    }));
    int status = end(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(present(path("COM1")));
    for (pid_t p : all) {
        EXPECT_TRUE(wait_until([&] {
            std::string stat = slurp("/proc/" + std::to_string(p) + "/stat");
            size_t close = stat.rfind(')');
            return close == std::string::npos || stat[close + 2] == 'Z';
        })) << "process "
            << p << " still runs";
    }
}
