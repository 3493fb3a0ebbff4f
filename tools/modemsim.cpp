// modemsim: a simulated Hayes modem on a pseudo-terminal, in place of
// hardware. It prints the path of its tty (and links it where asked),
// answers every command line ended by a carriage return with "OK", and
// records each byte it receives with the time it arrived, in milliseconds
// since it started:
//
//     modemsim [--link PATH] [--record FILE]
//
// Output: the first line is "tty PATH"; then one line per byte received,
// "MILLISECONDS HEX CHAR" (CHAR is the character, or CR, LF, SP, or a dot),
// to FILE or else to standard output. Ends on SIGINT or SIGTERM and
// removes its link.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t stop = 0;
void on_signal(int) { stop = 1; }

double ms_since(const timespec &start)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000.0 + (now.tv_nsec - start.tv_nsec) / 1e6;
}

void usage()
{
    std::fprintf(stderr, "usage: modemsim [--link PATH] [--record FILE]\n");
    std::exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    const char *link_path = nullptr, *record_path = nullptr;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--link") && i + 1 < argc) link_path = argv[++i];
        else if (!std::strcmp(argv[i], "--record") && i + 1 < argc) record_path = argv[++i];
        else usage();
    }

    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("modemsim: pseudo-terminal");
        return 1;
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::string tty = ptsname(master);
    // The modem keeps its own end of the line open, so a dialer closing
    // the port never ends the session, and starts the line raw: no echo of
    // its answers, no translation of what the dialer sends.
    int slave = open(tty.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) {
        std::perror("modemsim: tty");
        return 1;
    }
    termios t;
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL;
    t.c_cflag &= ~HUPCL;
    tcsetattr(slave, TCSANOW, &t);

    FILE *record = stdout;
    if (record_path) {
        record = std::fopen(record_path, "w");
        if (!record) {
            std::perror(record_path);
            return 1;
        }
    }
    if (link_path) {
        unlink(link_path);
        if (symlink(tty.c_str(), link_path) != 0) {
            std::perror(link_path);
            return 1;
        }
    }
    std::printf("tty %s\n", tty.c_str());
    std::fflush(stdout);

    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (!stop) {
        pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        unsigned char buf[256];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EIO) break;
            continue;
        }
        double at = ms_since(start);
        for (ssize_t i = 0; i < n; i++) {
            unsigned char c = buf[i];
            char shown[4] = ".";
            if (c == '\r') std::strcpy(shown, "CR");
            else if (c == '\n') std::strcpy(shown, "LF");
            else if (c == ' ') std::strcpy(shown, "SP");
            else if (c > 32 && c < 127) shown[0] = (char)c;
            std::fprintf(record, "%.3f %02X %s\n", at, c, shown);
            if (c == '\r') {
                static const char ok[] = "OK\r\n";
                // Nobody may read the answers: once the line's buffer is
                // full they are dropped rather than stall the modem.
                ssize_t w = write(master, ok, sizeof ok - 1);
                (void)w;
            }
        }
        std::fflush(record);
    }
    if (link_path) unlink(link_path);
    if (record != stdout) std::fclose(record);
    return 0;
}
