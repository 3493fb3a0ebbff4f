// The resident copy measured from outside, as a user's terminal sees it:
// each figure beside its anchor (a raw pseudo-terminal, tmux) in the same
// run. The copy is kitdemo, a small program on the kit whose pop-up draws
// a dialog.
//
//   resident_bench [--quick] [KITDEMO]
//
// KITDEMO: another build of kitdemo to measure (one from before a change).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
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

// Seconds until a program that cats the file in a terminal has ended.
double run_cat(const std::vector<std::string> &argv, const std::vector<std::string> &env)
{
    Outer o;
    double cpu0 = children_cpu(), t0 = now_s();
    if (!o.start(argv, env)) return -1;
    o.finish();
    double t = now_s() - t0;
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
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it comes
    char tmpl[] = "/tmp/resbench.XXXXXX";
    dir = mkdtemp(tmpl);
    signal(SIGPIPE, SIG_IGN);
    const std::string kitdemo = argc > arg ? argv[arg] : KITDEMO_PATH;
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
    std::printf("relay throughput, %.0f MB of mixed text with colours, 80 x 25:\n", mb);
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
        rounds_of(quick ? 3 : 5,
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
                  });
    // The best round of each, and beside it the median round: on a busy
    // machine a lucky round of one run can make a ratio of bests stray.
    auto best = [&](size_t i) { return t[i].empty() ? -1.0 : t[i].front().secs; };
    auto mid = [&](size_t i) { return t[i].empty() ? -1.0 : t[i][t[i].size() / 2].secs; };
    // CPU of the median round of a run; of the run with the file, less
    // that without it.
    auto cpu_of = [&](size_t i) { return t[i].empty() ? 0.0 : t[i][t[i].size() / 2].cpu; };
    auto cpu = [&](size_t with, size_t without) { return cpu_of(with) - cpu_of(without); };
    double raw = best(0), kit = best(2) - best(1), tm = best(4) - best(3), dt = best(6) - best(5),
           sc = best(8) - best(7), sr = best(10) - best(9);
    double raw_m = mid(0), kit_m = mid(2) - mid(1), dt_m = mid(6) - mid(5), sr_m = mid(10) - mid(9);
    std::printf("  raw pty, plain reader        %8.1f MB/s  (median round %.1f MB/s)\n", mb / raw, mb / raw_m);
    auto anchor = [&](const char *name, bool have, const char *package, double secs) {
        if (have) std::printf("  %-28s %8.1f MB/s  (%.2f x raw)\n", name, mb / secs, raw / secs);
        else std::printf("  %-28s not installed (Debian package %s)\n", name, package);
    };
    anchor("dtach", have_dtach, "dtach", dt);
    anchor("tmux", true, "tmux", tm);
    anchor("GNU screen", have_screen, "screen", sc);
    anchor("script(1)", have_script, "bsdutils", sr);
    std::printf("  resident session             %8.1f MB/s  (%.2f x raw, %.2f x tmux; target 0.9 x raw)\n", mb / kit,
                raw / kit, tm / kit);
    std::printf("  median rounds: resident %.2f x raw", raw_m / kit_m);
    if (have_dtach) std::printf(", dtach %.2f x raw; resident %.2f x dtach", raw_m / dt_m, dt_m / kit_m);
    if (have_script) std::printf(", script %.2f x raw; resident %.2f x script", raw_m / sr_m, sr_m / kit_m);
    std::printf("\n");
    // (dtach's master and tmux's server leave the run: their CPU is not
    // the run's.)
    std::printf("  CPU seconds, median rounds, every process of the run: raw %.2f, resident %.2f", cpu_of(0),
                cpu(2, 1));
    if (have_script) std::printf(", script %.2f", cpu(10, 9));
    std::printf("\n");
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
        std::vector<double> v = latencies(o, n, key, any, "");
        std::printf("keystroke echo latency through the session: %.1f us (%.2f x raw; target about 2 x raw)\n",
                    median(v) * 1e6, median(v) / raw_echo);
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
