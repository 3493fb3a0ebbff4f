// The resident copy measured from outside, as a user's terminal sees it:
// each figure beside its anchor (a raw pseudo-terminal, tmux) in the same
// run. The copy is kitdemo, a small program on the kit whose pop-up draws
// a dialog.
//
//   resident_bench [--quick] [--rounds N] [KITDEMO]
//
// KITDEMO: another build of kitdemo (one from before a change) measured in
// the same rounds beside this one's: its throughput, CPU and echo.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <vterm.h>

#include "tsr_store.h"

#include "test_util.h"

namespace {

std::string dir;
bool quick;

void put_file(const std::string &path, const std::string &text, mode_t mode = 0644)
{
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
}

// A terminal of our own: a pty whose master this program reads as the
// user's terminal would.
struct Outer {
    int fd = -1;
    pid_t pid = -1;
    size_t bytes = 0;
    std::string tail;  // the last output, for looking for a text

    bool start(const std::vector<std::string> &argv, const std::vector<std::string> &env, int cols = 80, int rows = 25)
    {
        winsize ws = {(unsigned short)rows, (unsigned short)cols, 0, 0};
        pid = forkpty(&fd, nullptr, nullptr, &ws);
        if (pid < 0) return false;
        if (pid == 0) {
            for (const std::string &e : env) putenv(strdup(e.c_str()));
            std::vector<char *> a;
            for (const std::string &s : argv) a.push_back(strdup(s.c_str()));
            a.push_back(nullptr);
            execvp(a[0], a.data());
            _exit(127);
        }
        fcntl(fd, F_SETFL, O_NONBLOCK);
        return true;
    }
    // Read what is there, waiting at most ms. -1 at the end of output.
    int drain(int ms)
    {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return 0;
        char buf[65536];
        int got = 0;
        for (;;) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) {
                bytes += (size_t)n;
                // A terminal answers where its cursor is (the kit asks at its start).
                if (memmem(buf, (size_t)n, "\x1b[6n", 4)) send("\x1b[1;1R");
                tail.append(buf, (size_t)n);
                if (tail.size() > 8192) tail.erase(0, tail.size() - 4096);
                got = 1;
                continue;
            }
            if (n < 0 && errno == EAGAIN) return got;
            return -1;
        }
    }
    bool wait_text(const std::string &text, double secs)
    {
        double end = now_s() + secs;
        while (now_s() < end) {
            if (tail.find(text) != std::string::npos) return true;
            if (drain(20) < 0) return tail.find(text) != std::string::npos;
        }
        return false;
    }
    void send(const std::string &s) { (void)!write(fd, s.data(), s.size()); }
    int finish(void)
    {
        while (drain(1000) >= 0) {}
        int status = 0;
        waitpid(pid, &status, 0);
        close(fd);
        return status;
    }
    void kill_all(int sig = SIGKILL)
    {
        kill(-pid, sig);
        kill(pid, sig);
        finish();
    }
};

std::vector<std::string> kit_env(const std::string &shell)
{
    return {"SHELL=" + shell,         "TERM=xterm-256color",   "LC_ALL=C.UTF-8",
            "XDG_RUNTIME_DIR=" + dir, "KITDEMO_LOG=/dev/null", "RINGBOX_TSR="};
}

std::string mixed_text(size_t size)
{
    // clang-format off
    static const char *words[] = {"dial", "ring", "(555) 123-4567", "Grüße", "café", "\xe4\xb8\xad\xe6\x96\x87",
                                  "\xe2\x94\x80\xe2\x94\x80", "e\xcc\x81", "0123456789", "phone"};
    // clang-format on
    static const char *pens[] = {"\x1b[0m",       "\x1b[1;31m",           "\x1b[32m", "\x1b[38;5;200m",
                                 "\x1b[48;5;17m", "\x1b[38;2;10;200;30m", "\x1b[7m",  "\x1b[4;33;44m"};
    std::string s;
    unsigned r = 1;
    while (s.size() < size) {
        int col = 0;
        while (col < 70) {
            r = r * 1103515245 + 12345;
            const char *w = words[(r >> 8) % 10];
            if ((r >> 16) % 4 == 0) s += pens[(r >> 20) % 8];
            s += w;
            s += ' ';
            col += (int)std::strlen(w) + 1;
        }
        s += "\x1b[0m\r\n";
    }
    return s;
}

