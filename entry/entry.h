// Data-entry templates: a window turned into a form of typed, masked fields,
// each bound to a buffer of the caller's that is edited in place.
//
// The program calls entry_start once before its first form: from then on
// deleting a window releases its fields.
//
// A form's life: open a window, write its prompts with wprompt, empty its
// template with init_template, create the fields in tab order with
// establish_field (setting fvalid, fhelp or fprot in the record returned),
// blank the buffers with clear_template if wanted, run data_entry, take the
// values from the buffers and delete the window, which releases its fields.
//
// Field rows and columns are 0-based inside the window's border.
#ifndef RINGBOX_ENTRY_H
#define RINGBOX_ENTRY_H

#include <cstdint>

#include "twindow.h"

typedef struct field {
    const char *fmask;        // each '_' shows one buffer character, the rest is literal
    const char *fprot;        // non-null: data_entry passes the field over
    char *fbuff;              // the caller's zero-terminated buffer
    int16_t ftype;            // 'A', 'a', 'Z', 'D', 'C', or a number type ('9', 'N', ...)
    int16_t frow;             // row of the mask's first character
    int16_t fcol;             // column of the mask's first character
    void (*fhelp)(char *bf);  // F1 in this field; null: none
    const char *fhwin;        // help window name, position
    int16_t flx;
    int16_t fly;
    int16_t (*fvalid)(char *bf, int16_t key);  // 0 accepts; null: always accepted
    struct field *fnxt;
    struct field *fprv;
} FIELD;

// 0 overwrite, 1 insert; one setting for every field and form of the run.
extern int16_t insert_mode;

// Plugs the templates into the window library (wnd_free_fields).
void entry_start(void);
void init_template(WINDOW *wnd);
// Null when no memory is left; the template is then unchanged.
FIELD *establish_field(WINDOW *wnd, int16_t cl, int16_t rw, const char *msk, char *bf, int16_t ty);
void field_window(FIELD *fld, const char *hwin, int16_t x, int16_t y);
void clear_template(WINDOW *wnd);
void field_tally(WINDOW *wnd);
// The key that ended the form; 0 when it has no field to edit, at once.
int16_t data_entry(WINDOW *wnd);
void wprompt(WINDOW *wnd, int16_t x, int16_t y, const char *s);
int16_t spaces(const char *c);  // 1: empty or only blanks

#endif
