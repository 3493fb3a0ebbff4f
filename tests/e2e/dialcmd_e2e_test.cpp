// ringbox dial NUMBER through the simulated modem: local and long-distance
// numbers as a screen shows them and as tel: links (+1, dashes, dots),
// international ones as the home country dials them,
// dialed with the settings of ringbox.par and logged; hostile arguments
// refused with nothing sent; the suffix asked on a terminal with one key
// and never without one; the bytes the modem receives the pop-up's for the
// same number; one call at a time on a modem; a call that ends by itself
// whatever the log and the modem are; the desktop's handler of tel: links.
#include <sys/resource.h>
#include <time.h>

#include "ringbox_fixture.h"

namespace {

// A run with no terminal at all, as a desktop's handler starts one: a
// session of its own, standard input from /dev/null, its output into a
// file.
struct Detached {
    pid_t pid = -1;
    double started = 0;
    std::string said_path;

    void start(const std::string &dir, const std::vector<std::string> &args, const std::string &said)
    {
        said_path = said;
        started = now_ms();
        pid = fork();
        if (pid == 0) {
            setsid();
            clearenv();
            setenv("HOME", dir.c_str(), 1);
            setenv("PATH", "/usr/bin:/bin", 1);
            int null = open("/dev/null", O_RDONLY);
            int out = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(null, 0);
            dup2(out, 1);
            dup2(out, 2);
            std::vector<char *> argv;
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }

    // Its exit status, or -1 when it had not ended by the deadline (it is
    // then killed); the CPU time it took and how long it ran.
    int finish(long deadline_ms, double *cpu_s = nullptr, long *ran_ms = nullptr)
    {
        int status = 0;
        rusage ru = {};
        pid_t r = 0;
        while ((r = wait4(pid, &status, WNOHANG, &ru)) == 0 && now_ms() - started < deadline_ms) usleep(20000);
        if (r == 0) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &ru);
            status = -1;
        }
        if (ran_ms) *ran_ms = (long)(now_ms() - started);
        if (cpu_s) *cpu_s = ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
        pid = -1;
        return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string said() const { return slurp(said_path); }

    ~Detached()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

size_t count(const std::string &in, const std::string &what)
{
    size_t n = 0;
    for (size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + 1)) n++;
    return n;
}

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

    // ringbox dial with args, detached, to its end within deadline_ms.
    int dial_detached(const std::vector<std::string> &args, std::string *said, long deadline_ms = 10000,
                      double *cpu_s = nullptr, long *ran_ms = nullptr)
    {
        Detached d;
        std::vector<std::string> argv = {dir + "/ringbox", "dial"};
        argv.insert(argv.end(), args.begin(), args.end());
        d.start(dir, argv, dir + "/said");
        int code = d.finish(deadline_ms, cpu_s, ran_ms);
        *said = d.said();
        return code;
    }

