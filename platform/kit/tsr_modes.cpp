// The terminal's modes as the pop-up sets them and puts them back.
#include "tsr_modes.h"

#include <cstdio>

#include "pc.h"

const char term_reset_seq[] = "\x1b[0m\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[?2004l\x1b[?1l\x1b>"
                              "\x1b[?5l\x1b[0 q\x1b[?25h\x1b[?1049l";

namespace {

const term_modes modes_default = {0, 0, VTERM_PROP_MOUSE_NONE, 0};

}  // namespace

void modes_apply(term_modes *m, const term_modes &want, int own_cursor, std::string &out)
{
    if (m->paste != want.paste) out += want.paste ? "\x1b[?2004h" : "\x1b[?2004l";
    if (m->reverse != want.reverse) out += want.reverse ? "\x1b[?5h" : "\x1b[?5l";
    if (m->mouse != want.mouse) {
        static const char *const on[] = {"", "\x1b[?1000h", "\x1b[?1002h", "\x1b[?1003h"};
        if (m->mouse != VTERM_PROP_MOUSE_NONE) out += "\x1b[?1003l\x1b[?1002l\x1b[?1000l";
        if (want.mouse > 0 && want.mouse < 4) out += on[want.mouse];
    }
    if (m->cursor != want.cursor) {
        // The terminal's own shape as it said it is: its default (0) may
        // be another (urxvt's is a blinking block, whatever the user set).
        int shape = want.cursor == 0 && own_cursor >= 0 ? own_cursor : want.cursor;
        char buf[16];
        std::snprintf(buf, sizeof buf, "\x1b[%d q", shape);
        out += buf;
    }
    *m = want;
}

term_modes modes_of_store(tsr_store *s)
{
    term_modes m = modes_default;
    m.paste = store_modes(s).paste;
    m.reverse = s->reverse ? 1 : 0;
    m.mouse = s->mouse;
    // A program that never set the shape sees the terminal's own cursor.
    if (s->cursor_shape == VTERM_PROP_CURSORSHAPE_BLOCK && s->cursor_blink) m.cursor = 0;
    else if (s->cursor_shape == VTERM_PROP_CURSORSHAPE_UNDERLINE) m.cursor = s->cursor_blink ? 3 : 4;
    else if (s->cursor_shape == VTERM_PROP_CURSORSHAPE_BAR_LEFT) m.cursor = s->cursor_blink ? 5 : 6;
    else m.cursor = s->cursor_blink ? 1 : 2;
    return m;
}

term_modes modes_for_popup(const term_modes &now, int own_cursor)
{
    // The PC's normal cursor (its bottom scan lines) is the terminal's own;
    // one that starts at the top is a block. A hidden cursor keeps the
    // shape it has, so that the end of the pop-up finds the user's own.
    // Without the terminal's own shape no shape is changed: none could
    // be put back.
    term_modes m = modes_default;
    int start = pc_bios.cur_start & 0x1F;
    if ((pc_bios.cur_start & 0x20) || own_cursor < 0) m.cursor = now.cursor;
    else m.cursor = start <= (pc_bios.cur_end & 0x1F) && start < 4 ? 1 : 0;
    return m;
}

std::string modes_left_on(tsr_store *s, int own_cursor)
{
    std::string out = "\x1b[0m";
    tsr_modes k = store_modes(s);
    if (k.app_cursor) out += "\x1b[?1l";
    if (k.app_keypad) out += "\x1b>";
    term_modes m = modes_of_store(s);
    modes_apply(&m, modes_default, own_cursor, out);
    if (!s->cursor_visible) out += "\x1b[?25h";
    if (s->alt) out += "\x1b[?1049l";
    return out;
}
