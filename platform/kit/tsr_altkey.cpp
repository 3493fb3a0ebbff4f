// xterm's ESC-prefixed Alt (mode 1036) when a multiplexer stands between
// the kit and the xterm: with 8-bit Alt the hotkey arrives as a letter
// ("Ä"), in tmux's bindings and in the session alike. The multiplexer does
// not hand back xterm's answer in time, so xterm is asked to save its own
// setting (CSI ? 1036 s) and restore it at the end (CSI ? 1036 r).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tsr_kit.h"
#include "tsr_tmux.h"

namespace {

// What tmux says of this pane's client, as one line.
std::string tmux_says(const char *format)
{
    std::vector<std::string> args = {"display-message", "-p"};
    const char *pane = std::getenv("TMUX_PANE");
    if (pane && *pane) {
        args.push_back("-t");
        args.push_back(pane);
    }
    args.push_back(format);
    std::string out;
    if (tmux_run(args, &out) != 0) return "";
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

int find_way(void)
{
    const char *t = std::getenv("TMUX");
    if (t && *t) {
        // tmux knows its client's terminal from its version answer. One
        // call: the session's start waits for it.
        std::string says = tmux_says("#{allow-passthrough} #{client_termtype}");
        size_t sp = says.find(' ');
        if (sp == std::string::npos || says.compare(sp + 1, 6, "XTerm(") != 0) return ALT_NONE;
        std::string pass = says.substr(0, sp);
        return pass == "1" || pass == "on" || pass == "all" ? ALT_TMUX : ALT_ADVICE;
    }
    const char *sty = std::getenv("STY");
    // GNU screen passes DCS strings on to its terminal; xterm is known by
    // what it set in screen's environment.
    if (sty && *sty) return std::getenv("XTERM_VERSION") ? ALT_SCREEN : ALT_NONE;
    return std::getenv("XTERM_VERSION") ? ALT_ASK : ALT_NONE;
}

// seq as the multiplexer passes it on: in a DCS string, tmux's with each
// ESC doubled.
std::string through(int way, const char *seq)
{
    if (way != ALT_TMUX && way != ALT_SCREEN) return "";
    std::string s = way == ALT_TMUX ? "\x1bPtmux;" : "\x1bP";
    for (const char *p = seq; *p; p++) {
        if (*p == '\x1b' && way == ALT_TMUX) s += '\x1b';
        s += *p;
    }
    return s + "\x1b\\";
}

}  // namespace

int alt_way(void)
{
    static int way = -1;
    if (way < 0) way = find_way();
    return way;
}

std::string alt_set(int way) { return through(way, "\x1b[?1036s\x1b[?1036h"); }

std::string alt_put_back(int way) { return through(way, "\x1b[?1036r"); }

void alt_advise(int way)
{
    if (way != ALT_ADVICE) return;
    // Without it xterm's Alt comes as a letter ("Ä"); the xterm resource
    // XTerm*metaSendsEscape: true mends it too.
    std::fprintf(stderr, "ringbox: for the hotkey in this xterm, set -g allow-passthrough on in tmux\n");
}

void alt_write(const std::string &bytes)
{
    if (bytes.empty()) return;
    int fd = isatty(STDOUT_FILENO) ? STDOUT_FILENO : -1;
    if (fd < 0) return;
    std::fflush(stdout);
    const char *p = bytes.data();
    size_t n = bytes.size();
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w <= 0) return;
        p += w;
        n -= (size_t)w;
    }
}
