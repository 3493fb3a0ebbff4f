// Dialing: port set-up, the two modem strings, the dial string, the
// pick-up message and the log line.
#include <cstdio>
#include <cstring>

#include "dial.h"
#include "dos.h"
#include "screen.h"

namespace {

void dialog_error(const char *msg) { dialog(msg, "hit any key to exit", 10, 3); }

const int16_t always_local = 1;
struct dial_host host = {dialog_error, &always_local};

// Appends text to the dial string; 0 when it does not fit.
int add(char *dialstr, const char *text)
{
    size_t have = std::strlen(dialstr), n = std::strlen(text);
    if (have + n > DIALSTR_MAX) return 0;
    std::memcpy(dialstr + have, text, n + 1);
    return 1;
}

// A setting cut short would send a cut command or ring someone else: a
// call that needs one is refused. 1 when the field is whole.
int whole(const char *field)
{
    const char *name = setting_cut(field);
    if (!name) return 1;
    char msg[80];
    std::snprintf(msg, sizeof msg, "%s too long, number not dialed", name);
    dial_error(msg);
    return 0;
}

}  // namespace

void dial_set_host(const struct dial_host *h) { host = *h; }

void dial_error(const char *msg) { host.show_error(msg); }

namespace {

void dial_call(const char *number, const char *pfx)
{
    if (!whole(modemstring1) || !whole(modemstring2) || !whole(pfx)) return;
    com_setup(mainport, mainbaud, mainbits, mainpar, mainstop);
    if (!com_puts(mainport, modemstring1)) return;
    delay(300);
    if (!com_puts(mainport, modemstring2)) return;
    delay(300);

    // A dial string cut short would ring someone else: one that does not
    // fit is not dialed at all.
    char dialstr[DIALSTR_MAX + 1] = "";
    int fits = add(dialstr, pfx) && add(dialstr, number);
    if (fits && *host.localcall == 0 &&
        dialog("Do you want to attach your long", "distance suffix to the number?(Y/N)", 10, 4)) {
        if (!whole(suffix)) return;
        fits = add(dialstr, suffix);
    }
    if (!fits) {
        dial_error("Dial string too long, number not dialed");
        return;
    }
    pickup_ready(mainport);
    if (!com_puts(mainport, dialstr)) return;
    // A modem that says the call failed is believed: no call is logged
    // that was not made.
    char answer[MODEM_ANSWER_SIZE];
    if (pickup(mainport, dialstr, answer) != 0) {
        char msg[80];
        modem_result_text(answer, msg, sizeof msg);
        dial_error(msg);
        return;
    }
    log_call(number);
}

}  // namespace

void dial_number(const char *number, const char *pfx)
{
    dial_call(number, pfx);
    com_release(mainport);
}
