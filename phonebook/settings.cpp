// ringbox.par: the first line holds port, parity, data bits, stop bits
// and speed in 13 bytes (CR LF included), then five lines of text, each
// ended by CR LF, all read and written in binary mode.
#include <cstdio>
#include <cstring>

#include "dos.h"
#include "filesave.h"
#include "parfile.h"
#include "screen.h"
#include "settings.h"
#include "volpath.h"

PARAMREC paramrcd;

// The defaults, stated once: the editor's when ringbox.par is missing, and
// the first ringbox.par of a new installation (param_create).
const PARAMREC param_defaults = {"COM1", "2400", "N", "8", "1", "ATZ\\rAT&F", "ATS7=10", "ATDT", "ATDT0", ",,,,01"};

namespace {

constexpr size_t TEXTMAX = 20;  // characters of a text line

// A field of the first line takes the bytes of it that were read, so that
// writing it back keeps them; its own terminator stays after a whole one.
// A field with none read keeps its value.
void take_short(char *field, const char *line, size_t at, size_t width, size_t got)
{
    if (at >= got) return;
    size_t n = got - at < width ? got - at : width;
    std::memcpy(field, line + at, n);
    if (n < width) field[n] = '\0';
}

// The five lines of the block. A line longer than its field keeps its
// first 20 characters; fields after the block's end keep their values.
void take_lines(const char *block, size_t got)
{
    char *fields[PAR_LINES] = {paramrcd.string1, paramrcd.string2, paramrcd.prefix, paramrcd.prefixl, paramrcd.suffix};
    struct par_line lines[PAR_LINES];
    int n = par_lines(block, got, 0, lines);
    for (int f = 0; f < n; f++) {
        size_t len = lines[f].len < TEXTMAX ? lines[f].len : TEXTMAX;
        std::memcpy(fields[f], lines[f].text, len);
        fields[f][len] = '\0';
    }
}

// A field of the first line at its width: blanks where it is short, so
// the line keeps its layout even for a damaged record.
void put_short(char *out, const char *field, size_t width)
{
    size_t n = strnlen(field, width);
    std::memcpy(out, field, n);
    std::memset(out + n, ' ', width - n);
}

}  // namespace

int16_t getparams(void)
{
    char name[VOLFILE];
    volfile(name, "ringbox.par");
    // Only a regular file is read or made: anything else under the name
    // (a FIFO would never answer) is a file that cannot be opened.
    FILE *f = dos_fopen(name, "rb");
    if (!f) {
        // Append mode creates a missing file and never truncates one that
        // exists but cannot be read.
        f = dos_fopen(name, "ab");
        if (!f) fatal("Error Opening File, is the disk full?");
        std::fseek(f, 0, SEEK_END);
        if (std::ftell(f) != 0) fatal("Error Opening File, is the disk full?");
        paramrcd = param_defaults;
        std::fclose(f);
        return 0;
    }
    char line[PAR_FIRSTLINE];
    size_t got = std::fread(line, 1, sizeof line, f);
    if (got > 0) {
        take_short(paramrcd.port, line, 0, 4, got);
        take_short(paramrcd.parity, line, 4, 1, got);
        take_short(paramrcd.bits, line, 5, 1, got);
        take_short(paramrcd.stop, line, 6, 1, got);
        take_short(paramrcd.baud, line, 7, 4, got);
    }
    char block[PAR_BLOCK];
    got = std::fread(block, 1, sizeof block, f);
    if (got > 0) take_lines(block, got);
    return (int16_t)std::fclose(f);
}

namespace {

// Writes rec to ringbox.par through a new file renamed over it; create is
// 1 when a missing ringbox.par may be made. 0 when written; otherwise the
// message of what failed.
const char *write_record(const PARAMREC *rec, int create)
{
    char name[VOLFILE];
    volfile(name, "ringbox.par");

    // The new settings go to a file of their own, renamed over the old one
    // once they are on the disk, so a crash leaves the old file or the new
    // one, never a truncated one.
    struct filesave save;
    if (file_begin(&save, name, "ringbox-XXXXXX.pnw", create, 0) != 0) return "Error Opening File, Is the disk full?";
    FILE *f = save.f;

    char line[PAR_FIRSTLINE];
    put_short(line, rec->port, 4);
    put_short(line + 4, rec->parity, 1);
    put_short(line + 5, rec->bits, 1);
    put_short(line + 6, rec->stop, 1);
    put_short(line + 7, rec->baud, 4);
    line[11] = '\r';
    line[12] = '\n';
    if (std::fwrite(line, 1, sizeof line, f) != sizeof line) {  // short: disk full
        file_replace(&save, 0);
        return "error writing parameter file";
    }

    const char *texts[5] = {rec->string1, rec->string2, rec->prefix, rec->prefixl, rec->suffix};
    int ok = 1;
    for (int i = 0; ok && i < 5; i++) {
        char out[TEXTMAX + 3];
        int n = std::snprintf(out, sizeof out, "%.*s\r\n", (int)TEXTMAX, texts[i]);
        ok = std::fwrite(out, 1, (size_t)n, f) == (size_t)n;
    }
    if (file_replace(&save, ok) != 0) return "Error writing parameter file";
    return nullptr;
}

}  // namespace

int16_t writeparams(void)
{
    // The settings file must exist and be writable, as when it was opened
    // for writing in place.
    const char *failed = write_record(&paramrcd, 0);
    if (failed) fatal(failed);
    return 0;
}

int16_t param_create(void)
{
    char name[VOLFILE];
    volfile(name, "ringbox.par");
    FILE *f = dos_fopen(name, "rb");
    if (f) {
        std::fclose(f);
        return 1;
    }
    return write_record(&param_defaults, 1) ? -1 : 0;
}
