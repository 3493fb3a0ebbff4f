// The resident reader of ringbox.par: the first line becomes the BIOS
// serial codes, the five text lines the modem strings and prefixes, with
// "\r" and "\n" turned into real control characters.
#include <cstdio>
#include <cstring>

#include "dial.h"
#include "dos.h"
#include "parfile.h"
#include "volpath.h"

int16_t mainport, mainbaud, mainpar, mainbits, mainstop;
char modemstring1[MODEMSTR_SIZE], modemstring2[MODEMSTR_SIZE];
char prefix[PREFIX_SIZE], prefixl[PREFIX_SIZE], suffix[PREFIX_SIZE];

namespace {

struct code_text {
    const char *text;
    int16_t code;
};

const code_text ports[] = {{"COM1", 0}, {"COM2", 1}, {"COM3", 2}, {"COM4", 3}};
const code_text parities[] = {{"N", 0x00}, {"E", 0x18}, {"O", 0x08}};
const code_text databits[] = {{"8", 0x03}, {"7", 0x02}};
const code_text stopbits[] = {{"1", 0x00}, {"2", 0x04}};
const code_text speeds[] = {{"0110", 0x00}, {"0150", 0x20}, {"0300", 0x40}, {"0600", 0x60},
                            {"1200", 0x80}, {"2400", 0xA0}, {"4800", 0xC0}, {"9600", 0xE0}};

// Sets *code from the width characters at field when they are one of the
// texts; otherwise the code stays and the message is shown.
template <size_t N>
void decode(const char *field, size_t width, const code_text (&table)[N], int16_t *code, const char *msg)
{
    for (const code_text &t : table) {
        if (std::memcmp(field, t.text, width) == 0) {
            *code = t.code;
            return;
        }
    }
    dial_error(msg);
}

// The five text settings in file order, with the names the editor's
// form gives them; cut is 1 while the field holds less than its line.
struct setting {
    char *field;
    size_t size;
    const char *name;
    int cut;
};

setting texts[PAR_LINES] = {
    {modemstring1, sizeof modemstring1, "First Modem Initialization String", 0},
    {modemstring2, sizeof modemstring2, "Second Modem Initialization String", 0},
    {prefix, sizeof prefix, "Local Dialing Prefix", 0},
    {prefixl, sizeof prefixl, "Long Distance Dialing Prefix", 0},
    {suffix, sizeof suffix, "Long Distance Dialing Suffix", 0},
};

// One line of the block into a field of size bytes: escapes become
// control characters, the text is cut where the field is full. 1 when
// it was cut.
int take_line(char *field, size_t size, const char *from, size_t len)
{
    size_t n = 0, i = 0;
    for (; i < len && n + 1 < size; i++) {
        char c = from[i];
        if (c == '\\' && i + 1 < len && (from[i + 1] == 'r' || from[i + 1] == 'n')) {
            c = from[++i] == 'r' ? '\r' : '\n';
        }
        field[n++] = c;
    }
    field[n] = '\0';
    return i < len;
}

// Which file, and who makes it: the line after the system's message,
// the name cut at its front where the dialog has no room for it.
void missing_file(const char *name)
{
    enum { ROOM = 74 };  // a dialog at column 3 ends by column 79
    const char tail[] = ": telbook writes it";
    size_t n = std::strlen(name), keep = ROOM - (sizeof tail - 1);
    char msg[ROOM + 1];
    if (n <= keep) std::snprintf(msg, sizeof msg, "%s%s", name, tail);
    else std::snprintf(msg, sizeof msg, "...%s%s", name + n - (keep - 3), tail);
    dial_error(msg);
}

}  // namespace

const char *setting_cut(const char *field)
{
    for (const setting &s : texts)
        if (s.field == field && s.cut) return s.name;
    return nullptr;
}

void read_settings(void)
{
    char name[VOLFILE];
    volfile(name, "ringbox.par");
    // A regular file only: a FIFO's open would wait for ever.
    FILE *f = dos_fopen(name, "rb");
    if (!f) {
        dial_error("Error Opening File\n");
        missing_file(name);
        return;
    }

    // A short first line reads as blanks where it has no bytes, which no
    // field accepts.
    char line[PAR_FIRSTLINE];
    std::memset(line, ' ', sizeof line);
    if (std::fread(line, 1, sizeof line, f) > 0) {
        decode(line, 4, ports, &mainport, "RINGBOX only supports coms 1, 2, 3, or 4");
        decode(line + 4, 1, parities, &mainpar, "RINGBOX only supports Even, Odd, or No parity");
        decode(line + 5, 1, databits, &mainbits, "RINGBOX only supports 7 or 8 data bits");
        decode(line + 6, 1, stopbits, &mainstop, "RINGBOX only supports 1 or 2 stop bits");
        decode(line + 7, 4, speeds, &mainbaud, "RINGBOX does not support your baud rate");
    }

    // The fields after the block's end keep what they held; when the file
    // goes on past the block, they and a line the block's end cuts are
    // not what the file says.
    char block[PAR_BLOCK];
    size_t got = std::fread(block, 1, sizeof block, f);
    int more = got == sizeof block && std::fgetc(f) != EOF;
    struct par_line lines[PAR_LINES];
    int n = par_lines(block, got, more, lines);
    for (int i = 0; i < PAR_LINES; i++) {
        setting &s = texts[i];
        if (i < n) s.cut = take_line(s.field, s.size, lines[i].text, lines[i].len) || !lines[i].whole;
        else if (more) s.cut = 1;
    }
    std::fclose(f);
}
