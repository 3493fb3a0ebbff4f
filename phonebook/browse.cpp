// The phone list browser's core: boxes, rows, the bar, the keys and the
// circular scrolling, shared by the editor's list and the resident one.
#include "browse.h"

#include <cstring>

#include "conio.h"
#include "screen.h"

int16_t topcol, botcol, topline, botline, homeline, homecol;
int16_t line, thisline;
struct phone_base *thisphone, *firstdisp, *lastdisp;
int16_t upflag, downflag, topflag, botflag, oldcount;
char savescreen[4048];

namespace {

const struct browse_ops *cur;  // the list that is running
struct text_info ti;

const char header[] = "NAME                                      A/C  Phone#  L/D";
const char *const helps[2][2] = {
    // clang-format off
    {"       Up or down arrow to scroll, return to select,",
     "                     escape to end."},
    {"          Invalid key -- Up or down arrow to scroll, ",
     "               return to select, escape to end."},
    // clang-format on
};

enum { KEY_UP = 0x48, KEY_LEFT = 0x4B, KEY_RIGHT = 0x4D, KEY_DOWN = 0x50 };

int16_t count() { return *cur->count; }

// Copies a field of the given width, blank-padded if its text is shorter.
char *put_field(char *out, const char *text, int width)
{
    int n = 0;
    for (; n < width && text[n]; n++) out[n] = text[n];
    for (; n < width; n++) out[n] = ' ';
    return out + width;
}

void show_row(int16_t row, const struct phone_base *p)
{
    char linedisp[59];
    char *o = put_field(linedisp, p->name, 40);
    o = put_field(o, "", 2);
    o = put_field(o, p->a_c, 3);
    o = put_field(o, "", 2);
    o = put_field(o, p->ph_num, 8);
    *o++ = '[';
    *o++ = p->long_dist == 'y' ? '*' : ' ';
    *o++ = ']';
    *o = '\0';
    catsay(row, homecol, linedisp, ATTR_BOX);
}

struct phone_base *step(struct phone_base *p, int n)
{
    for (; n > 0; n--) p = p->next;
    for (; n < 0; n++) p = p->prev;
    return p;
}

void move_down()
{
    if (thisline < botline - 1) {
        thisline++;
        botflag = 0;
        topflag = 0;
    } else {
        firstdisp = firstdisp->next;
        lastdisp = lastdisp->next;
        downflag = 1;
        botflag = 1;
    }
    thisphone = thisphone->next;
}

void move_up()
{
    if (thisline > homeline) {
        thisline--;
        topflag = 0;
        botflag = 0;
    } else {
        firstdisp = firstdisp->prev;
        lastdisp = lastdisp->prev;
        upflag = 1;
        topflag = 1;
    }
    thisphone = thisphone->prev;
}

// One block move and one new row.
void scroll_pending()
{
    if (downflag) {
        if (botline - 1 > homeline) movetext(topcol + 1, homeline + 2, botcol, botline, topcol + 1, homeline + 1);
        show_row(botline - 1, lastdisp);
        downflag = 0;
    }
    if (upflag) {
        if (botline - 1 > homeline) movetext(homecol + 1, homeline + 1, botcol, botline - 1, homecol + 1, homeline + 2);
        show_row(homeline, firstdisp);
        upflag = 0;
    }
}

// The key, with 0x100 added to the scan code of an extended key.
int read_key()
{
    int c = getch();
    return c != 0 ? c : 0x100 | getch();
}

}  // namespace

void browse_size(int16_t n)
{
    homeline = topline + 1;
    homecol = topcol + 1;
    line = homeline;
    int bottom = topline + n + 1;
    if (bottom > 20) {
        bottom = topline + 15;
        if (bottom > 20) bottom = 20;
    }
    botline = (int16_t)bottom;
}

void browse_helpframe(void)
{
    clear(0, topcol, 3, botcol, ATTR_BOX);
    doublebox(0, topcol, 3, botcol, ATTR_BOX);
}

