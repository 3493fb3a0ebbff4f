// telbook: start-up, the information box, the main menu and the phone
// book data-entry menu with the small actions they run.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "conio.h"
#include "dos.h"
#include "editor.h"
#include "entry.h"
#include "firstrun.h"
#include "screen.h"
#include "telbook.h"
#include "tmenu.h"
#include "volpath.h"

// The pull-down lists are placeholders: the bars open none.
static const char *const tselcs[] = {" ", " ", nullptr};
static const char *const pselcs[] = {" ", " ", " ", nullptr};

static const menu_action tfuncs[] = {telbook};
static const menu_action t1funcs[] = {par_ent};
static const menu_action t2funcs[] = {bailout};
// Each row joins a title, its pull-down list and its actions; the row of null pointers ends the
// table.
static MENU tmn[] = {
    {" Phone Book Entries ", tselcs, tfuncs},
    {" Communications Parameters ", tselcs, t1funcs},
    {" Exit this Program ", tselcs, t2funcs},
    {nullptr, nullptr, nullptr},
};

static const menu_action p1funcs[] = {ed_phone};
static const menu_action p2funcs[] = {insphone};
static const menu_action pfuncs[] = {del_phone};
static MENU dmn[] = {
    {" Edit Current Record ", pselcs, p1funcs},
    {" Insert New Record ", pselcs, p2funcs},
    {" Delete Current Record ", pselcs, pfuncs},
    {nullptr, nullptr, nullptr},
};

// Draws the box with its top left corner at the given row and column. Five lines of text and two
// border rows make seven rows, hence uprow + 6. The width comes from the first two lines only, so
// a later line must not be longer than the wider of them. Called with (10, 7), the 65 characters
// of the second line put the right border at column 74 and the bottom one at row 16.
int infowin(int uprow, int leftcol)
{
    static const char *const lines[5] = {
        "  TELBOOK:  Editor of the phone book and settings of ringbox",
        "     Published by the ringbox project, designed by its developers",
        " ",
        "     Select action from menu.  Initial letters are hot keys.",
        "      Arrow keys to move the light bar, <ESC> always quits.",
    };
    int lowrow = uprow + 6;
    size_t l0 = std::strlen(lines[0]), l1 = std::strlen(lines[1]);
    int rightcol = leftcol + (int)(l0 > l1 ? l0 : l1) + 2;
    textbackground(BLUE);
    textcolor(YELLOW);
    clear(uprow, leftcol, lowrow, rightcol, ATTR_BOX);
    doublebox(uprow, leftcol, lowrow, rightcol, ATTR_BOX);
    for (int i = 0; i < 5; i++) catsay(uprow + 1 + i, leftcol + 1, lines[i], ATTR_BOX);
    return 0;
}

void exec(void) { menu_select(" Ringbox Data Entry Main Menu ", tmn); }

// Not reachable from the main menu's table; main hands it to the phone book code through
// telbook_host.
int exec2(void)
{
    menu_select2(" Phone Book Data Entry Menu ", dmn);
    return 0;
}

// The wrappers from here on give plain functions the menu_action signature; the two numbers passed
// in are not used.
void telbook(int16_t, int16_t) { readfile(); }

void par_ent(int16_t, int16_t) { parament(); }

// The main menu leaves through the end of main, which puts the caller's
// screen back; this stays as the third item's action.
void bailout(int16_t, int16_t) { std::exit(0); }

void ed_phone(int16_t, int16_t) { calledit(); }

void insphone(int16_t, int16_t) { callins(); }

void del_phone(int16_t, int16_t)
{
    if (dialog("Delete current record?", "Confirm, (Y/N)", 10, 3)) del_rec();
}

// An empty phone book has no entry to edit, only its blank placeholder.
void calledit(void)
{
    if (phonecount <= 0) {
        dialog("No phone records to Edit", "Hit any key to continue", 10, 3);
        return;
    }
    dialedit(thisphone);
}

// Returns -1 without opening the entry form when ins_phone reports -1, so the form is opened only
// after an insertion went through.
int callins(void)
{
    if (ins_phone() == -1) return -1;
    dialent(thisphone);
    return 0;
}

// The text of dos_progdir_why stands between two lines of the format and has to bring its own line
// end.
static void usage(FILE *to)
{
    std::fprintf(to,
                 "usage: telbook\n"
                 "  the full-screen editor of ringbox's phone book (ringbox.dat) and\n"
                 "  communication settings (ringbox.par), kept in\n%s"
                 "  its keys (menus, lists, forms): KEYS in man telbook\n"
                 "  telbook --help | --version\n",
                 dos_progdir_why());
}

int main(int argc, char *argv[])
{
    if (dos_start(argc, argv) != 0) return 1;
    // Arguments are dealt with before the screen is touched, so the output stays on the caller's
    // terminal. Each option must stand alone: `telbook --help x` has argc 3, prints the usage to
    // stderr and returns 1.
    if (argc > 1) {
        if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
            usage(stdout);
            return 0;
        }
        if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
            std::printf("telbook %s\n", RINGBOX_VERSION);
            return 0;
        }
        usage(stderr);
        return 1;
    }

    set_volpath(argv[0]);
    first_run();  // before the screen is taken: the note stays on the caller's
    conio_open();
    entry_start();
    // Static, so the pointer handed over stays valid for as long as the menus run.
    static const struct telbook_host book = {callins, exec2};
    telbook_set_host(&book);
    // Room for the whole screen at two bytes a cell, character and attribute: 80 x 25 x 2 = 4000
    // bytes.
    static char save[4096];
    struct text_info ti;
    // Screen, attribute, mode and cursor have to be saved before the clear below. These calls
    // count from 1, while clear and infowin count rows and columns from 0.
    gettext(1, 1, 80, 25, save);
    gettextinfo(&ti);

    clear(0, 0, 24, 79, 0);
    infowin(10, 7);
    exec();

    // Runs once menu_select has returned, and puts back what was saved above.
    puttext(1, 1, 80, 25, save);
    textattr(ti.attribute);
    textmode(ti.currmode);
    gotoxy(ti.curx, ti.cury);
    _setcursortype(_NORMALCURSOR);
    std::exit(0);
}
