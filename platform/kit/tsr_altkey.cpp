// xterm's ESC-prefixed Alt through a multiplexer: xterm saves its own
// setting (CSI ? 1036 s) and restores it at the end (CSI ? 1036 r).
#include "tsr_altkey.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

}  // namespace

int alt_way(const term_kind &kind)
{
    if (kind.tmux) {
        // tmux knows its client's terminal from its version answer. One
        // call: the session's start waits for it.
        std::string says = tmux_says("#{allow-passthrough} #{client_termtype}");
        size_t sp = says.find(' ');
        if (sp == std::string::npos || says.compare(sp + 1, 6, "XTerm(") != 0) return ALT_NONE;
        std::string pass = says.substr(0, sp);
        return pass == "1" || pass == "on" || pass == "all" ? ALT_TMUX : ALT_ADVICE;
    }
    // GNU screen passes DCS strings on to its terminal; xterm is known by
    // what it set in screen's environment.
    if (kind.screen) return kind.xterm ? ALT_SCREEN : ALT_NONE;
    return kind.xterm ? ALT_ASK : ALT_NONE;
}

namespace {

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
