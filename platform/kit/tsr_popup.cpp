// The pop-up's run: the terminal taken from the session's program and
// given back, the console bound to it, the notice of a terminal too small.
#include "tsr_popup.h"

#include <cstring>
#include <string>
#include <vector>

#include "pc.h"
#include "tsr.h"
#include "tsr_session.h"
#include "tsr_vram.h"

namespace {

// The pop-up up now, for the console's calls.
kit_popup *shown;

void present(void) { kit_popup_present(shown); }
int wait_input(int timeout_ms) { return kit_popup_wait(shown, timeout_ms); }
void beep(void) { kit_popup_beep(shown); }

// The console and keyboard of a pop-up: video memory drawn through the
// view, keys read from the terminal.
const pc_frontend popup_frontend = {present, wait_input, beep, nullptr};

// The terminal taken for the pop-up: over the main screen the pop-up draws
// on the alternate one, starting from what the user sees; over a program
// on the alternate screen it draws there, on what that shows. Where the
// terminal does not keep the main screen meanwhile, the pop-up draws on
// the screen itself and puts back what it covered.
void take_terminal(kit_popup *p)
{
    tsr_store *s = p->store;
    tsr_view *v = p->view;
    // The program may have left the terminal inside a string (sixel data
    // without its end) or a sequence, where all the pop-up draws would go
    // unseen: ST ends a string, CAN a sequence. The store takes the same,
    // so that it goes on reading the output as the terminal does.
    filter_place at = filter_at(&s->filter);
    if (at != FILTER_GROUND) {
        const char *end = at == FILTER_STRING ? "\x1b\\" : "\x18";
        v->out += end;
        store_write(s, end, std::strlen(end));
    }
    if (v->rows != p->term->rows || v->cols != p->term->cols) view_resize(v, p->term->rows, p->term->cols);
    std::vector<const tsr_cell *> rows;
    kit_popup_rows(p, rows);
    view_assume(v, rows.data(), s->cur_row, s->cur_col, s->cursor_visible, s->pen);
    p->over_main = !s->alt && p->term->kind.alt_screen_kept;
    p->term->on_alt = p->over_main;
    if (p->over_main) {
        // The alternate screen starts blank: the whole screen again.
        v->out += "\x1b[?1049h";
        view_invalidate(v);
    }
    p->program_draw = draw_modes_of_store(s);
    v->out += draw_modes_for_popup(p->program_draw, s->cur_row, s->cur_col);
    p->program_modes = modes_of_store(s);
    p->popup_modes = p->program_modes;
}

// The terminal given back as the session's program left it.
void give_terminal(kit_popup *p)
{
    tsr_store *s = p->store;
    tsr_view *v = p->view;
    modes_apply(&p->popup_modes, p->program_modes, p->term->own_cursor, v->out);
    if (p->over_main) {
        // The terminal puts back the main screen, the cursor and the pen.
        v->out += draw_modes_put_back(p->program_draw, -1, -1);
        v->out += "\x1b[?1049l";
        v->out += s->cursor_visible ? "\x1b[?25h" : "\x1b[?25l";
        p->term->on_alt = false;
    } else {
        std::vector<const tsr_cell *> rows;
        kit_popup_rows(p, rows);
        view_frame(v, rows.data(), s->cur_row, s->cur_col, s->cursor_visible);
        view_pen(v, s->pen);
        v->out += draw_modes_put_back(p->program_draw, s->cur_row, s->cur_col);
    }
    kit_term_flush(p->term, v);
}

// The words of text in lines of at most `width` characters (a longer word
// cut), at most `most` lines.
std::vector<std::string> wrap(const std::string &text, size_t width, size_t most)
{
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.size() + 1 + word.size() > width) lines.push_back(line), line.clear();
        while (word.size() > width) {
            lines.push_back(word.substr(0, width));
            word.erase(0, width);
        }
        if (!line.empty()) line += ' ';
        line += word;
    }
    if (!line.empty()) lines.push_back(line);
    if (lines.size() > most) lines.resize(most);
    return lines;
}

// Below 80 x 24 there is no room for the PC's screen: a beep, and lines
// that say so, wrapped to the terminal's width, until the next key.
void too_small(kit_popup *p)
{
    int rows = p->term->rows, cols = p->term->cols;
    p->view->out += '\a';
    std::string text = "The pop-up needs a terminal of at least 80 x 24; this one is " + std::to_string(cols) + " x " +
        std::to_string(rows) + ".";
    std::vector<std::string> lines = wrap(text, (size_t)cols, (size_t)rows);
    tsr_cell c;
    std::memset(&c, 0, sizeof c);
    c.width = 1;
    c.attr = AT_REVERSE;
    p->notice_rows = (int)lines.size();
    p->notice.assign((size_t)p->notice_rows * (size_t)cols, c);
    for (int r = 0; r < p->notice_rows; r++)
        for (size_t i = 0; i < lines[(size_t)r].size(); i++)
            p->notice[(size_t)r * (size_t)cols + i].ch[0] = (uint8_t)lines[(size_t)r][i];
    p->top = rows;  // no PC rows on the terminal
    pc_screen_size(PC_COLS, PC_ROWS);
    std::memcpy(p->presented, pc_vram, sizeof p->presented);
    std::memcpy(p->loaded, pc_vram, sizeof p->loaded);
    kit_popup_present(p);
    while (!pc_key_count()) kit_popup_wait(p, -1);
    p->notice.clear();
    p->notice_rows = 0;
}

}  // namespace

void kit_popup_bind(kit_popup *p)
{
    shown = p;
    pc_frontend_set(&popup_frontend);
}

void kit_popup_run(kit_popup *p, const std::string &typed)
{
    if (p->up) return;
    p->up = true;
    session_sync(p->session);  // the store as the terminal shows it; nothing more is read meanwhile
    take_terminal(p);
    pc_key_clear();
    kit_popup_feed(p, typed);
    if (p->term->rows < PC_ROWS - 1 || p->term->cols < PC_COLS) {
        too_small(p);
    } else {
        p->top = vram_from_store(p->store);
        std::memcpy(p->loaded, pc_vram, sizeof p->loaded);
        // The terminal shows the session's rows as they are now.
        std::memcpy(p->presented, pc_vram, sizeof p->presented);
        kit_popup_bind(p);
        popup_main();
    }
    give_terminal(p);
    pc_key_clear();
    p->up = false;
}

void kit_popup_end(kit_popup *p)
{
    if (p->up) give_terminal(p);
}
