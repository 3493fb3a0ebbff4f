// The pop-up: the session held, the PC's screen taken from the store into
// video memory, the program's popup_main on the console and keyboard over
// the terminal's screen, then the terminal given back as it was.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cp437.h"
#include "frontend.h"
#include "pc.h"
#include "tsr.h"
#include "tsr_drawmodes.h"
#include "tsr_kit.h"

namespace {

// The PC's colour numbers and the terminal palette's differ in the order of
// red and blue; the map is its own inverse.
const uint8_t ansi_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The PC's 16 colours as a VGA shows them.
const uint8_t pc_rgb[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

int nearest(int r, int g, int b, int count)
{
    int best = 0;
    long best_d = -1;
    for (int i = 0; i < count; i++) {
        long dr = r - pc_rgb[i][0], dg = g - pc_rgb[i][1], db = b - pc_rgb[i][2];
        long d = dr * dr + dg * dg + db * db;
        if (best_d < 0 || d < best_d) best = i, best_d = d;
    }
    return best;
}

uint8_t char_of(const tsr_cell &c)
{
    uint32_t u = c.ch[0];
    if (u == 0 || c.width == 0) return ' ';
    if (u >= 0xFF01 && u <= 0xFF5E) u -= 0xFEE0;  // full-width forms of ASCII
    int pc = cp437_from_unicode(u);
    return pc > 0 && pc != 0x7F && (pc >= 0x20 || u >= 0x20) ? (uint8_t)pc : (uint8_t)'?';
}

uint16_t vram_of(const tsr_cell &c)
{
    int fg = popup_pc_colour(c.fg, true), bg = popup_pc_colour(c.bg, false);
    if ((c.attr & AT_BOLD) && fg < 8 && c.fg.kind != COL_RGB) fg |= 8;
    if (c.attr & AT_REVERSE) {
        int t = fg;
        fg = bg;
        bg = t;
    }
    bg &= 7;  // no bright backgrounds (bit 7 is blink): the same colour, dim
    int attr = bg << 4 | fg | (c.attr & AT_BLINK ? 0x80 : 0);
    return (uint16_t)(attr << 8 | char_of(c));
}

// What the pop-up started from: video memory as loaded and the store's
// rows (held: they do not change meanwhile). Cells the pop-up left alone
// show as the session's own. The PC's row r is the terminal's top + r.
uint16_t loaded[PC_MAX_CELLS];
int top;
std::vector<tsr_cell> frame_cells;  // the PC's rows as the terminal shows them, full width
// Video memory as the last frame showed it: rows alike need no look.
uint16_t presented[PC_MAX_CELLS];
key_decoder popup_keys;
// The terminal's modes as the session's program had them, and as they are
// while the pop-up is up.
term_modes program_modes, popup_modes;
// Where and how the program's text lands: the pop-up draws with its own.
draw_modes program_draw;
// The one-line notice of a terminal too small, instead of a pop-up.
std::vector<tsr_cell> notice_row;

// Only the keystrokes: what is pasted into the pop-up is typed into it.
int push_key(const key_event *e, void *)
{
    if (e->kind == KE_KEY) pc_key_push(e->key, e->shift);
    return 0;
}

bool row_alike(const uint16_t *a, const uint16_t *b, int row)
{
    return std::memcmp(a + row * pc_cols, b + row * pc_cols, sizeof(uint16_t) * (size_t)pc_cols) == 0;
}

// The session's rows at the terminal's size: the store's own, or, where
// the store is smaller (a terminal larger than it keeps, a resize not yet
// taken), copies of them made up with blanks.
std::vector<tsr_cell> padded;

void session_rows(std::vector<const tsr_cell *> &rows)
{
    tsr_store *s = &kit.store;
    int nrows = kit.view.rows, cols = kit.view.cols;
    rows.assign((size_t)nrows, nullptr);
    bool same = s->rows == nrows && s->cols == cols;
    if (!same) {
        tsr_cell b;
        std::memset(&b, 0, sizeof b);
        b.width = 1;
        padded.assign((size_t)nrows * (size_t)cols, b);
    }
    for (int r = 0; r < nrows; r++) {
        if (same) {
            rows[(size_t)r] = store_row(s, r);
            continue;
        }
        tsr_cell *to = &padded[(size_t)r * (size_t)cols];
        if (r < s->rows) {
            int n = s->cols < cols ? s->cols : cols;
            std::memcpy(to, store_row(s, r), sizeof(tsr_cell) * (size_t)n);
            if (to[n - 1].width == 2 && n < s->cols) to[n - 1].width = 1;
        }
        rows[(size_t)r] = to;
    }
}

// The terminal's rows as the pop-up shows them: the store's, with the
// cells of video memory the pop-up changed over them.
void present(void)
{
    int rows = kit.view.rows, cols = kit.view.cols;
    std::vector<const tsr_cell *> shown;
    session_rows(shown);
    std::vector<uint8_t> maybe((size_t)rows, 0);
    frame_cells.resize((size_t)pc_rows * (size_t)cols);
    for (int r = 0; r < rows; r++) {
        int pr = r - top;
        if (!notice_row.empty() && r == 0) {
            shown[0] = notice_row.data();
            maybe[0] = 1;
            continue;
        }
        if (pr < 0 || pr >= pc_rows) continue;
        maybe[(size_t)r] = !row_alike(pc_vram, presented, pr);
        if (row_alike(pc_vram, loaded, pr)) continue;
        const tsr_cell *own = shown[(size_t)r];
        tsr_cell *frame = &frame_cells[(size_t)pr * (size_t)cols];
        std::memcpy(frame, own, sizeof(tsr_cell) * (size_t)cols);
        for (int col = 0; col < pc_cols && col < cols; col++) {
            int i = pr * pc_cols + col;
            bool same = pc_vram[i] == loaded[i];
            // A wide character stays only while both its halves do.
            if (same && own[col].width == 2) same = col + 1 < pc_cols && pc_vram[i + 1] == loaded[i + 1];
            if (same && own[col].width == 0) same = col > 0 && pc_vram[i - 1] == loaded[i - 1];
            if (!same) popup_cell_of(pc_vram[i], &frame[col]);
        }
        // A wide character across the PC's right edge loses its right half.
        if (cols > pc_cols && own[pc_cols].width == 0 && frame[pc_cols - 1].width != 2) {
            std::memset(&frame[pc_cols], 0, sizeof(tsr_cell));
            frame[pc_cols].width = 1;
        }
        shown[(size_t)r] = frame;
    }
    std::memcpy(presented, pc_vram, sizeof(uint16_t) * (size_t)(pc_cols * pc_rows));
    term_modes want = modes_for_popup(popup_modes);
    modes_apply(&popup_modes, want, kit.view.out);
    int cur_row = notice_row.empty() ? top + pc_bios.cur_row : 0;
    int cur_col = notice_row.empty() ? pc_bios.cur_col : 0;
    view_frame(&kit.view, shown.data(), cur_row, cur_col, notice_row.empty() && pc_cursor_visible(), maybe.data());
    kit_flush();
}

int wait_input(int timeout_ms)
{
    for (;;) {
        int wait = timeout_ms;
        if (keydec_pending(&popup_keys) && (wait < 0 || wait > KEYDEC_TIMEOUT_MS)) wait = KEYDEC_TIMEOUT_MS;
        pollfd p[2] = {{kit.tty_in, POLLIN, 0}, {kit.sigfd, POLLIN, 0}};
        int n = poll(p, 2, wait);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {
            if (keydec_pending(&popup_keys)) {
                keydec_timeout(&popup_keys, push_key, nullptr);
                if (pc_key_count()) return 1;
                if (timeout_ms < 0) continue;
            }
            return 0;
        }
        if (p[1].revents && kit_signals()) {
            // A new size: everything drawn again.
            view_resize(&kit.view, kit.rows, kit.cols);
            present();
        }
        if (p[0].revents) {
            uint8_t buf[4096];
            ssize_t got = read(kit.tty_in, buf, sizeof buf);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) kit_end(0);  // the terminal hung up
            keydec_feed(&popup_keys, buf, (size_t)got, push_key, nullptr);
            if (pc_key_count()) return 1;
        }
        if (timeout_ms >= 0) return pc_key_count() ? 1 : 0;
    }
}

void beep(void)
{
    kit.view.out += '\a';
    kit_flush();
}

// The terminal taken for the pop-up: over the main screen the pop-up draws
// on the alternate one, starting from what the user sees; over a program
// on the alternate screen it draws there, on what that shows.
bool over_main;

// Whether the terminal keeps the main screen while the alternate one is
// up. GNU screen (STY in its children) ignores the switch unless its
// altscreen is on, which it cannot be asked: the pop-up there draws on the
// screen itself and puts back what it covered.
bool alternate_screen_kept(void) { return !std::getenv("STY"); }

void take_terminal(void)
{
    tsr_store *s = &kit.store;
    // The program may have left the terminal inside a string (sixel data
    // without its end) or a sequence, where all the pop-up draws would go
    // unseen: ST ends a string, CAN a sequence. The store takes the same,
    // so that it goes on reading the output as the terminal does.
    filter_place at = filter_at(&s->filter);
    if (at != FILTER_GROUND) {
        const char *end = at == FILTER_STRING ? "\x1b\\" : "\x18";
        kit.view.out += end;
        store_write(s, end, std::strlen(end));
    }
    if (kit.view.rows != kit.rows || kit.view.cols != kit.cols) view_resize(&kit.view, kit.rows, kit.cols);
    std::vector<const tsr_cell *> rows;
    session_rows(rows);
    view_assume(&kit.view, rows.data(), s->cur_row, s->cur_col, s->cursor_visible, s->pen);
    over_main = !s->alt && alternate_screen_kept();
    kit.popup_on_alt = over_main;
    if (over_main) {
        // The alternate screen starts blank: the whole screen again.
        kit.view.out += "\x1b[?1049h";
        view_invalidate(&kit.view);
    }
    program_draw = draw_modes_of_store(s);
    kit.view.out += draw_modes_for_popup(program_draw, s->cur_row, s->cur_col);
    program_modes = modes_of_store(s);
    popup_modes = program_modes;
}

// The terminal given back as the session's program left it.
void give_terminal(void)
{
    tsr_store *s = &kit.store;
    modes_apply(&popup_modes, program_modes, kit.view.out);
    if (over_main) {
        // The terminal puts back the main screen, the cursor and the pen.
        kit.view.out += draw_modes_put_back(program_draw, -1, -1);
        kit.view.out += "\x1b[?1049l";
        kit.view.out += s->cursor_visible ? "\x1b[?25h" : "\x1b[?25l";
        kit.popup_on_alt = false;
    } else {
        std::vector<const tsr_cell *> rows;
        session_rows(rows);
        view_frame(&kit.view, rows.data(), s->cur_row, s->cur_col, s->cursor_visible);
        view_pen(&kit.view, s->pen);
        kit.view.out += draw_modes_put_back(program_draw, s->cur_row, s->cur_col);
    }
    kit_flush();
}

// Below 80 x 24 there is no room for the PC's screen: a beep, and a line
// that says so until the next key.
void too_small(void)
{
    kit.view.out += '\a';
    std::string text = "The pop-up needs a terminal of at least 80 x 24; this one is " + std::to_string(kit.cols) +
        " x " + std::to_string(kit.rows) + ".";
    tsr_cell c;
    std::memset(&c, 0, sizeof c);
    c.width = 1;
    c.attr = AT_REVERSE;
    notice_row.assign((size_t)kit.cols, c);
    for (size_t i = 0; i < text.size() && i < notice_row.size(); i++) notice_row[i].ch[0] = (uint8_t)text[i];
    top = kit.rows;  // no PC rows on the terminal
    pc_screen_size(PC_COLS, PC_ROWS);
    std::memcpy(presented, pc_vram, sizeof presented);
    std::memcpy(loaded, pc_vram, sizeof loaded);
    present();
    while (!pc_key_count()) wait_input(-1);
    notice_row.clear();
}

}  // namespace

