// conio_open: the console of a program on the terminal front end. Apart
// from fe_term.cpp, whose curses.h takes getch for a macro of its own.
#include "conio.h"
#include "pc.h"
#include "pc_term.h"

void conio_open(void) { pc_frontend_set(&term_frontend); }
