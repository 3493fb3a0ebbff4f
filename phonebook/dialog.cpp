// The yes/no dialog and the exit on unrecoverable errors.
#include <cstdlib>
#include <cstring>

#include "conio.h"
#include "dos.h"
#include "screen.h"

int dialog_shadow = 0;

static struct text_info dti;
static char selstring[2 * 255 * 255];  // the cells under the box and its shadow

namespace {

// The key that answers a dialog, echoed where the box shows it.
int read_answer(void *)
{
    int key = getche();
    // An extended key answers no; its scan code is taken too, so that it
    // does not reach whoever reads the keyboard next.
    if (key == 0) getch();
    return key;
}

}  // namespace

int dialog(const char *str1, const char *str2, int uprow, int leftcol)
{
    int key = dialog_with(str1, str2, uprow, leftcol, read_answer, nullptr);
    return key == 'Y' || key == 'y';
}

int dialog_with(const char *str1, const char *str2, int uprow, int leftcol, int (*wait)(void *), void *arg)
{
    const char ans[] = " ";
    struct text_info selti;
    gettextinfo(&selti);

    int lowrow = uprow + 4;
    int longest = (int)(std::strlen(str1) > std::strlen(str2) ? std::strlen(str1) : std::strlen(str2));
    int rightcol = leftcol + longest + 2;

    // What the box and its shadow cover, as far as the screen goes (the
    // shadow of a wide box lies beyond column 80 of a wider screen), in
    // the console's coordinates, which count from 1.
    int save_right = rightcol + (dialog_shadow ? 2 : 0) + 1, save_bottom = lowrow + (dialog_shadow ? 1 : 0) + 1;
    if (save_right > selti.screenwidth) save_right = selti.screenwidth;
    if (save_bottom > selti.screenheight) save_bottom = selti.screenheight;
    int saved = gettext(leftcol + 1, uprow + 1, save_right, save_bottom, selstring);

    if (dialog_shadow) {
        textbackground(BLACK);
        textcolor(WHITE);
        gettextinfo(&dti);
        clear(uprow + 1, leftcol + 2, lowrow + 1, rightcol + 2, dti.attribute);
    }

    textbackground(BLUE);
    textcolor(YELLOW);
    gettextinfo(&dti);
    int attr = dti.attribute;

    clear(uprow, leftcol, lowrow, rightcol, attr);
    doublebox(uprow, leftcol, lowrow, rightcol, attr);
    catsay(uprow + 1, leftcol + 1, str1, attr);
    catsay(uprow + 2, leftcol + 1, str2, attr);
    catsay(uprow + 3, leftcol + 1, ans, attr);

    textcolor(YELLOW | BLINK);
    gotoxy(leftcol + 2, uprow + 4);
    putch('_');
    int key = wait(arg);

    textattr(selti.attribute);
    textmode(selti.currmode);
    if (saved) puttext(leftcol + 1, uprow + 1, save_right, save_bottom, selstring);
    gotoxy(selti.curx, selti.cury);
    return key;
}

void fatal(const char *msg)
{
    dialog(msg, "hit any key to exit", 10, 3);
    dos_exit(-1);  // a resident session and its threads end first
}
