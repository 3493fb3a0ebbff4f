// ringbox.par: the first line holds port, parity, data bits, stop bits
// and speed in 13 bytes (CR LF included), then five lines of text, each
// ended by CR LF, all read and written in binary mode.
#include <cstdio>
#include <cstring>

#include "dos.h"
#include "filesave.h"
#include "screen.h"
#include "settings.h"
#include "volpath.h"

PARAMREC paramrcd;

// The defaults, stated once: the editor's when ringbox.par is missing, and
// the first ringbox.par of a new installation (param_create).
const PARAMREC param_defaults = {"COM1", "2400", "N", "8", "1", "ATZ\\rAT&F", "ATS7=10", "ATDT", "ATDT0", ",,,,01"};

namespace {

enum { FIRSTLINE = 13, BLOCK = 110 };
constexpr size_t TEXTMAX = 20;  // characters of a text line

// A field of the first line is taken only when all its bytes were read;
// its own terminator stays.
void take_short(char *field, const char *line, size_t at, size_t width, size_t got)
{
    if (at + width <= got) std::memcpy(field, line + at, width);
}

// The five lines of the block, split at CR LF. A line longer than its
// field keeps its first 20 characters; a last line without CR LF still
// counts; fields after the block's end keep their values.
void take_lines(const char *block, size_t got)
{
    char *fields[5] = {paramrcd.string1, paramrcd.string2, paramrcd.prefix, paramrcd.prefixl, paramrcd.suffix};
    size_t at = 0;
    for (int f = 0; f < 5 && at < got; f++) {
        size_t end = at;
        while (end < got && !(block[end] == '\r' && end + 1 < got && block[end + 1] == '\n')) end++;
        size_t n = end - at < TEXTMAX ? end - at : TEXTMAX;
        std::memcpy(fields[f], block + at, n);
        fields[f][n] = '\0';
        at = end + 2;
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

} // namespace

int16_t getparams(void)
{
    char name[VOLFILE];
    volfile(name, "ringbox.par");
    FILE *f = std::fopen(name, "rb");
    if (!f) {
        // Append mode creates a missing file and never truncates one that
        // exists but cannot be read.
        f = std::fopen(name, "ab");
        if (!f) fatal("Error Opening File, is the disk full?");
        std::fseek(f, 0, SEEK_END);
        if (std::ftell(f) != 0) fatal("Error Opening File, is the disk full?");
        paramrcd = param_defaults;
        std::fclose(f);
        return 0;
    }
    char line[FIRSTLINE];
    size_t got = std::fread(line, 1, sizeof line, f);
    if (got > 0) {
        take_short(paramrcd.port, line, 0, 4, got);
        take_short(paramrcd.parity, line, 4, 1, got);
        take_short(paramrcd.bits, line, 5, 1, got);
        take_short(paramrcd.stop, line, 6, 1, got);
        take_short(paramrcd.baud, line, 7, 4, got);
    }
    char block[BLOCK];
    got = std::fread(block, 1, sizeof block, f);
    if (got > 0) take_lines(block, got);
    return (int16_t)std::fclose(f);
}

namespace {

// Writes rec to ringbox.par through ringbox.pnw renamed over it. 0 when
// written; otherwise the message of what failed.
const char *write_record(const PARAMREC *rec)
{
    char name[VOLFILE], temp[VOLFILE];
    volfile(name, "ringbox.par");
    volfile(temp, "ringbox.pnw");

    // The new settings go to a file of their own, renamed over the old one
    // once they are on the disk, so a crash leaves the old file or the new
    // one, never a truncated one.
    FILE *f = std::fopen(temp, "wb");
    if (!f) return "Error Opening File, Is the disk full?";

    char line[FIRSTLINE];
    put_short(line, rec->port, 4);
    put_short(line + 4, rec->parity, 1);
    put_short(line + 5, rec->bits, 1);
    put_short(line + 6, rec->stop, 1);
    put_short(line + 7, rec->baud, 4);
    line[11] = '\r';
    line[12] = '\n';
    if (std::fwrite(line, 1, sizeof line, f) != sizeof line) {  // short: disk full
        std::fclose(f);
        std::remove(temp);
        return "error writing parameter file";
    }

    const char *texts[5] = {rec->string1, rec->string2, rec->prefix, rec->prefixl, rec->suffix};
    int ok = 1;
    for (int i = 0; ok && i < 5; i++) {
        char out[TEXTMAX + 3];
        int n = std::snprintf(out, sizeof out, "%.*s\r\n", (int)TEXTMAX, texts[i]);
        ok = std::fwrite(out, 1, (size_t)n, f) == (size_t)n;
    }
    if (file_replace(f, temp, name, ok) != 0) return "Error writing parameter file";
    return nullptr;
}

} // namespace

int16_t writeparams(void)
{
    char name[VOLFILE];
    volfile(name, "ringbox.par");
    // The settings file must exist and be writable, as when it was opened
    // for writing in place.
    FILE *f = std::fopen(name, "rb+");
    if (!f) fatal("Error Opening File, Is the disk full?");
    std::fclose(f);
    const char *failed = write_record(&paramrcd);
    if (failed) fatal(failed);
    return 0;
}

int16_t param_create(void)
{
    char name[VOLFILE];
    volfile(name, "ringbox.par");
    FILE *f = std::fopen(name, "rb");
    if (f) {
        std::fclose(f);
        return 1;
    }
    return write_record(&param_defaults) ? -1 : 0;
}
