// Inside the data-entry templates: the steps that data_entry is made of,
// for the templates' own files and their tests.
#ifndef RINGBOX_ENTRY_IN_H
#define RINGBOX_ENTRY_IN_H

#include <cstdint>

#include "entry.h"

// Edits one field until a key ends it; that key, or -1 when a date field
// fails its check.
int16_t read_field(WINDOW *wnd, FIELD *fld);
int16_t endstroke(int16_t c);  // 1 for the keys that end a field
void disp_field(WINDOW *wnd, const char *bf, const char *msk);
void data_value(WINDOW *wnd, FIELD *fld);
void addfield(WINDOW *wnd, FIELD *fld);
void insert_status(void);
void right_justify(char *s);
void right_justify_zero_fill(char *s);
int16_t validate_date(const char *s);  // 0, or -1 after "Invalid date"

#endif
