// The phone book's host: the editor's routines it calls back.
#include "telbook.h"

namespace {

int no_menu(void) { return 0; }

int blank_entry(void) { return ins_phone(); }

struct telbook_host host = {blank_entry, no_menu};

}  // namespace

void telbook_set_host(const struct telbook_host *h) { host = *h; }

int telbook_callins(void) { return host.callins(); }

int telbook_exec2(void) { return host.exec2(); }
