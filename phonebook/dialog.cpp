// The yes/no dialog and the exit on unrecoverable errors.
#include <cstdlib>
#include <cstring>

#include "conio.h"
#include "dos.h"
#include "screen.h"

int dialog_shadow = 0;

static struct text_info dti;
static char selstring[4001];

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
    gettext(1, 1, 80, 25, selstring);

    int lowrow = uprow + 4;
    int longest = (int)(std::strlen(str1) > std::strlen(str2) ? std::strlen(str1) : std::strlen(str2));
    int rightcol = leftcol + longest + 2;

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
    puttext(1, 1, 80, 25, selstring);
    gotoxy(selti.curx, selti.cury);
    return key;
}

void fatal(const char *msg)
{
    dialog(msg, "hit any key to exit", 10, 3);
    dos_exit(-1);  // a resident session and its threads end first
}