    // ringbox dial with args in a terminal of its own.
    void dial_in_terminal(Terminal &d, const std::vector<std::string> &args)
    {
        (void)session_terminal(d, dir, dir, dir);
        std::vector<std::string> argv = {dir + "/ringbox", "dial"};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_TRUE(d.start(argv)) << d.error();
    }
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
        {"2125550199 ", "ATDT0212-555-0199 ", "212-555-0199 "},
        // International writing: the digits the home country dials.
        {"+1 212-555-0199", "ATDT02125550199", "2125550199"},
        {"tel:+1-212-555-0199", "ATDT02125550199", "2125550199"},
        {"tel:+1.212.555.0199", "ATDT02125550199", "2125550199"},
        {"tel:+12125550199", "ATDT02125550199", "2125550199"},
        {"1-800-555-0199", "ATDT08005550199", "8005550199"},
        {"tel:+44-20-7946-0000", "ATDT011442079460000", "011442079460000"},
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
        "tel:+15550199",
        "+1 555 0199",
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

// On a terminal the long-distance suffix is asked and answered with one
// key, as in the pop-up, and taken on Y only; a local call is not asked.
TEST_F(DialCommand, SuffixAskedOnTheTerminalWithOneKey)
{
    struct Case {
        const char *arg;
        const char *answer;  // nullptr: not asked
        const char *dialed;
    };
    const Case cases[] = {
        {"tel:+1-212-555-0199", "y", "ATDT02125550199,,,,01"},
        {"212-555-0199", "Y", "ATDT0212-555-0199 ,,,,01"},
        {"(212) 555-0199", "n", "ATDT0(212) 555-0199 "},
        {"(212) 555-0199", "\r", "ATDT0(212) 555-0199 "},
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
            const char *taken = *c.answer == 'y' || *c.answer == 'Y' ? "(Y/N) Y" : "(Y/N) N";
            EXPECT_TRUE(d.wait_for(taken)) << d.dump();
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
    t.type("y");
    ASSERT_TRUE(t.wait_for("Pick up the phone when it starts ringing.")) << t.dump();
    ASSERT_TRUE(t.wait_for("Logged in ")) << t.dump();
    EXPECT_TRUE(t.wait_until([&] { return modem_bytes(dir + "/modem.rec") == popup + popup; }))
        << modem_bytes(dir + "/modem.rec");
    std::string log = slurp(dir + "/ringbox.log");
    size_t second = log.find("\r\n") + 2;
    EXPECT_EQ(log.substr(0, 32), log.substr(second, 32)) << log;
    leave_all(1);
}

// Two calls at once on one modem: the first holds the port for its call,
// the second says the modem is in use; one call is sent and logged.
TEST_F(DialCommand, TwoCallsAtOnceDialOne)
{
    Detached first, second;
    first.start(dir, {dir + "/ringbox", "dial", "555-1234"}, dir + "/first");
    usleep(50000);
    second.start(dir, {dir + "/ringbox", "dial", "555-6789"}, dir + "/second");
    int a = first.finish(10000), b = second.finish(10000);
    std::string said = first.said() + second.said();
    EXPECT_EQ(std::min(a, b), 0) << said;
    EXPECT_EQ(std::max(a, b), 1) << said;
    EXPECT_EQ(count(said, "ringbox: Modem in use, number not dialed\n"), 1u) << said;
    EXPECT_EQ(count(said, "Dialed "), 1u) << said;
    std::string sent = modem_bytes(dir + "/modem.rec");
    EXPECT_EQ(count(sent, kInit), 1u) << sent;
    EXPECT_EQ(count(sent, "ATDT"), 1u) << sent;
    EXPECT_EQ(count(log_lines(), "Made call to:"), 1u) << log_lines();
}

// The pop-up and the command share the modem the same way: a command while
// the pop-up's call is up is not dialed; the pop-up while the command's
// call waits for the modem says so in its dialog.
TEST_F(DialCommand, PopupAndCommandDialOneAtATime)
{
    start_modem({"--answer", "none"});
    ASSERT_NO_FATAL_FAILURE(start({"ringbox"}));
    int code;
    run("sh show.sh", &code);
    ASSERT_TRUE(t.settle()) << t.dump();
    t.key("Alt-Shift-D");
    ASSERT_TRUE(t.wait_for("Found:  (555) 123-4567")) << t.dump();
    t.type("Y");
    ASSERT_TRUE(t.wait_for("distance suffix to the number?(Y/N)")) << t.dump();
    t.type("n");
    ASSERT_TRUE(t.wait_for("Pick up the phone when it starts ringing")) << t.dump();
    std::string said;
    EXPECT_EQ(dial_detached({"555-1234"}, &said), 1) << said;
    EXPECT_NE(said.find("ringbox: Modem in use, number not dialed"), std::string::npos) << said;
    t.key("Space");
    ASSERT_TRUE(t.wait_until([&] { return prompt_shown(); })) << t.dump();
    EXPECT_EQ(count(log_lines(), "Made call to:"), 1u) << log_lines();

    // The command's call waits for the silent modem's answer, the port its.
    Detached command;
    size_t had = modem_bytes(dir + "/modem.rec").size();
    command.start(dir, {dir + "/ringbox", "dial", "555-1234"}, dir + "/said");
    ASSERT_TRUE(t.wait_until([&] { return modem_bytes(dir + "/modem.rec").find("ATDT", had) != std::string::npos; }));
    t.key("Alt-Shift-D");
    ASSERT_TRUE(t.wait_for("Found:  (555) 123-4567")) << t.dump();
    t.type("Y");
    EXPECT_TRUE(t.wait_for("Modem in use, number not dialed")) << t.dump();
    EXPECT_FALSE(t.screen().contains("distance suffix")) << t.dump();
    t.key("Space");
    ASSERT_TRUE(t.wait_until([&] { return prompt_shown(); })) << t.dump();
    EXPECT_EQ(count(modem_bytes(dir + "/modem.rec").substr(had), "ATDT"), 1u) << "the command's dial only";
    EXPECT_EQ(count(log_lines(), "Made call to:"), 1u) << "the pop-up's first call only\n" << log_lines();
    leave_all(1);
}

// A log that cannot be written (a FIFO, a directory in its place): the
// call is made and says it is not logged, with a status of its own, and
// nothing waits for the FIFO's other end.
TEST_F(DialCommand, CallMadeButNotLoggedSaysSo)
{
    struct Case {
        const char *what;
        int (*make)(const char *path);
    };
    const Case cases[] = {
        {"FIFO", [](const char *p) { return mkfifo(p, 0600); }},
        {"directory", [](const char *p) { return mkdir(p, 0700); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string log = dir + "/ringbox.log";
        std::remove(log.c_str());
        ASSERT_EQ(c.make(log.c_str()), 0);
        size_t had = modem_bytes(dir + "/modem.rec").size();
        std::string said;
        EXPECT_EQ(dial_detached({"555-1234"}, &said), 3) << said;
        EXPECT_NE(said.find("Dialed 555-1234 (local) on COM1: ATDT555-1234\n"), std::string::npos) << said;
        EXPECT_NE(said.find("ringbox: the call was made but is not logged in " + dir + "/ringbox.log\n"),
                  std::string::npos)
            << said;
        EXPECT_EQ(modem_bytes(dir + "/modem.rec").substr(had), kInit + "ATDT555-1234\r");
        std::string cmd = "rm -rf '" + log + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
}

// A modem that never answers the dial, with no terminal: the call ends by
// itself, says so, and waits without taking the processor.
TEST_F(DialCommand, SilentModemWithoutATerminalEndsByItself)
{
    start_modem({"--answer", "none"});
    std::string said;
    double cpu = 0;
    long ran = 0;
    EXPECT_EQ(dial_detached({"555-1234"}, &said, 60000, &cpu, &ran), 0) << said;
    EXPECT_NE(said.find("Dialed 555-1234"), std::string::npos) << said;
    EXPECT_NE(said.find("The modem gave no answer to the dial."), std::string::npos) << said;
    EXPECT_LT(cpu, 0.2 * ran / 1000) << "seconds of CPU in " << ran << " ms";
    EXPECT_EQ(count(log_lines(), "Made call to:  555-1234 on"), 1u) << log_lines();
}

// On a terminal a key ends the wait for a modem that does not answer, as
// Space closes the pop-up's pick-up message.
TEST_F(DialCommand, KeyEndsTheWaitForTheModem)
{
    start_modem({"--answer", "none"});
    Terminal d(80, 25);
    ASSERT_NO_FATAL_FAILURE(dial_in_terminal(d, {"555-1234"}));
    ASSERT_TRUE(
        d.wait_until([&] { return modem_bytes(dir + "/modem.rec").find("ATDT555-1234\r") != std::string::npos; }));
    d.pump(300);
    EXPECT_EQ(d.status().str(), "running");
    d.key("Space");
    EXPECT_EQ(d.wait_exit(3000).str(), "exit 0") << d.dump();
    EXPECT_TRUE(d.screen().contains("The modem gave no answer to the dial.")) << d.dump();
}

namespace {

// The desktop file's command for a link, its first word the test's ringbox.
std::vector<std::string> handler_command(const std::string &ringbox, const std::string &link, bool *terminal)
{
    std::istringstream in(slurp(DESKTOP_FILE));
    std::vector<std::string> argv;
    *terminal = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "Terminal=true") *terminal = true;
        if (line.rfind("Exec=", 0) != 0) continue;
        std::istringstream words(line.substr(5));
        for (std::string w; words >> w;) argv.push_back(w == "%u" ? link : w);
    }
    if (!argv.empty()) argv[0] = ringbox;
    return argv;
}

}  // namespace

// The desktop's handler in its terminal window: the long-distance question
// with one key, then the result, and the window stays until a key, also
// after a refusal.
TEST_F(DialCommand, HandlerInATerminalKeepsTheResultUntilAKey)
{
    struct Case {
        const char *link, *answer;  // nullptr: nothing asked
        const char *modem;          // the modem's answer to the dial
        const char *result;
        const char *status;
    };
    const Case cases[] = {
        {"tel:+1-212-555-0199", "y", "OK", "Logged in ", "exit 0"},
        {"tel:555-0199", nullptr, "OK", "Logged in ", "exit 0"},
        {"tel:555-0199", nullptr, "BUSY", "ringbox: Modem answered BUSY, call not made", "exit 1"},
        {"tel:555-CALL", nullptr, "OK", "ringbox: cannot dial \"tel:555-CALL\"", "exit 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.link) + " " + c.modem);
        start_modem({"--answer", c.modem});
        bool terminal = false;
        std::vector<std::string> argv = handler_command(dir + "/ringbox", c.link, &terminal);
        EXPECT_TRUE(terminal) << "the desktop file asks for a terminal";
        Terminal d(80, 25);
        (void)session_terminal(d, dir, dir, dir);
        ASSERT_TRUE(d.start(argv)) << d.error();
        if (c.answer) {
            ASSERT_TRUE(d.wait_for("to the number? (Y/N)")) << d.dump();
            d.type(c.answer);
        }
        ASSERT_TRUE(d.wait_for(c.result)) << d.dump();
        ASSERT_TRUE(d.wait_for("Hit any key to close")) << d.dump();
        d.pump(500);
        EXPECT_EQ(d.status().str(), "running") << "the result stays\n" << d.dump();
        d.type("x");
        EXPECT_EQ(d.wait_exit(3000).str(), c.status) << d.dump();
    }
}

// The same handler's command with no terminal at all ends by itself.
TEST_F(DialCommand, HandlerWithoutATerminalEndsByItself)
{
    bool terminal = false;
    std::vector<std::string> argv = handler_command(dir + "/ringbox", "tel:+1-212-555-0199", &terminal);
    Detached d;
    d.start(dir, argv, dir + "/said");
    EXPECT_EQ(d.finish(10000), 0) << d.said();
    EXPECT_NE(d.said().find("Dialed 2125550199 (long distance) on COM1: ATDT02125550199\n"), std::string::npos)
        << d.said();
    EXPECT_EQ(d.said().find("(Y/N)"), std::string::npos) << "nothing asked\n" << d.said();
    EXPECT_EQ(d.said().find("Hit any key"), std::string::npos) << d.said();
}

// Ctrl-C at the question ends the command before the dial, with the
// terminal's modes as they were: lines and echo again.
TEST_F(DialCommand, InterruptedAtTheQuestionDialsNothing)
{
    Terminal d(80, 25);
    (void)session_terminal(d, dir, dir, dir);
    ASSERT_TRUE(d.start({"/bin/sh", "-c", "trap '' INT; \"$0\" dial 212-555-0199; r=$?; echo; echo status $r; stty -a",
                         dir + "/ringbox"}))
        << d.error();
    ASSERT_TRUE(d.wait_for("to the number? (Y/N)")) << d.dump();
    d.type("\x03");
    ASSERT_TRUE(d.wait_for("status 130")) << d.dump();
    ASSERT_TRUE(d.wait_for(" icanon ")) << d.dump();
    EXPECT_TRUE(d.screen().contains(" echo ")) << d.dump();
    EXPECT_TRUE(d.screen().contains(" icrnl ")) << d.dump();
    EXPECT_EQ(modem_bytes(dir + "/modem.rec"), kInit) << "the modem strings only";
    EXPECT_FALSE(exists(dir + "/ringbox.log"));
}