void browse_helptext(int invalid)
{
    clear(1, homecol, 2, botcol - 1, ATTR_BOX);
    catsay(1, homecol, helps[invalid ? 1 : 0][0], ATTR_BOX);
    catsay(2, homecol, helps[invalid ? 1 : 0][1], ATTR_BOX);
}

int browse_box(void)
{
    browse_size(count());
    browse_helpframe();
    clear(topline, topcol, botline, botcol, ATTR_BOX);
    doublebox(topline, topcol, botline, botcol, ATTR_BOX);
    oldcount = count();
    return 0;
}

void browse_rows(void)
{
    if (count() <= 0) return;  // no rows to fill
    struct phone_base *idx = firstdisp;
    for (line = homeline; line < botline; line++) {
        show_row(line, idx);
        lastdisp = idx;
        idx = idx->next;
    }
}

void browse_bar(int on)
{
    if (count() <= 0) return;  // no row to put it on
    if (on) hilite(thisline + 1, topcol + 2, botcol);
    else unhilite(thisline + 1, topcol + 2, botcol);
}

void browse_console(void)
{
    textattr(ti.attribute);
    textmode(ti.currmode);
    gotoxy(ti.curx, ti.cury);
}

void browse_settle(void)
{
    if (count() <= 0) {
        thisline = homeline;
        return;
    }
    // Below the last row (the box kept or lost rows): scroll the rows up
    // so the entry the bar was meant to show comes onto the last row.
    if (thisline > botline - 1) {
        firstdisp = step(firstdisp, thisline - (botline - 1));
        thisline = botline - 1;
    }
    if (thisline < homeline) thisline = homeline;
    // The rows follow firstdisp; put thisphone on the bar's row.
    if (step(firstdisp, thisline - homeline) != thisphone) firstdisp = step(thisphone, -(thisline - homeline));
    topflag = thisline == homeline;
}

int browse(const struct browse_ops *ops)
{
    const struct browse_ops *outer = cur;
    cur = ops;

    topcol = ops->left;
    topline = ops->top;
    if (ops->ownscreen) gettext(1, 1, 80, 25, savescreen);
    botflag = upflag = downflag = 0;
    topflag = 1;
    firstdisp = *ops->list;
    oldcount = count();
    gettextinfo(&ti);

    clear(0, 0, 24, 79, 0);
    _setcursortype(_NOCURSOR);
    botcol = 80 - topcol;
    ops->sizebox();

    clear(20, topcol, 22, botcol, ATTR_BOX);
    doublebox(20, topcol, 22, botcol, ATTR_BOX);
    catsay(21, homecol, header, ATTR_BOX);
    browse_helptext(0);
    browse_rows();

    line = homeline;
    thisphone = *ops->list;
    thisline = homeline;
    browse_bar(1);
    int contflag = 1, errflag = 0;

    while (contflag) {
        while (!kbhit()) {}
        browse_bar(0);
        int c = read_key();
        int moved = count() > 0;
        switch (c) {
        case 0x100 | KEY_DOWN:
        case 0x100 | KEY_RIGHT:
            if (moved) move_down();
            break;
        case 0x100 | KEY_UP:
        case 0x100 | KEY_LEFT:
            if (moved) move_up();
            break;
        case 13:
            switch (ops->enter()) {
            case BROWSE_HELP: errflag = 1; break;
            case BROWSE_END: contflag = 0; break;
            default: break;
            }
            break;
        case 27: contflag = 0; break;
        default:
            browse_helptext(1);
            errflag = 1;
            continue;  // the bar stays off until an accepted key
        }
        if (!contflag) break;
        if (errflag) {
            browse_helptext(0);
            errflag = 0;
        }
        scroll_pending();
        browse_bar(1);
    }

    if (ops->ownscreen) puttext(1, 1, 80, 25, savescreen);
    browse_console();
    _setcursortype(_NORMALCURSOR);
    cur = outer;
    return 0;
}
