// The program's drawing modes read from the store, the pop-up's set over
// them and the program's put back: each with explicit sequences, since a
// saved cursor (DECSC) keeps origin mode and the sets on some terminals
// and not the margins on any.
#include "tsr_drawmodes.h"

#include <cstdio>
#include <cstring>

namespace {

// A DEC private mode as libvterm has it (DECRQM answers 1 set, 2 reset).
bool dec_mode(tsr_store *s, int mode, bool otherwise)
{
    char q[16], set[24];
    std::snprintf(q, sizeof q, "\x1b[?%d$p", mode);
    std::snprintf(set, sizeof set, "\x1b[?%d;1$y", mode);
    std::string a = store_ask(s, q);
    if (a.empty()) return otherwise;
    return a == set;
}

// DECRQSS for the margins ('r' top and bottom, 's' left and right).
void margins(tsr_store *s, char which, int *from, int *to, int size)
{
    const char q[] = {'\x1b', 'P', '$', 'q', which, '\x1b', '\\', 0};
    std::string a = store_ask(s, q);
    int x, y;
    char end;
    *from = 1, *to = size;
    if (std::sscanf(a.c_str(), "\x1bP1$r%d;%d%c", &x, &y, &end) == 3 && end == which && x >= 1 && x < y && y <= size)
        *from = x, *to = y;
}

void move(std::string &out, int row, int col)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
    out += buf;
}

bool is_ascii(const char *set, char g) { return set[0] == g && set[1] == 'B' && !set[2]; }

const char g_of[] = "()*+";

}  // namespace

draw_modes draw_modes_of_store(tsr_store *s)
{
    draw_modes m;
    m.origin = dec_mode(s, 6, false);
    m.wrap = dec_mode(s, 7, true);
    m.lr_margins = dec_mode(s, 69, false);
    margins(s, 'r', &m.top, &m.bottom, s->rows);
    m.region = m.top != 1 || m.bottom != s->rows;
    margins(s, 's', &m.left, &m.right, s->cols);
    if (!m.lr_margins) m.left = 1, m.right = s->cols;
    m.text = s->filter.text;
    return m;
}

std::string draw_modes_for_popup(const draw_modes &program, int row, int col)
{
    // What every terminal takes; the rest only where the program asked
    // for it, as terminals that do not know it may show it.
    std::string out = "\x0f\x1b(B\x1b[4l\x1b[?7h\x1b[?6l";
    if (program.text.not_utf8) out += "\x1b%G";
    if (program.text.locked) out += "\x1b[2l";
    if (program.text.echo) out += "\x1b[12h";
    for (int g = 2; g < 4; g++)
        if (!is_ascii(program.text.g[g], g_of[g])) out += std::string("\x1b") + g_of[g] + "B";
    if (program.lr_margins) out += "\x1b[?69l";
    out += "\x1b[r";
    move(out, row, col);
    return out;
}

std::string draw_modes_put_back(const draw_modes &program, int row, int col)
{
    std::string out;
    const filter_text &t = program.text;
    // G0 and, where they were changed, G2 and G3 (G1 never is).
    for (int g = 0; g < 4; g++)
        if (g != 1 && !is_ascii(t.g[g], g_of[g])) out += std::string("\x1b") + t.g[g];
    static const char *const gl[] = {"", "\x0e", "\x1bn", "\x1bo"};
    out += gl[t.gl & 3];
    if (t.not_utf8) out += "\x1b%@";
    if (t.insert) out += "\x1b[4h";
    if (t.locked) out += "\x1b[2h";
    if (t.echo) out += "\x1b[12l";
    if (!program.wrap) out += "\x1b[?7l";
    char buf[32];
    if (program.lr_margins) {
        std::snprintf(buf, sizeof buf, "\x1b[?69h\x1b[%d;%ds", program.left, program.right);
        out += buf;
    }
    if (program.region) {
        std::snprintf(buf, sizeof buf, "\x1b[%d;%dr", program.top, program.bottom);
        out += buf;
    }
    if (program.origin) out += "\x1b[?6h";
    if (row < 0) return out;
    // Origin mode counts from the margins.
    if (program.origin) row -= program.top - 1, col -= program.left - 1;
    move(out, row, col);
    return out;
}
