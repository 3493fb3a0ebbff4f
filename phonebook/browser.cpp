// The editor's phone list: the browser core with the data-entry menu on
// Enter, the file rewritten after it, and the count check.
#include "screen.h"
#include "telbook.h"

namespace {

int enter_menu(void)
{
    browse_console();
    browse_bar(1);  // stays visible while the menu is up
    clear(0, topcol, 3, botcol, 0);
    telbook_exec2();
    if (phonecount < 14) setbox();
    else oldcount = phonecount;
    browse_settle();
    writefile();
    browse_helpframe();
    browse_rows();
    return BROWSE_HELP;
}

}  // namespace

int showlist(void)
{
    static const struct browse_ops ops = {10, 4, &phonelist, &phonecount, 1, setbox, enter_menu};
    return browse(&ops);
}

int setbox(void)
{
    browse_size(phonecount);
    browse_helpframe();
    if (phonecount + 1 == oldcount) {
        clear(topline, topcol, botline + 1, botcol, 0);  // the old box was a row taller
        if (botflag == 1) thisline--;
    } else if (phonecount == oldcount + 1 || phonecount == oldcount) {
        clear(topline, topcol, botline, botcol, 0);
    } else {
        fatal("Counting error in phonelist, exiting");
    }
    clear(topline, topcol, botline, botcol, ATTR_BOX);
    doublebox(topline, topcol, botline, botcol, ATTR_BOX);
    oldcount = phonecount;
    return 0;
}
