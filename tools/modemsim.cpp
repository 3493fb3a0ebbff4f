// modemsim: a simulated Hayes modem on a pseudo-terminal, in place of
// hardware, and with --dial a bridge to whatever places calls today (a
// mobile phone, a voice modem, a softphone). It prints the path of its tty
// (and links it where asked), answers AT commands as a Hayes modem does,
// and records each byte it receives with the time it arrived, in
// milliseconds since it started:
//
//     modemsim [--link PATH] [--record FILE] [--answer RESULT] [--dial COMMAND [ARG...]]
//
// Output: the first line is "tty PATH"; then one line per byte received,
// "MILLISECONDS HEX CHAR" (CHAR is the character, or CR, LF, SP, or a dot),
// to FILE or else to standard output, and for each dial placed through
// COMMAND "MILLISECONDS run ARG..." and "MILLISECONDS exit STATUS"; with
// --answer, "MILLISECONDS answer RESULT" once a dial has been answered.
// With --link, PATH.pid beside the link holds its process id. Ends on
// SIGHUP, SIGINT, SIGTERM or SIGQUIT and removes its link and pid file.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "dialrun.h"
#include "hayes.h"

namespace {

volatile sig_atomic_t stop = 0;
int wake[2] = {-1, -1};  // the signal handlers' self-pipe

void on_signal(int sig)
{
    if (sig != SIGCHLD) stop = 1;
    int e = errno;
    ssize_t w = write(wake[1], "", 1);
    (void)w;
    errno = e;
}

const char usage_text[] = "usage: modemsim [--link PATH] [--record FILE] [--answer RESULT] [--dial COMMAND [ARG...]]\n"
                          "A simulated Hayes modem on a pseudo-terminal: answers AT commands and\n"
                          "records what it receives. With --dial, a dial command (ATD) runs COMMAND,\n"
                          "with {} in its arguments standing for the number and {post} for the\n"
                          "tones after a pause; OK when it succeeds, else ERROR.\n"
                          "--answer answers a dial (one whose command succeeded) with RESULT instead\n"
                          "of OK: a result code in words (BUSY, NO DIALTONE, \"CONNECT 2400\", ...),\n"
                          "sent as ATV1 sends it, or its number (7), sent as ATV0 does; none: nothing.\n";

[[noreturn]] void usage()
{
    std::fputs(usage_text, stderr);
    std::exit(2);
}

struct sim {
    timespec start;
    FILE *record = stdout;
    int master = -1;
    hayes modem;
    std::vector<std::string> command;  // --dial, else empty
    bool chosen = false;               // --answer given
    std::string result;                // its result code, empty for none
    pid_t child = -1;                  // a dial being placed
    std::string held;                  // bytes received while it is
};

double ms_since(const timespec &start)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000.0 + (now.tv_nsec - start.tv_nsec) / 1e6;
}

// What the modem did, to the record and to standard error.
void note(sim *s, const std::string &what)
{
    std::fprintf(s->record, "%.3f %s\n", ms_since(s->start), what.c_str());
    std::fflush(s->record);
    std::fprintf(stderr, "modemsim: %s\n", what.c_str());
}

void send(sim *s, const std::string &bytes)
{
    // Nobody may read the answers: once the line's buffer is full they are
    // dropped rather than stall the modem.
    if (bytes.empty()) return;
    ssize_t w = write(s->master, bytes.data(), bytes.size());
    (void)w;
}

void answer(sim *s, const hayes_outcome &o, hayes_result r) { send(s, o.info + hayes_answer(&s->modem, r)); }

// A dial that went through: OK, or the result chosen, noted once sent.
void answer_made(sim *s, const hayes_outcome &o)
{
    if (!s->chosen) {
        answer(s, o, HR_OK);
        return;
    }
    send(s, o.info + hayes_result_line(&s->modem, s->result));
    note(s, "answer " + (s->result.empty() ? std::string("none") : s->result));
}

void dial(sim *s, const hayes_outcome &o)
{
    if (s->command.empty()) {
        answer_made(s, o);  // no bridge: the call is only simulated
        return;
    }
    if (o.number.number.empty()) {
        note(s, "no number in ATD" + o.dial_string);
        answer(s, o, HR_NO_CARRIER);
        return;
    }
    std::vector<std::string> argv = dial_args(s->command, o.number);
    note(s, "run " + dial_shown(argv));
    std::string error;
    s->child = dial_start(argv, &error);
    if (s->child < 0) {
        note(s, error);
        answer(s, o, HR_ERROR);
    }
}

void take(sim *s, unsigned char c)
{
    if (s->modem.echo) send(s, std::string(1, (char)c));
    hayes_outcome o;
    if (!hayes_byte(&s->modem, c, &o)) return;
    if (o.dial) {
        dial(s, o);
    } else {
        if (o.result == HR_ERROR && !o.dial_string.empty()) note(s, "refused ATD" + o.dial_string);
        answer(s, o, o.result);
    }
}

// Bytes are taken in turn; those that come while a dial is being placed
// wait until it is answered.
void take_held(sim *s)
{
    while (s->child < 0 && !s->held.empty()) {
        unsigned char c = (unsigned char)s->held[0];
        s->held.erase(0, 1);
        take(s, c);
    }
}

void reap(sim *s, bool wait)
{
    if (s->child < 0) return;
    int status;
    pid_t r;
    do r = waitpid(s->child, &status, wait ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == 0) return;
    s->child = -1;
    if (r < 0) return;
    note(s, dial_status(status));
    hayes_outcome none;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) answer_made(s, none);
    else answer(s, none, HR_ERROR);
}