const pc_frontend kit_frontend = {present, wait_input, beep, nullptr};

int popup_pc_colour(const tsr_color &c, bool fg)
{
    if (c.kind == COL_DEFAULT) return fg ? 7 : 0;
    if (c.kind == COL_INDEXED) {
        int i = c.r;
        if (i < 16) return ansi_pc[i & 7] | (i & 8);
        int r, g, b;
        if (i < 232) {
            static const int level[6] = {0, 95, 135, 175, 215, 255};
            i -= 16;
            r = level[i / 36], g = level[i / 6 % 6], b = level[i % 6];
        } else {
            r = g = b = 8 + 10 * (i - 232);
        }
        return nearest(r, g, b, 16);
    }
    return nearest(c.r, c.g, c.b, 16);
}

void popup_cell_of(uint16_t v, tsr_cell *c)
{
    std::memset(c, 0, sizeof *c);
    uint8_t attr = (uint8_t)(v >> 8);
    c->ch[0] = cp437_to_unicode((uint8_t)v);
    c->width = 1;
    int fg = attr & 15, bg = attr >> 4 & 7;
    c->fg = tsr_color{COL_INDEXED, (uint8_t)(ansi_pc[fg & 7] | (fg & 8)), 0, 0};
    c->bg = tsr_color{COL_INDEXED, ansi_pc[bg], 0, 0};
    if (attr & 0x80) c->attr = AT_BLINK;
}

