// resident_soak: the resident session under programs' output drawn from
// the terminal's grammar (tests/fuzz/term_grammar.h) for a long while,
// through a pty: the terminal resized now and then (below 80 x 25 too), the
// hotkey pressed and the pop-up closed (at 80 x 25 and more, and never
// resized while it is up). A session that takes no output for a minute
// has stalled. Prints the copy's memory as it
// goes; at the end, whether the copy ended by itself, whether a sanitizer
// reported anything, and whether the terminal was put back.
//   resident_soak [KITDEMO [SECONDS [SEED]]]   (an ASan build of kitdemo)
//   resident_soak --emit SECONDS SEED         (the session's shell: the output)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../../tests/fuzz/term_grammar.h"

#include "test_util.h"

namespace {

// The session's program: pieces of output in writes of any size, now a
// flood, now a pause, for `secs`.
void told(int sig)
{
    char m[40];
    int n = std::snprintf(m, sizeof m, "soak output cut: signal %d\n", sig);
    (void)!write(2, m, (size_t)n);
    _exit(128 + sig);
}

int emit(double secs, unsigned seed)
{
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGTTOU, SIGTSTP}) signal(sig, told);
    std::mt19937 rng(seed);
    grammar_source r = {nullptr, 0, &rng};
    double end = now_s() + secs;
    unsigned long long pieces = 0;
    while (now_s() < end) {
        std::string w;
        unsigned n = 1 + r.below(64);
        bool safe = true;
        for (unsigned i = 0; i < n; i++, pieces++) w += grammar_piece(r, &safe);
        for (size_t at = 0; at < w.size();) {
            ssize_t k = write(1, w.data() + at, w.size() - at);
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) {
                std::fprintf(stderr, "soak output cut: %s\n", std::strerror(errno));
                return 1;
            }
            at += (size_t)k;
        }
        if (r.chance(200)) usleep(1000 * (1 + r.below(50)));
    }
    // Plain again, so that what follows reads as it is. (The pauses: the
    // kit drops what a shell floods right up to its end.)
    sleep(1);
    std::printf("\033c\x1b[0m\r\nsoak output done: %llu pieces\r\n", pieces);
    std::fflush(stdout);
    sleep(1);
    return 0;
}

long field(const std::string &path, const char *name)
{
    std::ifstream f(path);
    std::string line;
    size_t len = std::strlen(name);
    while (std::getline(f, line))
        if (line.compare(0, len, name) == 0) return std::atol(line.c_str() + len);
    return -1;
}

pid_t child_of(pid_t p)
{
    std::ifstream f("/proc/" + std::to_string(p) + "/task/" + std::to_string(p) + "/children");
    pid_t c = -1;
    f >> c;
    return c;
}