void record_bytes(sim *s, const unsigned char *buf, ssize_t n)
{
    double at = ms_since(s->start);
    for (ssize_t i = 0; i < n; i++) {
        unsigned char c = buf[i];
        char shown[4] = ".";
        if (c == '\r') std::strcpy(shown, "CR");
        else if (c == '\n') std::strcpy(shown, "LF");
        else if (c == ' ') std::strcpy(shown, "SP");
        else if (c > 32 && c < 127) shown[0] = (char)c;
        std::fprintf(s->record, "%.3f %02X %s\n", at, c, shown);
    }
    std::fflush(s->record);
}

std::string link_path, pid_path;

void remove_link()
{
    if (!link_path.empty()) unlink(link_path.c_str());
    if (!pid_path.empty()) unlink(pid_path.c_str());
}

// The command line into s and *record_path: -1 to go on, else the exit
// status (0 after --help or --version; a wrong one ends with usage()).
int read_args(int argc, char **argv, sim *s, const char **record_path)
{
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--help")) {
            std::fputs(usage_text, stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("modemsim %s\n", RINGBOX_VERSION);
            return 0;
        }
        if (!std::strcmp(argv[i], "--link") && i + 1 < argc) link_path = argv[++i];
        else if (!std::strcmp(argv[i], "--record") && i + 1 < argc) *record_path = argv[++i];
        else if (!std::strcmp(argv[i], "--answer") && i + 1 < argc) {
            s->chosen = true;
            s->result = argv[++i];
            if (s->result == "none") s->result.clear();
            else if (!hayes_result_known(s->result)) usage();
        } else if (!std::strcmp(argv[i], "--dial") && i + 1 < argc) {
            s->command.assign(argv + i + 1, argv + argc);
            break;
        } else usage();
    }
    return -1;
}

// Every way to end goes through the loop's end, which removes the link:
// the signals only wake the loop, through the self-pipe.
bool catch_signals()
{
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("modemsim: pipe");
        return false;
    }
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGCHLD}) sigaction(sig, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);  // a closed standard output is no reason to end
    return true;
}

// The pseudo-terminal: its master in s, the path of its tty in *tty.
bool open_line(sim *s, std::string *tty)
{
    s->master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (s->master < 0 || grantpt(s->master) != 0 || unlockpt(s->master) != 0) {
        std::perror("modemsim: pseudo-terminal");
        return false;
    }
    fcntl(s->master, F_SETFL, fcntl(s->master, F_GETFL) | O_NONBLOCK);
    *tty = ptsname(s->master);
    // The modem keeps its own end of the line open (never closed), so a
    // dialer closing the port never ends the session, and starts the line
    // raw: no echo of its answers, no translation of what the dialer sends.
    int slave = open(tty->c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        std::perror("modemsim: tty");
        return false;
    }
    termios t;
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL;
    t.c_cflag &= ~HUPCL;
    tcsetattr(slave, TCSANOW, &t);
    return true;
}

// --record FILE, else standard output.
bool open_record(sim *s, const char *path)
{
    if (!path) return true;
    s->record = std::fopen(path, "we");
    if (!s->record) {
        std::perror(path);
        return false;
    }
    return true;
}

// --link PATH: PATH.pid, then the link to the tty.
bool make_link(const std::string &tty)
{
    if (link_path.empty()) return true;
    // The pid file first: a link is only ever seen with it.
    pid_path = link_path + ".pid";
    FILE *p = std::fopen(pid_path.c_str(), "we");
    if (!p || std::fprintf(p, "%ld\n", (long)getpid()) < 0 || std::fclose(p) != 0) {
        std::perror(pid_path.c_str());
        pid_path.clear();
        return false;
    }
    unlink(link_path.c_str());
    if (symlink(tty.c_str(), link_path.c_str()) != 0) {
        std::perror(link_path.c_str());
        link_path.clear();  // not ours to remove
        remove_link();
        return false;
    }
    return true;
}

// The modem at work until a signal ends it or the pty is gone: bytes
// recorded and taken, dials placed and answered.
void serve(sim *s)
{
    while (!stop) {
        pollfd p[2] = {{s->master, POLLIN, 0}, {wake[0], POLLIN, 0}};
        int r = poll(p, 2, -1);
        if (r < 0 && errno != EINTR) break;
        if (p[1].revents) {
            char drain[64];
            while (read(wake[0], drain, sizeof drain) > 0) {}
            reap(s, false);
            take_held(s);
        }
        if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        unsigned char buf[256];
        ssize_t n = read(s->master, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && errno != EINTR && errno != EAGAIN) break;  // the pty is gone
            continue;
        }
        record_bytes(s, buf, n);
        s->held.append((const char *)buf, (size_t)n);
        take_held(s);
    }
}

// A call still being placed ends with the modem: asked first, then made
// to after two seconds.
void end_dial(sim *s)
{
    for (int sig : {SIGTERM, SIGKILL}) {
        if (s->child < 0) break;
        if (kill(-s->child, sig) != 0) kill(s->child, sig);  // not yet in its own session
        for (int i = 0; i < 200 && s->child >= 0; i++) {
            reap(s, sig == SIGKILL);
            if (s->child >= 0) poll(nullptr, 0, 10);
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    sim s;
    const char *record_path = nullptr;
    int done = read_args(argc, argv, &s, &record_path);
    if (done >= 0) return done;
    std::string tty;
    if (!catch_signals() || !open_line(&s, &tty) || !open_record(&s, record_path) || !make_link(tty)) return 1;
    std::printf("tty %s\n", tty.c_str());
    std::fflush(stdout);

    hayes_reset(&s.modem);
    clock_gettime(CLOCK_MONOTONIC, &s.start);
    serve(&s);
    remove_link();
    end_dial(&s);
    if (s.record != stdout) std::fclose(s.record);
    return 0;
}