int popup_load_vram(tsr_store *s)
{
    // The whole screen, as the largest PC holds it: the rows ending at the
    // cursor's, never less than the usual 80 x 25 (blank beyond the store).
    pc_screen_size(s->cols, s->rows);
    int first = s->cur_row - (pc_rows - 1);
    if (first < 0) first = 0;
    for (int r = 0; r < pc_rows; r++) {
        uint16_t *to = &pc_vram[r * pc_cols];
        if (first + r >= s->rows) {
            for (int col = 0; col < pc_cols; col++) to[col] = 0x0720;
            continue;
        }
        const tsr_cell *row = store_row(s, first + r);
        for (int col = 0; col < pc_cols; col++) to[col] = col < s->cols ? vram_of(row[col]) : 0x0720;
    }
    pc_bios.mode = 3;
    pc_bios.cur_row = (uint8_t)(s->cur_row - first);
    pc_bios.cur_col = (uint8_t)(s->cur_col < pc_cols ? s->cur_col : pc_cols - 1);
    // The terminal's own cursor is the PC's normal one; a block set by the
    // program stays a block.
    bool block = s->cursor_shape == VTERM_PROP_CURSORSHAPE_BLOCK && modes_of_store(s).cursor != 0;
    pc_bios.cur_start = (uint8_t)((block ? 0 : 6) | (s->cursor_visible ? 0 : 0x20));
    pc_bios.cur_end = 7;
    return first;
}

static bool popup_up;  // one pop-up at a time

void popup_run(const std::string &typed)
{
    if (popup_up) return;
    popup_up = true;
    out_sync();  // the store as the terminal shows it; nothing more is read meanwhile
    tsr_store *s = &kit.store;
    take_terminal();
    pc_key_clear();
    keydec_init(&popup_keys);
    if (!typed.empty()) keydec_feed(&popup_keys, (const uint8_t *)typed.data(), typed.size(), push_key, nullptr);
    if (kit.rows < PC_ROWS - 1 || kit.cols < PC_COLS) {
        too_small();
    } else {
        top = popup_load_vram(s);
        std::memcpy(loaded, pc_vram, sizeof loaded);
        // The terminal shows the session's rows as they are now.
        std::memcpy(presented, pc_vram, sizeof presented);
        pc_frontend_set(&kit_frontend);
        popup_main();
    }
    give_terminal();
    pc_key_clear();
    popup_up = false;
}

void kit_exit(int status)
{
    // From inside a pop-up: the terminal first given back as it found it.
    if (popup_up) give_terminal();
    kit_end(status);
}
