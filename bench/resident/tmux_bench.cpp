// ringbox inside tmux, measured from a tmux client's terminal of our own
// (a private server, its status line off, one 80 x 25 pane): throughput
// and keystroke echo of a pane without ringbox, of the same pane with
// ringbox resident in the tmux server (its binding), and of ringbox's
// session inside the pane (--session), taken in turn in the same run; and
// hotkey to dialog latency of the tmux pop-up beside the session's.
//
//   tmux_bench [--quick]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

std::string dir, sock;
bool quick;

// tmux run on our server, no shell.
std::string tmux(const std::vector<std::string> &args) { return tmux_at(sock, args, false); }

// The tmux client in a pty of our own: what it writes is read as a user's
// terminal would.
struct Client {
    int fd = -1;
    pid_t pid = -1;
    std::string seen;  // output since the last mark

    bool start(int cols, int rows)
    {
        winsize ws = {(unsigned short)rows, (unsigned short)cols, 0, 0};
        pid = forkpty(&fd, nullptr, nullptr, &ws);
        if (pid < 0) return false;
        if (pid == 0) {
            setenv("TERM", "xterm-256color", 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            setenv("SHELL", "/bin/sh", 1);
            setenv("PS1", "$ ", 1);
            setenv("HOME", dir.c_str(), 1);
            unsetenv("TMUX");
            unsetenv("ENV");
            std::string conf = dir + "/tmux.conf";
            execlp("tmux", "tmux", "-S", sock.c_str(), "-f", conf.c_str(), "new-session", "/bin/sh", (char *)nullptr);
            _exit(127);
        }
        fcntl(fd, F_SETFL, O_NONBLOCK);
        return true;
    }
    void drain(int ms)
    {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return;
        char buf[65536];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) {
            seen.append(buf, (size_t)n);
            if (seen.size() > (1u << 20)) seen.erase(0, seen.size() - 4096);
        }
    }
    void send(const std::string &s) { (void)!write(fd, s.data(), s.size()); }
    // Waits until the client has written `text` since the last mark.
    bool wait_for(const std::string &text, double seconds = 10)
    {
        double end = now_s() + seconds;
        while (seen.find(text) == std::string::npos) {
            if (now_s() > end) return false;
            drain(50);
        }
        return true;
    }
    void mark(void)
    {
        drain(0);
        seen.clear();
    }
    // Until nothing comes for ms.
    void quiet(int ms)
    {
        for (;;) {
            size_t before = seen.size();
            drain(ms);
            if (seen.size() == before) return;
        }
    }
};

Client client;

// Runs a command line in the active pane and waits until it has written
// its mark file; what it wrote there.
std::string pane_run(const std::string &cmd, double seconds = 60)
{
    std::string done = dir + "/done";
    unlink(done.c_str());
    client.send(cmd + "; echo $? > '" + done + ".tmp'; mv '" + done + ".tmp' '" + done + "'\r");
    double end = now_s() + seconds;
    while (access(done.c_str(), F_OK) != 0) {
        if (now_s() > end) return "";
        client.drain(20);
    }
    client.quiet(100);
    return slurp(dir + "/out");
}

// MB/s of cat of the text file in the pane, timed inside the pane.
double throughput(size_t bytes)
{
    std::string out = pane_run("s=$(date +%s%N); cat text; e=$(date +%s%N); echo $((e - s)) > out");
    double ns = std::atof(out.c_str());
    return ns > 0 ? bytes / 1e6 / (ns / 1e9) : 0;
}

// Keystroke echo: a letter typed to cat in the pane until the client has
// written it; milliseconds, each key.
std::vector<double> echo(int keys)
{
    client.send("cat > /dev/null\r");
    client.quiet(200);
    std::vector<double> ms;
    for (int i = 0; i < keys; i++) {
        char c = (char)('a' + i % 26);
        client.mark();
        double t0 = now_s();
        client.send(std::string(1, c));
        if (!client.wait_for(std::string(1, c), 5)) break;
        ms.push_back((now_s() - t0) * 1000);
        client.quiet(5);
    }
    client.send("\r\x04");
    client.quiet(200);
    return ms;
}

// Hotkey to dialog: Alt-Shift-D over an empty pane until the phone list's
// help line is shown, then Esc and the pane back.
std::vector<double> hotkey(int rounds)
{
    std::vector<double> ms;
    client.send("clear\r");
    client.quiet(200);
    for (int i = 0; i < rounds; i++) {
        client.mark();
        double t0 = now_s();
        client.send("\033D");
        if (!client.wait_for("escape to end.", 10)) break;
        ms.push_back((now_s() - t0) * 1000);
        client.quiet(50);
        client.send("\x1b");
        client.quiet(300);
    }
    return ms;
}