bool same_modes(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--emit") == 0) return emit(std::atof(argv[2]), (unsigned)std::atoi(argv[3]));
#ifdef KITDEMO_PATH
    const char *kitdemo = argc > 1 ? argv[1] : KITDEMO_PATH;
#else
    if (argc < 2) {
        std::fprintf(stderr, "usage: resident_soak KITDEMO [SECONDS [SEED]]\n");
        return 2;
    }
    const char *kitdemo = argv[1];
#endif
    double secs = argc > 2 ? std::atof(argv[2]) : 600;
    unsigned seed = argc > 3 ? (unsigned)std::atoi(argv[3]) : 1;

    char tmpl[] = "/tmp/resident_soak.XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    std::string dir = tmpl;
    char self[4096];
    ssize_t sl = readlink("/proc/self/exe", self, sizeof self - 1);
    if (sl <= 0) return 2;
    self[sl] = 0;
    std::string shell = dir + "/soak.sh";
    {
        std::ofstream f(shell);
        f << "#!/bin/sh\nexec '" << self << "' --emit " << secs << " " << seed << " 2>>'" << dir << "/emit.log'\n";
    }
    chmod(shell.c_str(), 0755);
    mkdir((dir + "/run").c_str(), 0700);

    termios tio;
    std::memset(&tio, 0, sizeof tio);
    tio.c_iflag = ICRNL | IXON | IUTF8;
    tio.c_oflag = OPOST | ONLCR;
    tio.c_cflag = CS8 | CREAD | B38400;
    tio.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
    tio.c_cc[VINTR] = 3;
    tio.c_cc[VEOF] = 4;
    tio.c_cc[VMIN] = 1;
    winsize ws = {25, 80, 0, 0};
    int fd = -1;
    pid_t pid = forkpty(&fd, nullptr, &tio, &ws);
    if (pid < 0) return 2;
    if (pid == 0) {
        setenv("SHELL", shell.c_str(), 1);
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        setenv("XDG_RUNTIME_DIR", (dir + "/run").c_str(), 1);
        setenv("KITDEMO_LOG", "/dev/null", 1);
        unsetenv("RINGBOX_TSR");
        // A small quarantine, so that the copy's RSS shows what it holds
        // rather than what ASan keeps back of what it freed.
        std::string asan = "log_path=" + dir + "/asan:detect_leaks=0:quarantine_size_mb=4";
        setenv("ASAN_OPTIONS", asan.c_str(), 1);
        std::string ubsan = "log_path=" + dir + "/ubsan:print_stacktrace=1";
        setenv("UBSAN_OPTIONS", ubsan.c_str(), 1);
        execl(kitdemo, kitdemo, (char *)nullptr);
        _exit(127);
    }
    termios before;
    tcgetattr(fd, &before);
    fcntl(fd, F_SETFL, O_NONBLOCK);

    std::mt19937 rng(seed * 7 + 1);
    double t0 = now_s(), next_sample = t0 + 30, next_resize = t0 + 5, next_hotkey = t0 + 20;
    unsigned long long bytes = 0;
    unsigned resizes = 0, popups = 0;
    std::string head, tail;  // the first and the last output
    long first_rss = -1, max_rss = 0, last_rss = 0, hwm = 0;
    pid_t copy = -1;
    bool popup_up = false, stalled = false;
    unsigned long long last_bytes = 0;
    double last_growth = t0;
    winsize size = ws;
    double popup_at = 0;
    std::printf("soak of %s for %.0f s, seed %u\n", kitdemo, secs, seed);
    std::fflush(stdout);
    for (;;) {
        pollfd p = {fd, POLLIN, 0};
        poll(&p, 1, 100);
        char buf[65536];
        ssize_t n;
        bool ended = false;
        while ((n = read(fd, buf, sizeof buf)) > 0) {
            bytes += (unsigned long long)n;
            if (head.size() < 65536) head.append(buf, (size_t)n);
            tail.append(buf, (size_t)n);
            if (tail.size() > 65536) tail.erase(0, tail.size() - 32768);
        }
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) ended = true;
        double t = now_s();
        if (copy < 0 || kill(copy, 0) != 0) copy = child_of(pid);
        if (t >= next_sample && copy > 0) {
            std::string st = "/proc/" + std::to_string(copy) + "/status";
            long rss = field(st, "VmRSS:");
            hwm = std::max(hwm, field(st, "VmHWM:"));
            if (rss > 0) {
                if (first_rss < 0) first_rss = rss;
                max_rss = std::max(max_rss, rss);
                last_rss = rss;
                std::printf("%5.0f s  copy RSS %ld kB  (%llu MB of output, %u resizes, %u pop-ups)\n", t - t0, rss,
                            bytes >> 20, resizes, popups);
                std::fflush(stdout);
            }
            next_sample = t + 30;
        }
        if (bytes != last_bytes) last_bytes = bytes, last_growth = t;
        if (t - last_growth > 60 && !popup_up) {
            stalled = true;  // the copy takes no more output
            break;
        }
        // Resized now and then, never while the pop-up is up: the pop-up
        // itself is not what this soak is about.
        if (!popup_up && t >= next_resize) {
            size = {(unsigned short)(20 + rng() % 40), (unsigned short)(60 + rng() % 140), 0, 0};
            ioctl(fd, TIOCSWINSZ, &size);
            resizes++;
            next_resize = t + 1 + (rng() % 5000) / 1000.0;
        }
        if (!popup_up && t >= next_hotkey && size.ws_row >= 25 && size.ws_col >= 80) {
            (void)!write(fd, "\033D", 2);
            popup_up = true;
            popup_at = t;
            popups++;
        } else if (popup_up && t - popup_at > 0.5) {
            (void)!write(fd, "x", 1);
            popup_up = false;
            next_hotkey = t + 10 + rng() % 20;
        }
        if (ended || t - t0 > secs + 120) break;
    }
    int status = 0;
    bool exited = waitpid(pid, &status, WNOHANG) == pid;
    if (!exited) {
        double end = now_s() + 10;
        while (now_s() < end && !(exited = waitpid(pid, &status, WNOHANG) == pid)) usleep(50000);
    }
    termios after;
    bool modes_back = tcgetattr(fd, &after) == 0 && same_modes(before, after);
    // What the kit itself asked of the terminal (ESC-prefixed Alt), taken
    // back after the program's last output; the program reset its own.
    size_t done_at = tail.find("soak output done");
    bool asked = head.find("\x1b[?1036h") != std::string::npos;
    bool reset_sent =
        !asked || (done_at != std::string::npos && tail.find("\x1b[?1036l", done_at) != std::string::npos);
    bool done_seen = done_at != std::string::npos;
    int reports = 0;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::strncmp(e->d_name, "asan", 4) == 0 || std::strncmp(e->d_name, "ubsan", 5) == 0) {
                reports++;
                std::printf("sanitizer report: %s/%s\n", dir.c_str(), e->d_name);
            }
        closedir(d);
    }
    std::printf("ran %.0f s, %llu MB of output, %u resizes, %u pop-ups\n", now_s() - t0, bytes >> 20, resizes, popups);
    std::printf("copy RSS: first sample %ld kB, highest %ld kB, last %ld kB, peak (VmHWM) %ld kB\n", first_rss, max_rss,
                last_rss, hwm);
    std::printf("output finished: %s; copy ended: %s (status %d%s); sanitizer reports: %d\n", done_seen ? "yes" : "no",
                exited ? "yes" : "no", exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                exited && WIFSIGNALED(status) ? ", killed by a signal" : "", reports);
    std::printf("terminal put back: tty modes %s, the kit's own modes %s\n", modes_back ? "yes" : "no",
                !asked           ? "none set"
                    : reset_sent ? "taken back"
                                 : "LEFT ON");
    if (stalled) std::printf("STALLED: no output taken for 60 s\n");
    bool ok = !stalled && done_seen && exited && WIFEXITED(status) && WEXITSTATUS(status) == 0 && reports == 0 &&
        modes_back && reset_sent;
    if (ok) {
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0) std::printf("could not remove %s\n", dir.c_str());
    }
    if (!ok) {
        std::printf("last output: ");
        for (unsigned char c : tail.substr(tail.size() > 300 ? tail.size() - 300 : 0))
            if (c >= 0x20 && c < 0x7f) std::putchar(c);
            else std::printf("\\x%02x", c);
        std::printf("\n");
    }
    std::printf("%s\n", ok ? "soak passed" : "soak FAILED");
    return ok ? 0 : 1;
}
