// The tmux host's pop-up: the binding starts this program to place a
// borderless tmux pop-up over the pane (or over the client's whole area
// where the pane is too small), which starts it again inside. The pane's screen as tmux holds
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

namespace {

// Lines of tmux's status line: the option's value (off, on, 2-5).
int status_lines(const char *value)
{
    if (std::strcmp(value, "off") == 0) return 0;
    if (std::strcmp(value, "on") == 0) return 1;
    return std::atoi(value);
}

struct area {
    int x, y, w, h;
};

}  // namespace

int tmux_place(const char *pane, const char *client)
{
    if (!pane_id(pane)) {
        std::fprintf(stderr, "ringbox: %s is no tmux pane\n", pane);
        return 1;
    }
    std::string geo;
    if (tmux_run({"display-message", "-p", "-c", client, "-t", pane,
                  // the window's offset only when it is larger than the client
                  "#{client_width} #{client_height} #{?window_offset_x,#{window_offset_x},0} "
                  "#{?window_offset_y,#{window_offset_y},0} #{status} "
                  "#{status-position} #{pane_left} #{pane_top} #{pane_width} #{pane_height}"},
                 &geo) != 0) {
        std::fprintf(stderr, "ringbox: tmux does not show the pane %s\n", pane);
        return 1;
    }
    int cw, ch, ox, oy, left, ptop, pw, ph;
    char status[16], position[16];
    if (std::sscanf(geo.c_str(), "%d %d %d %d %15s %15s %d %d %d %d", &cw, &ch, &ox, &oy, status, position, &left,
                    &ptop, &pw, &ph) != 10 ||
        cw <= 0 || ch <= 0 || pw <= 0 || ph <= 0) {
        std::fprintf(stderr, "ringbox: tmux does not show the pane %s\n", pane);
        return 1;
    }
    // The client shows the window below or above its status line, from the
    // window's cell (ox, oy) on when the window is larger than it.
    int lines = std::min(status_lines(status), ch);
    int wtop = std::strcmp(position, "top") == 0 ? lines : 0, wrows = ch - lines;
    area p = {left - ox, wtop + ptop - oy, pw, ph};
    int x0 = std::max(p.x, 0), y0 = std::max(p.y, wtop);
    int x1 = std::min(p.x + p.w, cw), y1 = std::min(p.y + p.h, wtop + wrows);
    // What the client shows of the pane, when the PC's screen fits there;
    // else all the client shows (the status line too), the pane's cells
    // where the pane is. tmux opens no pop-up larger than its client.
    area r = {x0, y0, x1 - x0, y1 - y0};
    if (r.w < PC_COLS || r.h < PC_ROWS - 1) r = area{0, 0, cw, ch};
    std::string command = tmux_popup_command(pane, p.x - r.x, p.y - r.y);
    if (command.empty()) {
        std::fprintf(stderr, "ringbox: tmux cannot be given this program's path safely\n");
        return 1;
    }
    // -y is the pop-up's bottom edge.
    if (tmux_run({"display-popup", "-B", "-c", client, "-t", pane, "-x", std::to_string(r.x), "-y",
                  std::to_string(r.y + r.h), "-w", std::to_string(r.w), "-h", std::to_string(r.h), "-E", command},
                 nullptr) != 0) {
        std::fprintf(stderr, "ringbox: tmux did not open the pop-up over %s\n", pane);
        return 1;
    }
    return 0;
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