double pct(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = (size_t)(p * (double)(v.size() - 1) + 0.5);
    return v[i];
}

double median(std::vector<double> v) { return pct(v, 0.5); }

// Each round's keys and pop-ups are taken in turn with the others', so
// that what else the machine does weighs on all of them alike.
void append(std::vector<double> &to, const std::vector<double> &v) { to.insert(to.end(), v.begin(), v.end()); }

void print_times(const char *what, const std::vector<double> &v)
{
    std::printf("  %-34s median %7.2f ms, 90th percentile %7.2f ms  (%zu)\n", what, median(v), pct(v, 0.9), v.size());
}

}  // namespace

int main(int argc, char **argv)
{
    quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    if (std::system("command -v tmux >/dev/null") != 0) {
        std::printf("tmux_bench: tmux is not installed\n");
        return 0;
    }
    char tmpl[] = "/tmp/rbtmuxbXXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    dir = tmpl;
    sock = dir + "/tmux.sock";
    signal(SIGPIPE, SIG_IGN);
    std::string cp = std::string("cp '") + RINGBOX_PATH + "' '" + dir + "/ringbox'";
    if (std::system(cp.c_str()) != 0) return 1;
    spit(dir + "/ringbox.par", "COM1N812400\r\nATZ\\rAT&F\r\nATS7=10\r\nATDT\r\nATDT0\r\n,,,,01\r\n");
    spit(dir + "/ringbox.dat", "");
    // A lone Esc reaches the pop-up after 20 ms, not tmux's half second.
    spit(dir + "/tmux.conf", "set -g status off\nset -g default-command /bin/sh\nset -sg escape-time 20\n");
    // Text as programs print it: lines of words and numbers, some colour.
    std::string text;
    const size_t size = quick ? (4u << 20) : (32u << 20);
    for (int i = 0; text.size() < size; i++)
        text += "line " + std::to_string(i) + " call \x1b[1;33m(555) 123-" + std::to_string(1000 + i % 9000) +
            "\x1b[0m and some more words to fill it out to a usual length\n";
    spit(dir + "/text", text);

    if (!client.start(80, 25) || !client.wait_for("$ ")) {
        std::printf("tmux_bench: tmux did not start\n");
        return 1;
    }
    client.quiet(200);
    pane_run("cd '" + dir + "'");

    const int rounds = quick ? 3 : 7, keys = quick ? 60 : 350, pops = quick ? 12 : 42;
    std::vector<double> none, resident, session;
    std::vector<double> echo_none, echo_resident, echo_session, pop_tmux, pop_session;
    for (int r = 0; r < rounds; r++) {
        // Without ringbox.
        none.push_back(throughput(text.size()));
        append(echo_none, echo(keys / rounds));
        // Resident in the tmux server: the same pane, the binding made.
        pane_run("./ringbox > /dev/null");
        resident.push_back(throughput(text.size()));
        append(echo_resident, echo(keys / rounds));
        append(pop_tmux, hotkey(pops / rounds));
        pane_run("./ringbox quit > /dev/null");
        // The session inside the pane.
        client.send("./ringbox --session\r");
        client.wait_for("Hit Alt-Left Shift-D");
        client.quiet(300);
        session.push_back(throughput(text.size()));
        append(echo_session, echo(keys / rounds));
        append(pop_session, hotkey(pops / rounds));
        client.send("exit\r");
        client.quiet(300);
    }
    tmux({"kill-server"});
    kill(client.pid, SIGTERM);
    waitpid(client.pid, nullptr, 0);

    double mb = text.size() / 1e6;
    std::printf("tmux_bench: %.1f MB of text through one 80 x 25 pane, %d rounds taken in turn\n", mb, rounds);
    std::printf("throughput (best, median):\n");
    auto best = [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); };
    std::printf("  pane without ringbox               %8.1f  %8.1f MB/s\n", best(none), median(none));
    std::printf("  pane, ringbox resident in tmux     %8.1f  %8.1f MB/s  (%.2f x without; the limit is 1)\n",
                best(resident), median(resident), median(resident) / median(none));
    std::printf("  ringbox's session inside the pane  %8.1f  %8.1f MB/s  (%.2f x without)\n", best(session),
                median(session), median(session) / median(none));
    std::printf("keystroke echo (cat in the pane):\n");
    print_times("pane without ringbox", echo_none);
    print_times("pane, ringbox resident in tmux", echo_resident);
    print_times("ringbox's session inside the pane", echo_session);
    std::printf("hotkey to dialog (Alt-Shift-D to the phone list shown):\n");
    print_times("tmux pop-up", pop_tmux);
    print_times("session pop-up inside the pane", pop_session);
    std::string rm = "rm -rf '" + dir + "'";
    if (std::system(rm.c_str()) != 0) return 1;
    return 0;
}
