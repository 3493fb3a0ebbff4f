// The settings form: ringbox.par loaded into paramrcd, its ten settings
// edited in place, the five line settings checked, the file written back
// whatever key ended the form.
#include <cstring>

#include "editor.h"
#include "entry.h"
#include "screen.h"
#include "settings.h"

static const char msk4[] = "____";
static const char msk1[] = "_";
static const char msk20[] = "____________________";

// 0 when the buffer starts with one of the values (over len characters,
// case counts); otherwise msg in a dialog and -1.
static int16_t one_of(const char *bf, const char *const *values, size_t len, const char *msg)
{
    for (; *values; values++)
        if (std::strncmp(bf, *values, len) == 0) return 0;
    dialog(msg, "Hit any key to continue", 10, 3);
    return -1;
}

int16_t validate_port(char *bf, int16_t)
{
    static const char *const v[] = {"COM1", "COM2", "COM3", "COM4", nullptr};
    return one_of(bf, v, 4, "Enter COM1, COM2, COM3 or COM4");
}

int16_t validate_parity(char *bf, int16_t)
{
    static const char *const v[] = {"N", "E", "O", nullptr};
    return one_of(bf, v, 1, "Enter E(Even), O(Odd), or N(No) parity");
}

int16_t validate_bits(char *bf, int16_t)
{
    static const char *const v[] = {"7", "8", nullptr};
    return one_of(bf, v, 1, "Enter 7 or 8 data bits");
}

int16_t validate_stop(char *bf, int16_t)
{
    static const char *const v[] = {"1", "2", nullptr};
    return one_of(bf, v, 1, "Enter 1 or 2 stop bits");
}

// All eight speeds the dialer knows, though the prompt names three.
int16_t validate_baud(char *bf, int16_t)
{
    static const char *const v[] = {"0110", "0150", "0300", "0600", "1200", "2400", "4800", "9600", nullptr};
    return one_of(bf, v, 4, "Enter 300, 1200, or 2400 baud");
}

// The window with its text and fields, or null (said so) when it cannot
// be made. The window manager keeps it on the screen: rows 4 to 24.
static WINDOW *settings_form(void)
{
    WINDOW *wnd = form_window(5, 5, 21, 70, " Parameters Entry ");
    if (!wnd) return nullptr;

    static const struct {
        int16_t col, row;
        const char *text;
    } texts[] = {
        {15, 0, "Enter requested data into the fields"},
        {5, 2, "Port (COM 1,2,3, or 4):"},
        {5, 4, "Parity (N,E, or O):"},
        {5, 6, "Data Bits (7 or 8):"},
        {5, 8, "Stop Bits (1 or 2):"},
        {5, 10, "Baud Rate (300, 1200 or 2400):"},
        {10, 12, "Modem Command strings (enter '\\r' for carriage return)"},
        {5, 14, "First Modem Initialization String:"},
        {5, 15, "Second Modem Initialization String:"},
        {5, 16, "Local Dialing Prefix:"},
        {5, 17, "Long Distance Dialing Prefix:"},
        {5, 18, "Long Distance Dialing Suffix:"},
    };
    for (const auto &t : texts) wprompt(wnd, t.col, t.row, t.text);

    static const struct {
        int16_t row;
        const char *mask;
        char *buffer;
        int16_t type;
        int16_t (*valid)(char *, int16_t);
    } fields[] = {
        // clang-format off
        {2, msk4, paramrcd.port, 'A', validate_port},
        {4, msk1, paramrcd.parity, 'A', validate_parity},
        {6, msk1, paramrcd.bits, '9', validate_bits},
        {8, msk1, paramrcd.stop, '9', validate_stop},
        {10, msk4, paramrcd.baud, 'Z', validate_baud},
        {14, msk20, paramrcd.string1, 'a', nullptr},
        {15, msk20, paramrcd.string2, 'a', nullptr},
        {16, msk20, paramrcd.prefix, 'a', nullptr},
        {17, msk20, paramrcd.prefixl, 'a', nullptr},
        {18, msk20, paramrcd.suffix, 'a', nullptr},
        // clang-format on
    };
    init_template(wnd);
    for (const auto &f : fields) {
        FIELD *fld = establish_field(wnd, 42, f.row, f.mask, f.buffer, f.type);
        if (!fld) return form_given_up(wnd);
        fld->fvalid = f.valid;
    }
    return wnd;
}

void parament(void)
{
    getparams();
    WINDOW *wnd = settings_form();
    if (wnd) data_entry(wnd);
    // Written even when the form could not be made: a file getparams has
    // just created empty gets the defaults, an existing one its own bytes.
    writeparams();
    if (wnd) delete_window(wnd);
}
