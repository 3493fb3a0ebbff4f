// The tmux host's pop-up: this program started by the binding inside a
// borderless tmux pop-up over the pane. The pane's screen as tmux holds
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
#include "tsr_kit.h"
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

int tsr_args(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--session") == 0) {
        tmux_ask_session();
        for (int i = 1; i < argc; i++) argv[i] = argv[i + 1];
        argc--;
    }
    if (tmux_popup_call(argc, argv)) std::exit(tmux_popup(argv[2]));
    return argc;
}

int tmux_popup(const char *pane)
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
    kit.tty_in = STDIN_FILENO;
    kit.tty_out = STDOUT_FILENO;
    kit.master = kit.sigfd = -1;
    kit.shell = 0;
    kit.flags = TSR_POPUP | TSR_TEXTONLY;
    kit.rows = rows;
    kit.cols = cols;
    term_size(&kit.rows, &kit.cols);  // the pop-up's own, the pane's unless the client is smaller
    store_init(&kit.store, std::min<int>(rows, KIT_MAX_ROWS), std::min<int>(cols, KIT_MAX_COLS));
    store_write(&kit.store, screen.data(), screen.size());
    view_init(&kit.view, kit.rows, kit.cols);

    termios saved, raw;
    bool tty = tcgetattr(kit.tty_in, &saved) == 0;
    if (tty) {
        raw = saved;
        cfmakeraw(&raw);
        tcsetattr(kit.tty_in, TCSAFLUSH, &raw);
    }
    // The terminal is tmux's pop-up, whatever tmux itself runs in (a GNU
    // screen's STY in the server's environment): its alternate screen holds.
    unsetenv("STY");
    pc_frontend_set(&kit_frontend);
    popup_run("");
    if (tty) tcsetattr(kit.tty_in, TCSAFLUSH, &saved);
    return 0;
}
