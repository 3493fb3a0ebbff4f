// The tmux host's pop-up: this program started by the binding inside a
// borderless tmux pop-up over the pane, or over the client's whole area
// where the pane is too small or larger than the client. The pane's screen as tmux holds
// it goes through the session's store into video memory, and the pop-up
// runs as the session's does; when it ends, tmux closes the pop-up and
// redraws the pane itself.
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc.h"
#include "tsr.h"
#include "tsr_session.h"
#include "tsr_tmux.h"

namespace {

bool pane_id(const char *p)
{
    if (p[0] != '%' || !p[1]) return false;
    for (const char *c = p + 1; *c; c++)
        if (*c < '0' || *c > '9') return false;
    return std::strlen(p) < 16;
}

}  // namespace

bool tmux_pane_screen(const std::string &pane, std::string *bytes, int *rows, int *cols)
{
    std::string geo, cells;
    if (tmux_run({"display-message", "-p", "-t", pane,
                  "#{pane_width} #{pane_height} #{cursor_x} #{cursor_y} #{cursor_flag} #{alternate_on}"},
                 &geo) != 0)
        return false;
    int w, h, x, y, visible, alt;
    if (std::sscanf(geo.c_str(), "%d %d %d %d %d %d", &w, &h, &x, &y, &visible, &alt) != 6 || w <= 0 || h <= 0)
        return false;
    // What the pane shows: the alternate screen while it is on. Every
    // cell, trailing blanks included, with its pen (the pens run on from
    // row to row).
    if (tmux_run({"capture-pane", "-p", "-e", "-N", "-t", pane}, &cells) != 0) return false;
    bytes->clear();
    size_t at = 0;
    char move[32];
    for (int r = 0; r < h && at < cells.size(); r++) {
        size_t end = cells.find('\n', at);
        if (end == std::string::npos) end = cells.size();
        std::snprintf(move, sizeof move, "\x1b[%d;1H", r + 1);
        *bytes += move;
        bytes->append(cells, at, end - at);
        at = end + 1;
    }
    std::snprintf(move, sizeof move, "\x1b[0m\x1b[%d;%dH", y + 1, x + 1);
    *bytes += move;
    if (!visible) *bytes += "\x1b[?25l";
    *rows = h;
    *cols = w;
    return true;
}

int tmux_popup(const char *pane, int dx, int dy, const term_kind &kind)
{
    if (!pane_id(pane)) {
        std::fprintf(stderr, "ringbox: %s is no tmux pane\n", pane);
        return 1;
    }
    std::string screen;
    int rows, cols;
    if (!tmux_pane_screen(pane, &screen, &rows, &cols)) {
        std::fprintf(stderr, "ringbox: tmux does not show the pane %s\n", pane);
        return 1;
    }
    // The terminal is tmux's pop-up, whatever tmux itself runs in (a GNU
    // screen's STY in the server's environment): its alternate screen holds.
    term_kind in_popup = kind;
    in_popup.screen = false;
    in_popup.alt_screen_kept = true;
    // The store at the pop-up's size: the pane's cells where they lie in
    // it, the rest blank.
    kit_session *s = session_open(0, 0, TSR_POPUP | TSR_TEXTONLY, in_popup);
    tsr_store cells;
    store_init(&cells, std::min<int>(rows, KIT_MAX_ROWS), std::min<int>(cols, KIT_MAX_COLS));
    store_write(&cells, screen.data(), screen.size());
    session_show_cells(s, &cells, dy, dx);
    store_free(&cells);

    termios saved, raw;
    bool tty = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        raw = saved;
        cfmakeraw(&raw);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
    }
    session_popup(s, "");
    if (tty) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    return 0;
}
