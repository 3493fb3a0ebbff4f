// telbook, the editor of the phone book and the communication settings:
// start-up and menus (dial), the phone entry forms (dialent) and the
// settings form with its validators (parament).
#ifndef RINGBOX_EDITOR_H
#define RINGBOX_EDITOR_H

#include <cstdint>

#include "phone.h"
#include "twindow.h"

// Start-up and menus. The menu actions are passed the item's number and
// 1, which they ignore.
int infowin(int uprow, int leftcol);
void exec(void);
void telbook(int16_t item, int16_t one);
void par_ent(int16_t item, int16_t one);
void bailout(int16_t item, int16_t one);
void ed_phone(int16_t item, int16_t one);
void insphone(int16_t item, int16_t one);
void del_phone(int16_t item, int16_t one);
void calledit(void);
// The phone book's host (telbook.h), set at start: insert an entry through
// the entry form (0, or -1 when nothing was inserted); the data-entry menu.
int callins(void);
int exec2(void);

// The phone entry forms' buffer: fixed widths, blank-padded while a form
// is open, all zero bytes at start.
struct rcd_rec {
    char name[41];
    char area_code[4];
    char phone_number[9];
    char l_d[2];
};
extern struct rcd_rec rcd;

// A new entry typed in from blank fields; an existing one edited from its
// values. Whatever the fields hold when the form ends is stored; a form
// that cannot be made for lack of memory says so and leaves pb as it was.
void dialent(struct phone_base *pb);
void dialedit(struct phone_base *pb);

// The settings form: ringbox.par loaded, edited, written back.
void parament(void);

// The line settings' checks, each a field's fvalid: 0 accepts, -1 after
// saying what is accepted.
int16_t validate_port(char *bf, int16_t key);
int16_t validate_parity(char *bf, int16_t key);
int16_t validate_bits(char *bf, int16_t key);
int16_t validate_stop(char *bf, int16_t key);
int16_t validate_baud(char *bf, int16_t key);

// A form's window, titled, in the forms' colours and double frame, shown;
// null when it cannot be made, after form_given_up.
WINDOW *form_window(int16_t x, int16_t y, int16_t h, int16_t w, const char *title);
// Deletes a form made in part (wnd may be null), says there was not enough
// memory for it and gives null.
WINDOW *form_given_up(WINDOW *wnd);

#endif