// CPU seconds of the children waited for so far, their own children
// included.
double children_cpu(void)
{
    rusage u;
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The CPU seconds the last run_cat took, every process of it together.
double last_cpu;

// The processes of a run that left it (dtach's master, tmux's server) are
// this program's once their parent has gone (it is their subreaper): they
// are waited for, so that their CPU counts in the run's.
void reap_the_rest(void)
{
    for (double end = now_s() + 3; now_s() < end;) {
        pid_t p = waitpid(-1, nullptr, WNOHANG);
        if (p < 0) return;  // none left
        if (p == 0) usleep(1000);
    }
}

// Seconds until a program that cats the file in a terminal has ended.
double run_cat(const std::vector<std::string> &argv, const std::vector<std::string> &env)
{
    Outer o;
    double cpu0 = children_cpu(), t0 = now_s();
    if (!o.start(argv, env)) return -1;
    o.finish();
    double t = now_s() - t0;
    reap_the_rest();
    last_cpu = children_cpu() - cpu0;
    return t;
}

struct took {
    double secs, cpu;
    bool operator<(const took &o) const { return secs < o.secs; }
};

// Several rounds of each of these runs, each round in an order of its own,
// so that a busy spell of the shared machine falls on all of them alike:
// the times of each run, fastest first.
std::vector<std::vector<took>> rounds_of(int rounds, const std::vector<std::function<double()>> &runs)
{
    std::vector<std::vector<took>> times(runs.size());
    std::vector<size_t> order(runs.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    unsigned seed = 7;
    for (int r = 0; r < rounds; r++) {
        for (size_t i = order.size(); i > 1; i--) {
            seed = seed * 1103515245 + 12345;
            std::swap(order[i - 1], order[(seed >> 8) % i]);
        }
        for (size_t i : order) {
            last_cpu = 0;
            double t = runs[i]();
            if (t >= 0) times[i].push_back({t, last_cpu});
        }
    }
    for (std::vector<took> &t : times) std::sort(t.begin(), t.end());
    return times;
}

// What limits the session's throughput: the parser alone, in this
// process, without a pty. MB/s of libvterm's state layer with callbacks
// that do nothing, and with the session's screen store.
int no_glyph(VTermGlyphInfo *, VTermPos, void *) { return 1; }
int no_scroll(VTermRect, int, int, void *) { return 1; }
int no_pen(void *) { return 1; }

double parse_rate(const std::string &text, bool store)
{
    double best = -1;
    for (int round = 0; round < 3; round++) {
        static tsr_store st;
        VTerm *vt = nullptr;
        static VTermStateCallbacks none;
        none.putglyph = no_glyph;
        none.scrollrect = no_scroll;
        none.initpen = no_pen;
        if (store) {
            store_init(&st);
        } else {
            vt = vterm_new(ST_ROWS, ST_COLS);
            vterm_set_utf8(vt, 1);
            VTermState *state = vterm_obtain_state(vt);
            vterm_state_set_callbacks(state, &none, nullptr);
            vterm_state_reset(state, 1);
        }
        double t0 = now_s();
        for (size_t at = 0; at < text.size(); at += 4096) {
            size_t n = std::min<size_t>(4096, text.size() - at);
            if (store) store_write(&st, text.data() + at, n);
            else vterm_input_write(vt, text.data() + at, n);
        }
        double t = now_s() - t0;
        if (store) store_free(&st);
        else vterm_free(vt);
        if (best < 0 || t < best) best = t;
    }
    return text.size() / 1e6 / best;
}

double median(std::vector<double> v)
{
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Time from writing `keys` until `text` shows, repeated; `reset` after each.
std::vector<double> latencies(Outer &o, int times, const std::function<std::string(int)> &keys,
                              const std::function<std::string(int)> &text, const std::string &reset)
{
    std::vector<double> v;
    for (int i = 0; i < times; i++) {
        o.drain(5);
        o.tail.clear();
        std::string k = keys(i), want = text(i);
        double t0 = now_s();
        o.send(k);
        bool seen = false;
        while (!seen && now_s() - t0 < 2) {
            pollfd p = {o.fd, POLLIN, 0};
            poll(&p, 1, 100);
            if (o.drain(0) < 0) break;
            seen = !o.tail.empty() && o.tail.find(want) != std::string::npos;
        }
        if (seen) v.push_back(now_s() - t0);
        if (!reset.empty()) {
            o.send(reset);
            o.tail.clear();
            o.wait_text("\x1b[?25h", 0.2);
        }
        o.drain(2);
    }
    return v;
}

struct Usage {
    long rss_kb = 0, pss_kb = 0;
    long ticks = 0, switches = 0;
};

long field(const std::string &path, const std::string &name)
{
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(name, 0) == 0) return std::atol(line.c_str() + name.size());
    return 0;
}

Usage usage(const std::vector<pid_t> &pids)
{
    Usage u;
    for (pid_t p : pids) {
        std::string base = "/proc/" + std::to_string(p);
        u.rss_kb += field(base + "/status", "VmRSS:");
        u.pss_kb += field(base + "/smaps_rollup", "Pss:");
        u.switches += field(base + "/status", "voluntary_ctxt_switches:") +
            field(base + "/status", "nonvoluntary_ctxt_switches:");
        std::ifstream f(base + "/stat");
        std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        size_t at = s.rfind(')');
        if (at == std::string::npos) continue;
        std::istringstream in(s.substr(at + 2));
        std::string x;
        long ut = 0, st = 0;
        for (int i = 3; i <= 15; i++) {
            in >> x;
            if (i == 14) ut = std::atol(x.c_str());
            if (i == 15) st = std::atol(x.c_str());
        }
        u.ticks += ut + st;
    }
    return u;
}

std::vector<pid_t> children_of(pid_t p)
{
    std::vector<pid_t> v;
    std::ifstream f("/proc/" + std::to_string(p) + "/task/" + std::to_string(p) + "/children");
    pid_t c;
    while (f >> c) v.push_back(c);
    return v;
}

pid_t tmux_server(void)
{
    std::string out;
    FILE *f = popen("tmux -L ringbench display-message -p '#{pid}' 2>/dev/null", "r");
    if (!f) return -1;
    char buf[64] = "";
    if (fgets(buf, sizeof buf, f)) out = buf;
    pclose(f);
    return std::atoi(out.c_str());
}

void report_idle(const char *who, const std::vector<pid_t> &pids, int secs)
{
    Usage a = usage(pids);
    sleep((unsigned)secs);
    Usage b = usage(pids);
    std::printf("  %-28s RSS %6.2f MB  PSS %6.2f MB  CPU %ld ticks  wake-ups %ld over %d s\n", who, b.rss_kb / 1024.0,
                b.pss_kb / 1024.0, b.ticks - a.ticks, b.switches - a.switches, secs);
}

}  // namespace

int main(int argc, char **argv)
{
    int arg = 1;
    quick = argc > arg && std::strcmp(argv[arg], "--quick") == 0;
    if (quick) arg++;
    int rounds = quick ? 3 : 5;
    if (argc > arg + 1 && std::strcmp(argv[arg], "--rounds") == 0) {
        rounds = std::max(1, std::atoi(argv[arg + 1]));
        arg += 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it comes
    char tmpl[] = "/tmp/resbench.XXXXXX";
    dir = mkdtemp(tmpl);
    signal(SIGPIPE, SIG_IGN);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const std::string kitdemo = KITDEMO_PATH;
    const std::string other = argc > arg ? argv[arg] : "";  // another build beside it
    const std::string tmux_conf = dir + "/tmux.conf";
    put_file(tmux_conf, "set -g status off\nset -g default-terminal xterm-256color\n");
    std::vector<std::string> tmux = {"tmux", "-L", "ringbench", "-f", tmux_conf, "new-session"};
    std::vector<std::string> plain_env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};

    // Throughput.
    size_t size = quick ? (8u << 20) : (64u << 20);
    std::string text = mixed_text(size);
    put_file(dir + "/text", text);
    put_file(dir + "/empty", "");
    put_file(dir + "/cat.sh", "#!/bin/sh\nexec cat " + dir + "/text\n", 0755);
    put_file(dir + "/none.sh", "#!/bin/sh\nexec cat " + dir + "/empty\n", 0755);
    double mb = size / 1e6;
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("relay throughput, %.0f MB of mixed text with colours, 80 x 25, %d rounds each in an order of its own "
                "(load average %.1f %.1f %.1f):\n",
                mb, rounds, load[0], load[1], load[2]);
    std::vector<std::string> tmux_cat = tmux, tmux_none = tmux;
    tmux_cat.push_back("cat " + dir + "/text");
    tmux_none.push_back("cat " + dir + "/empty");
    // dtach relays and keeps no screen; GNU screen keeps one, as tmux does.
    std::vector<std::string> dtach = {"dtach", "-A", dir + "/dtach.sock", "-z", "-r", "none"};
    std::vector<std::string> dtach_cat = dtach, dtach_none = dtach;
    dtach_cat.push_back(dir + "/cat.sh");
    dtach_none.push_back(dir + "/none.sh");
    std::vector<std::string> screen = {"screen", "-c", "/dev/null", "-q"};
    // An anchor that is not installed is left out, and said so.
    auto installed = [](const char *prog) {
        return std::system(("command -v " + std::string(prog) + " >/dev/null 2>&1").c_str()) == 0;
    };
    const bool have_dtach = installed("dtach"), have_screen = installed("screen");
    std::vector<std::string> screen_cat = screen, screen_none = screen;
    screen_cat.push_back(dir + "/cat.sh");
    screen_none.push_back(dir + "/none.sh");
    // script(1) relays through a pty of its own as the session does, and
    // keeps no screen.
    std::vector<std::string> script_cat = {"script", "-q", "-e", "-c", dir + "/cat.sh", "/dev/null"};
    std::vector<std::string> script_none = {"script", "-q", "-e", "-c", dir + "/none.sh", "/dev/null"};
    const bool have_script = installed("script");
    // Start-up and ending of each are taken off.
    std::vector<std::vector<took>> t =
        rounds_of(rounds,
                  {
                      [&] {
                          return run_cat({"cat", dir + "/text"}, plain_env);
                      },
                      [&] { return run_cat({kitdemo}, kit_env(dir + "/none.sh")); },
                      [&] { return run_cat({kitdemo}, kit_env(dir + "/cat.sh")); },
                      [&] { return run_cat(tmux_none, plain_env); },
                      [&] { return run_cat(tmux_cat, plain_env); },
                      [&] { return have_dtach ? run_cat(dtach_none, plain_env) : 0.0; },
                      [&] { return have_dtach ? run_cat(dtach_cat, plain_env) : 0.0; },
                      [&] { return have_screen ? run_cat(screen_none, plain_env) : 0.0; },
                      [&] { return have_screen ? run_cat(screen_cat, plain_env) : 0.0; },
                      [&] { return have_script ? run_cat(script_none, plain_env) : 0.0; },
                      [&] { return have_script ? run_cat(script_cat, plain_env) : 0.0; },
                      [&] { return other.empty() ? 0.0 : run_cat({other}, kit_env(dir + "/none.sh")); },
                      [&] { return other.empty() ? 0.0 : run_cat({other}, kit_env(dir + "/cat.sh")); },
                  });
    // The best round of each, and beside it the median round: on a busy
    // machine a lucky round of one run can make a ratio of bests stray.
    auto best = [&](size_t i) { return t[i].empty() ? -1.0 : t[i].front().secs; };
    auto mid = [&](size_t i) { return t[i].empty() ? -1.0 : t[i][t[i].size() / 2].secs; };
    // The median of a run's CPU over its rounds (of the run with the file,
    // less that without it): a round's time and its CPU stray apart.
    auto cpu_of = [&](size_t i) {
        std::vector<double> c;
        for (const took &k : t[i]) c.push_back(k.cpu);
        return c.empty() ? 0.0 : median(c);
    };
    auto cpu = [&](size_t with, size_t without) { return cpu_of(with) - cpu_of(without); };
    // Each relay: its best and median rounds beside the raw pty's, and its
    // CPU (every process of the run, cat's included).
    double raw = best(0), raw_m = mid(0);
    auto secs = [&](size_t with, size_t without) { return best(with) - best(without); };
    auto secs_m = [&](size_t with, size_t without) { return mid(with) - mid(without); };
    std::printf("  %-32s %10s %6s %12s %6s %6s\n", "", "best MB/s", "x raw", "median MB/s", "x raw", "CPU s");
    auto row = [&](const std::string &name, double b, double m, double c) {
        std::printf("  %-32s %10.1f %6.2f %12.1f %6.2f %6.2f\n", name.c_str(), mb / b, raw / b, mb / m, raw_m / m, c);
    };
    auto anchor = [&](const char *name, bool have, const char *package, size_t with, size_t without) {
        if (have) row(name, secs(with, without), secs_m(with, without), cpu(with, without));
        else std::printf("  %-32s not installed (Debian package %s)\n", name, package);
    };
    row("raw pty, plain reader", raw, raw_m, cpu_of(0));
    anchor("script(1)", have_script, "bsdutils", 10, 9);
    anchor("dtach", have_dtach, "dtach", 6, 5);
    anchor("tmux", true, "tmux", 4, 3);
    anchor("GNU screen", have_screen, "screen", 8, 7);
    row("resident session", secs(2, 1), secs_m(2, 1), cpu(2, 1));
    if (!other.empty()) row("resident session, other build", secs(12, 11), secs_m(12, 11), cpu(12, 11));
    double kit = secs(2, 1), kit_m = secs_m(2, 1);
    std::printf("  resident session's throughput: %.2f x raw's (target 0.9), %.2f x tmux's", raw / kit,
                secs(4, 3) / kit);
    if (have_script) std::printf(", %.2f x script(1)'s (median rounds %.2f)", secs(10, 9) / kit, secs_m(10, 9) / kit_m);
    if (have_dtach) std::printf(", %.2f x dtach's (median rounds %.2f)", secs(6, 5) / kit, secs_m(6, 5) / kit_m);
    if (!other.empty())
        std::printf(", %.2f x the other build's (median rounds %.2f)", secs(12, 11) / kit, secs_m(12, 11) / kit_m);
    std::printf("\n");
    if (!other.empty()) std::printf("  (the other build: %s)\n", other.c_str());
    double vt_rate = parse_rate(text, false), store_rate = parse_rate(text, true);
    std::printf("  parser alone, no pty: libvterm state %.1f MB/s (%.2f x raw), with the session's store %.1f MB/s "
                "(%.2f x raw)\n",
                vt_rate, vt_rate / (mb / raw), store_rate, store_rate / (mb / raw));
    text = std::string();

    // Echo latency: the session's terminal echoes each key itself.
    int n = quick ? 60 : 300;
    put_file(dir + "/wait.sh", "#!/bin/sh\nexec sleep 100000\n", 0755);
    // The first output after a key is its echo (escape sequences would
    // hide a search for the letter).
    auto key = [](int i) { return std::string(1, (char)('a' + i % 26)); };
    auto any = [](int) { return std::string(); };
    std::printf("keystroke echo latency, median of %d:\n", n);
    double raw_echo = 0;
    {
        Outer o;
        o.start({"sleep", "100000"}, plain_env);
        usleep(200000);
        std::vector<double> v = latencies(o, n, key, any, "");
        raw_echo = median(v);
        std::printf("  raw pty                      %8.1f us\n", raw_echo * 1e6);
        o.kill_all();
    }
    if (!have_screen) std::printf("  GNU screen                   not installed (Debian package screen)\n");
    else {
        Outer o;
        o.start({"screen", "-c", "/dev/null", "-q", "-S", "ringbench", "sleep", "100000"}, plain_env);
        usleep(300000);
        o.drain(100);
        std::vector<double> v = latencies(o, n, key, any, "");
        std::printf("  GNU screen                   %8.1f us\n", median(v) * 1e6);
        // Its server holds the terminal open: it is told to quit.
        std::system("screen -S ringbench -X quit >/dev/null 2>&1");
        o.kill_all();
    }
    {
        Outer o;
        o.start({tmux[0], tmux[1], tmux[2], tmux[3], tmux[4], tmux[5], "sleep 100000"}, plain_env);
        usleep(500000);
        o.drain(100);
        std::vector<double> v = latencies(o, n, key, any, "");
        std::printf("  tmux                         %8.1f us\n", median(v) * 1e6);
        pid_t server = tmux_server();
        std::vector<pid_t> procs = {o.pid};
        if (server > 0) procs.push_back(server);
        std::printf("memory and idle cost:\n");
        report_idle("tmux (client and server)", procs, quick ? 3 : 20);
        o.kill_all();
        if (server > 0) kill(server, SIGTERM);
    }
    {
        Outer o;
        o.start({kitdemo}, kit_env(dir + "/wait.sh"));
        o.wait_text("kitdemo resident", 2);
        o.wait_text("$ ", 2);
        usleep(200000);
        o.drain(50);
        std::vector<pid_t> procs = {o.pid};
        for (pid_t c : children_of(o.pid)) procs.push_back(c);
        report_idle("resident (guard and copy)", procs, quick ? 3 : 20);
        std::printf("  (targets for the resident copy: RSS 3 MB, no wake-ups)\n");
        std::vector<double> v, w;
        if (other.empty()) v = latencies(o, n, key, any, "");
        else {
            // The other build's session beside this one, ten keys to each
            // in turn.
            Outer p;
            p.start({other}, kit_env(dir + "/wait.sh"));
            p.wait_text("kitdemo resident", 2);
            p.wait_text("$ ", 2);
            usleep(200000);
            p.drain(50);
            for (int i = 0; i < n; i += 10) {
                std::vector<double> a = latencies(o, 10, key, any, ""), b = latencies(p, 10, key, any, "");
                v.insert(v.end(), a.begin(), a.end());
                w.insert(w.end(), b.begin(), b.end());
            }
            p.kill_all(SIGTERM);
        }
        std::printf("keystroke echo latency through the session: %.1f us (%.2f x raw; target about 2 x raw)\n",
                    median(v) * 1e6, median(v) / raw_echo);
        if (!other.empty())
            std::printf("keystroke echo latency through the other build's session, keys in turn with this one's: %.1f "
                        "us (%.2f x raw)\n",
                        median(w) * 1e6, median(w) / raw_echo);
        // Hotkey to dialog, idle.
        std::vector<double> h = latencies(
            o, n, [](int) { return std::string("\033D"); }, [](int) { return std::string("KITDEMO"); }, " ");
        std::printf("hotkey to dialog, idle: median %.1f us of %zu (target 200 us)\n", median(h) * 1e6, h.size());
        o.kill_all(SIGTERM);
    }
    {
        put_file(dir + "/flood.sh", "#!/bin/sh\nwhile :; do cat " + dir + "/text; done\n", 0755);
        Outer o;
        o.start({kitdemo}, kit_env(dir + "/flood.sh"));
        o.wait_text("\x1b[", 2);
        o.drain(100);
        int hn = quick ? 20 : 100;
        std::vector<double> h;
        for (int i = 0; i < hn; i++) {
            std::vector<double> one = latencies(
                o, 1, [](int) { return std::string("\033D"); }, [](int) { return std::string("KITDEMO"); }, " ");
            h.insert(h.end(), one.begin(), one.end());
            double end = now_s() + 0.02;  // let the flood run again
            while (now_s() < end) o.drain(5);
        }
        std::printf("hotkey to dialog, session flooding: median %.1f us of %zu (target 2000 us)\n", median(h) * 1e6,
                    h.size());
        o.kill_all(SIGTERM);
    }
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
