// Data-entry templates: a window's list of fields, showing them, and the
// run of a form from field to field.
#include <cstdlib>
#include <cstring>

#include "entry.h"
#include "entry_in.h"

namespace {

// Field records come from the window library's allocator, so that running
// out of memory can be tried, and go back with free.
void release_fields(WINDOW *wnd)
{
    FIELD *fld = wnd->_fh;
    while (fld) {
        FIELD *next = fld->fnxt;
        std::free(fld);
        fld = next;
    }
    wnd->_fh = wnd->_ft = nullptr;
}

int16_t field_count(const WINDOW *wnd)
{
    int16_t n = 0;
    for (const FIELD *f = wnd->_fh; f; f = f->fnxt) n++;
    return n;
}

// A protected field, and one whose mask has nowhere to type, are passed over.
int passed_over(const FIELD *fld) { return fld->fprot || !std::strchr(fld->fmask, '_'); }

}  // namespace

void entry_start(void) { wnd_free_fields = release_fields; }

void init_template(WINDOW *wnd)
{
    if (!verify_wnd(&wnd)) return;
    release_fields(wnd);
}

FIELD *establish_field(WINDOW *wnd, int16_t cl, int16_t rw, const char *msk, char *bf, int16_t ty)
{
    if (!verify_wnd(&wnd) || !msk || !bf) return nullptr;
    FIELD *fld = (FIELD *)wnd_alloc(sizeof *fld);
    if (!fld) return nullptr;
    std::memset(fld, 0, sizeof *fld);
    fld->fcol = cl;
    fld->frow = rw;
    fld->fmask = msk;
    fld->fbuff = bf;
    fld->ftype = ty;
    addfield(wnd, fld);
    return fld;
}

void addfield(WINDOW *wnd, FIELD *fld)
{
    fld->fnxt = nullptr;
    fld->fprv = wnd->_ft;
    if (wnd->_ft) wnd->_ft->fnxt = fld;
    else wnd->_fh = fld;
    wnd->_ft = fld;
}

void field_window(FIELD *fld, const char *hwin, int16_t x, int16_t y)
{
    if (!fld) return;
    fld->fhwin = hwin;
    fld->flx = x;
    fld->fly = y;
}

void clear_template(WINDOW *wnd)
{
    if (!verify_wnd(&wnd)) return;
    for (FIELD *fld = wnd->_fh; fld; fld = fld->fnxt) {
        size_t n = 0;
        for (const char *m = fld->fmask; *m; m++)
            if (*m == '_') fld->fbuff[n++] = ' ';
        fld->fbuff[n] = '\0';
    }
    field_tally(wnd);
}

void field_tally(WINDOW *wnd)
{
    if (!verify_wnd(&wnd)) return;
    for (FIELD *fld = wnd->_fh; fld; fld = fld->fnxt) data_value(wnd, fld);
}

// Positions past the string's end show the bytes that follow it in the
// caller's array; a zero byte, and a control character that would move
// the window's cursor, show as a blank.
void disp_field(WINDOW *wnd, const char *bf, const char *msk)
{
    for (; *msk; msk++) {
        int c = (unsigned char)*msk;
        if (c == '_') {
            c = (unsigned char)*bf++;
            if (c == '\0' || c == '\t' || c == '\n') c = ' ';
        }
        wputchar(wnd, c);
    }
}

void data_value(WINDOW *wnd, FIELD *fld)
{
    wcursor(wnd, fld->fcol, fld->frow);
    disp_field(wnd, fld->fbuff, fld->fmask);
}

int16_t data_entry(WINDOW *wnd)
{
    if (!verify_wnd(&wnd) || !wnd->_fh) return 0;
    const int16_t savehk = helpkey, fields = field_count(wnd);
    field_tally(wnd);
    FIELD *fld = wnd->_fh;
    // A field passed over is left the way the user was going, so that one
    // can go back past it as well.
    int16_t c = 0, passed = 0, onward = KEY_RIGHT;
    for (;;) {
        helpkey = fld->fhelp ? 0 : savehk;
        if (passed_over(fld)) {
            // A form of nothing but such fields would go round for ever.
            if (++passed > fields) {
                c = 0;
                break;
            }
            c = onward;
        } else {
            passed = 0;
            wnd->wcolor[WC_NORMAL] = wnd->wcolor[WC_ACCENT];
            data_value(wnd, fld);
            c = read_field(wnd, fld);
            // A refused date has had its message; the field's own check
            // would only add a second one.
            if (c == -1) continue;
            if (c != KEY_ESC && fld->fvalid && fld->fvalid(fld->fbuff, c) != 0) continue;
        }
        wnd->wcolor[WC_NORMAL] = wnd->_pn;
        data_value(wnd, fld);
        if (c == KEY_TAB || c == KEY_ENTER || c == KEY_RIGHT || c == KEY_DOWN) {
            fld = fld->fnxt ? fld->fnxt : wnd->_fh;
            onward = KEY_RIGHT;
        } else if (c == KEY_UP || c == KEY_LEFT) {
            fld = fld->fprv ? fld->fprv : wnd->_ft;
            onward = KEY_LEFT;
        } else if (c == KEY_F1) {
            if (fld->fhelp) {
                fld->fhelp(fld->fbuff);
                data_value(wnd, fld);
            }
        } else if (endstroke(c)) {
            break;
        }
    }
    helpkey = savehk;
    return c;
}

// The text goes through the formatting as an argument, never as the format.
void wprompt(WINDOW *wnd, int16_t x, int16_t y, const char *s)
{
    wcursor(wnd, x, y);
    wprintf(wnd, "%s", s ? s : "");
}

int16_t spaces(const char *c)
{
    for (; *c; c++)
        if (*c != ' ') return 0;
    return 1;
}
