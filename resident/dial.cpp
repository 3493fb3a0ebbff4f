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
int never(void) { return 0; }  // asked of no local call
struct dial_host host = {dialog_error, &always_local, never, nullptr, 0};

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

int dial_call(const char *number, const char *pfx)
{
    if (!whole(modemstring1) || !whole(modemstring2) || !whole(pfx)) return DIAL_NOT_MADE;
    // Two calls on one modem would ring both numbers and log both: the
    // second is not dialed at all.
    if (com_claim(mainport) == 0) {
        dial_error("Modem in use, number not dialed");
        return DIAL_NOT_MADE;
    }
    com_setup(mainport, mainbaud, mainbits, mainpar, mainstop);
    if (!com_puts(mainport, modemstring1)) return DIAL_NOT_MADE;
    delay(300);
    if (!com_puts(mainport, modemstring2)) return DIAL_NOT_MADE;
    delay(300);

    // A dial string cut short would ring someone else: one that does not
    // fit is not dialed at all.
    char dialstr[DIALSTR_MAX + 1] = "";
    int fits = add(dialstr, pfx) && add(dialstr, number);
    if (fits && *host.localcall == 0 && host.ask_suffix()) {
        if (!whole(suffix)) return DIAL_NOT_MADE;
        fits = add(dialstr, suffix);
    }
    if (!fits) {
        dial_error("Dial string too long, number not dialed");
        return DIAL_NOT_MADE;
    }
    pickup_ready(mainport);
    if (!com_puts(mainport, dialstr)) return DIAL_NOT_MADE;
    if (host.dialing) host.dialing(dialstr);
    // A modem that says the call failed is believed: no call is logged
    // that was not made.
    char answer[MODEM_ANSWER_SIZE];
    int answered = pickup(mainport, dialstr, answer, host.pickup_wait);
    if (answered < 0) {
        char msg[80];
        modem_result_text(answer, msg, sizeof msg);
        dial_error(msg);
        return DIAL_REFUSED;
    }
    int made = answered ? DIAL_MADE : DIAL_MADE | DIAL_UNANSWERED;
    return log_call(number) == 0 ? made | DIAL_LOGGED : made;
}

}  // namespace

int dial_number(const char *number, const char *pfx)
{
    int made = dial_call(number, pfx);
    com_release(mainport);
    return made;
}
