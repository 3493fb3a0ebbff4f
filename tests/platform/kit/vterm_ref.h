// libvterm's own screen layer, the reference the session's store and frames
// are checked against, and its colours in the store's terms.
#pragma once

#include <string>

#include <vterm.h>

#include "tsr_store.h"

struct VtermRef {
    VTerm *vt;
    VTermScreen *screen;
    explicit VtermRef(int rows = ST_ROWS, int cols = ST_COLS)
    {
        vt = vterm_new(rows, cols);
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_reset(screen, 1);
    }
    ~VtermRef() { vterm_free(vt); }
    VtermRef(const VtermRef &) = delete;
    VtermRef &operator=(const VtermRef &) = delete;
    void write(const std::string &s)
    {
        vterm_input_write(vt, s.data(), s.size());
        vterm_screen_flush_damage(screen);
    }
};

inline tsr_color vterm_ref_color(const VTermColor &v, bool fg)
{
    if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&v) : VTERM_COLOR_IS_DEFAULT_BG(&v)) return {COL_DEFAULT, 0, 0, 0};
    if (VTERM_COLOR_IS_INDEXED(&v)) return {COL_INDEXED, v.indexed.idx, 0, 0};
    return {COL_RGB, v.rgb.red, v.rgb.green, v.rgb.blue};
}
