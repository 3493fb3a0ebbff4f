// The pop-up on the terminal: video memory over the session's rows, the
// cells the pop-up left alone shown as the session's own.
#include <cstring>
#include <vector>

#include "pc.h"
#include "tsr_popup.h"
#include "tsr_vram.h"

namespace {

bool row_alike(const uint16_t *a, const uint16_t *b, int row)
{
    return std::memcmp(a + row * pc_cols, b + row * pc_cols, sizeof(uint16_t) * (size_t)pc_cols) == 0;
}

}  // namespace

// The store's own rows, or, where the store is smaller (a terminal larger
// than it keeps, a resize not yet taken), copies of them made up with
// blanks.
void kit_popup_rows(kit_popup *p, std::vector<const tsr_cell *> &rows)
{
    tsr_store *s = p->store;
    int nrows = p->view->rows, cols = p->view->cols;
    rows.assign((size_t)nrows, nullptr);
    bool same = s->rows == nrows && s->cols == cols;
    if (!same) {
        tsr_cell b;
        std::memset(&b, 0, sizeof b);
        b.width = 1;
        p->padded.assign((size_t)nrows * (size_t)cols, b);
    }
    for (int r = 0; r < nrows; r++) {
        if (same) {
            rows[(size_t)r] = store_row(s, r);
            continue;
        }
        tsr_cell *to = &p->padded[(size_t)r * (size_t)cols];
        if (r < s->rows) {
            int n = s->cols < cols ? s->cols : cols;
            std::memcpy(to, store_row(s, r), sizeof(tsr_cell) * (size_t)n);
            if (to[n - 1].width == 2 && n < s->cols) to[n - 1].width = 1;
        }
        rows[(size_t)r] = to;
    }
}

void kit_popup_present(kit_popup *p)
{
    int rows = p->view->rows, cols = p->view->cols;
    std::vector<const tsr_cell *> shown;
    kit_popup_rows(p, shown);
    std::vector<uint8_t> maybe((size_t)rows, 0);
    p->frame.resize((size_t)pc_rows * (size_t)cols);
    for (int r = 0; r < rows; r++) {
        int pr = r - p->top;
        if (r < p->notice_rows) {
            shown[(size_t)r] = &p->notice[(size_t)r * (size_t)cols];
            maybe[(size_t)r] = 1;
            continue;
        }
        if (pr < 0 || pr >= pc_rows) continue;
        maybe[(size_t)r] = !row_alike(pc_vram, p->presented, pr);
        if (row_alike(pc_vram, p->loaded, pr)) continue;
        const tsr_cell *own = shown[(size_t)r];
        tsr_cell *frame = &p->frame[(size_t)pr * (size_t)cols];
        std::memcpy(frame, own, sizeof(tsr_cell) * (size_t)cols);
        for (int col = 0; col < pc_cols && col < cols; col++) {
            int i = pr * pc_cols + col;
            bool same = pc_vram[i] == p->loaded[i];
            // A wide character stays only while both its halves do.
            if (same && own[col].width == 2) same = col + 1 < pc_cols && pc_vram[i + 1] == p->loaded[i + 1];
            if (same && own[col].width == 0) same = col > 0 && pc_vram[i - 1] == p->loaded[i - 1];
            if (!same) vram_to_cell(pc_vram[i], &frame[col]);
        }
        // A wide character across the PC's right edge loses its right half.
        if (cols > pc_cols && own[pc_cols].width == 0 && frame[pc_cols - 1].width != 2) {
            std::memset(&frame[pc_cols], 0, sizeof(tsr_cell));
            frame[pc_cols].width = 1;
        }
        shown[(size_t)r] = frame;
    }
    std::memcpy(p->presented, pc_vram, sizeof(uint16_t) * (size_t)(pc_cols * pc_rows));
    term_modes want = modes_for_popup(p->popup_modes, p->term->own_cursor);
    modes_apply(&p->popup_modes, want, p->term->own_cursor, p->view->out);
    bool notice = !p->notice.empty();
    int cur_row = notice ? 0 : p->top + pc_bios.cur_row;
    int cur_col = notice ? 0 : pc_bios.cur_col;
    view_frame(p->view, shown.data(), cur_row, cur_col, !notice && pc_cursor_visible(), maybe.data());
    kit_term_flush(p->term, p->view);
}

void kit_popup_beep(kit_popup *p)
{
    p->view->out += '\a';
    kit_term_flush(p->term, p->view);
}
