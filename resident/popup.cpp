// One pop-up from start to end: fresh settings and phone book, the user's
// screen saved, its numbers offered, else the phone list, and everything
// put back as it was.
#include "popup.h"

#include "conio.h"
#include "dial.h"
#include "screen.h"

int16_t localcall = 1;
char popscreen[POPSCREEN_SIZE];

void show_error(const char *msg) { dialog(msg, "hit any key to exit", 10, 3); }

namespace {

// The long-distance suffix, asked in the pop-up's dialog.
int ask_suffix(void) { return dialog("Do you want to attach your long", "distance suffix to the number?(Y/N)", 10, 4); }

}  // namespace

void popup_init(void)
{
    // The pick-up message stays until the user's key.
    static const struct dial_host host = {show_error, &localcall, ask_suffix, nullptr, 0};
    dial_set_host(&host);
}

void popup_session(struct phone_base *list, int16_t count)
{
    struct text_info ti;
    gettextinfo(&ti);
    int w = ti.screenwidth, h = ti.screenheight;
    // A screen larger than popscreen is refused whole: half a screen
    // could not be put back.
    if (w * h * 2 > POPSCREEN_SIZE || !gettext(1, 1, w, h, popscreen)) {
        show_error("Screen save failed, exiting");
        return;
    }
    if (!scan_screen(w, h, popscreen)) pick_and_dial(10, 4, list, count);
    puttext(1, 1, w, h, popscreen);
    gotoxy(ti.curx, ti.cury);
}

void popup_main(void)
{
    dialog_shadow = 1;  // the resident dialer's dialogs cast a shadow
    read_settings();
    localcall = 1;
    int16_t count = 0;
    struct phone_base *list = read_phonebook(&count);
    popup_session(list, count);
    free_phonebook(list, count);
}
