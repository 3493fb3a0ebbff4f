// The phone entry forms: one window with four fields over the buffer rcd,
// blank for a new entry, filled from the entry when editing one.
#include <cstring>

#include "conio.h"
#include "editor.h"
#include "entry.h"
#include "screen.h"

struct rcd_rec rcd;

static const char msk40[] = "________________________________________";
static const char mska_code[] = "(___)";
static const char mskphone[] = "________";
static const char mskl_d[] = "_";

// Text of at most width characters, blank-padded to width: the fields
// always hold one character for each position of their mask.
static void put_text(char *dst, const char *src, size_t width)
{
    size_t n = strnlen(src, width);
    std::memcpy(dst, src, n);
    std::memset(dst + n, ' ', width - n);
    dst[width] = '\0';
}

WINDOW *form_given_up(WINDOW *wnd)
{
    if (wnd) delete_window(wnd);
    dialog("Not enough memory for the form", "hit any key to continue", 10, 3);
    return nullptr;
}

WINDOW *form_window(int16_t x, int16_t y, int16_t h, int16_t w, const char *title)
{
    WINDOW *wnd = establish_window(x, y, h, w);
    if (!wnd) return form_given_up(nullptr);
    set_title(wnd, title);
    set_colors(wnd, WC_ALL, 1, 6, 8);     // yellow on blue
    set_colors(wnd, WC_ACCENT, 7, 0, 0);  // the field being edited: black on grey
    set_border(wnd, 1);
    display_window(wnd);
    return wnd;
}

// The form's window with its prompts and fields, or null (said so) when
// it cannot be made.
static WINDOW *phone_form(void)
{
    WINDOW *wnd = form_window(0, 5, 9, 80, " Phone Book Entry ");
    if (!wnd) return nullptr;
    wprompt(wnd, 5, 1, "Enter the requested Information in the fields, <ESC> when done");
    wprompt(wnd, 5, 2, "Name:");
    wprompt(wnd, 5, 3, "Area Code:");
    wprompt(wnd, 5, 4, "Phone Number:");
    wprompt(wnd, 5, 5, "Long distance (y/n):");

    static const struct {
        int16_t row;
        const char *mask;
        char *buffer;
        int16_t type;
        const char *help;
        int16_t hx, hy;
    } fields[] = {
        {2, msk40, rcd.name, 'a', "name    ", 40, 1},
        {3, mska_code, rcd.area_code, 'N', "area code", 40, 2},
        {4, mskphone, rcd.phone_number, 'a', "phone number", 40, 3},
        {5, mskl_d, rcd.l_d, 'a', "long distance   ", 40, 4},
    };
    init_template(wnd);
    for (const auto &f : fields) {
        FIELD *fld = establish_field(wnd, 27, f.row, f.mask, f.buffer, f.type);
        if (!fld) return form_given_up(wnd);
        field_window(fld, f.help, f.hx, f.hy);
    }
    return wnd;
}

// The fields into the entry; with shown, only those changed from what the
// form showed: one left alone keeps the entry's own bytes, even those the
// form cannot show (a 0 byte of a damaged record).
static void store(struct phone_base *pb, const struct rcd_rec *shown)
{
    if (!shown || std::strcmp(rcd.name, shown->name) != 0) put_text(pb->name, rcd.name, 40);
    if (!shown || std::strcmp(rcd.area_code, shown->area_code) != 0) put_text(pb->a_c, rcd.area_code, 3);
    if (!shown || std::strcmp(rcd.phone_number, shown->phone_number) != 0) put_text(pb->ph_num, rcd.phone_number, 8);
    char c = rcd.l_d[0];
    if (!shown || c != shown->l_d[0]) pb->long_dist = c == 'y' || c == 'Y' || c == '*' ? 'y' : 'n';
}

void dialent(struct phone_base *pb)
{
    _setcursortype(_NORMALCURSOR);
    WINDOW *wnd = phone_form();
    if (wnd) {
        clear_template(wnd);
        data_entry(wnd);
        store(pb, nullptr);
    }
    _setcursortype(_NOCURSOR);
    if (wnd) delete_window(wnd);
}

void dialedit(struct phone_base *pb)
{
    _setcursortype(_NORMALCURSOR);
    put_text(rcd.name, pb->name, 40);
    put_text(rcd.area_code, pb->a_c, 3);
    put_text(rcd.phone_number, pb->ph_num, 8);
    put_text(rcd.l_d, pb->long_dist == 'y' ? "*" : " ", 1);
    const struct rcd_rec shown = rcd;
    WINDOW *wnd = phone_form();
    if (wnd) {
        data_entry(wnd);
        store(pb, &shown);
        delete_window(wnd);
    }
    _setcursortype(_NOCURSOR);
    clear_info();
}
