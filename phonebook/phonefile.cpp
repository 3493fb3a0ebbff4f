// ringbox.dat: loading it into the ring and writing the ring back.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "dos.h"
#include "filesave.h"
#include "screen.h"
#include "telbook.h"
#include "volpath.h"

namespace {

// A text at its full width, byte for byte: the texts always have it
// (loading and the entry form keep it), and a 0 byte read from the file
// inside a field stays a 0 byte, not the end of the field.
char *put_text(char *out, const char *text, int width)
{
    std::memcpy(out, text, (size_t)width);
    return out + width;
}

void make_record(char *rec, const struct phone_base *p)
{
    char *o = put_text(rec, p->name, 40);
    o = put_text(o, p->a_c, 3);
    o = put_text(o, p->ph_num, 8);
    *o++ = p->long_dist;
    *o++ = 0x0A;
    *o = 0x0D;
}

void no_memory(void) { dialog("Not enough memory for phonelist", "hit any key to continue", 10, 3); }

// The system's reason, in a dialog: text on the error stream would land
// in the middle of the full screen.
void open_failed(int err)
{
    char text[75];  // as wide as a dialog at column 3 can be
    std::snprintf(text, sizeof text, "Error in file open: %s", std::strerror(err));
    dialog(text, "hit any key to continue", 10, 3);
}

}  // namespace

int loadfile(void)
{
    phonecount = 0;
    phonecut = 0;
    phonelist = phone_new();
    if (!phonelist) {
        // Nothing can be shown or kept; the file is left alone.
        no_memory();
        return -1;
    }
    // A new ring: the browser's view starts on it, nothing of an old one.
    thisphone = firstdisp = lastdisp = phonelist;
    botflag = upflag = downflag = 0;
    topflag = 1;

    char name[VOLFILE];
    volfile(name, "ringbox.dat");
    int newflag = 0;
    // Only a regular file is read or made: anything else under the name
    // (a FIFO would never answer) is a file that cannot be opened.
    FILE *f = dos_fopen(name, "rb");
    if (!f) {
        // Append mode creates a missing file and never truncates one that
        // exists but cannot be read.
        newflag = 1;
        f = dos_fopen(name, "ab");
        if (!f) fatal("Error Opening File, is the disk full?");
        std::fseek(f, 0, SEEK_END);
        if (std::ftell(f) != 0) fatal("Error Opening File, is the disk full?");
        std::fclose(f);
        return newflag;
    }

    struct phone_base *last = nullptr;
    int16_t counted = 0;
    int toomany = 0;
    for (;;) {
        char piece[PHONE_RECORD];
        size_t n = std::fread(piece, 1, sizeof piece, f);
        if (std::ferror(f)) {
            phonecut = 1;
            dialog("error reading file", "hit any key to continue", 10, 3);
            break;
        }
        if (n == 0) break;
        if (counted == INT16_MAX) {
            toomany = 1;
            break;
        }
        if (n < sizeof piece) {
            // A short last piece keeps what it has; the rest is blanks
            // and a local call, so a rewrite loses none of its bytes.
            std::memset(piece + n, ' ', sizeof piece - n);
            if (n < PHONE_FIELDS) piece[51] = 'n';
        }
        struct phone_base *p = phonelist;
        if (last) {
            p = phone_new();
            if (!p) {
                phonecut = 1;
                no_memory();
                break;
            }
            p->prev = last;
            last->next = p;
        }
        phone_take(p, piece);
        last = p;
        counted++;
    }
    std::fclose(f);
    phonecount = counted;
    if (last) {
        last->next = phonelist;
        phonelist->prev = last;
    }
    if (toomany) {
        // The count would wrap, and a rewrite with it lose the file.
        freering();
        dialog("Too many records in the phone book, not opened", "hit any key to continue", 10, 3);
        return -1;
    }
    return newflag;
}

int writefile(void)
{
    if (phonecut) {
        // The ring lacks the records that were not loaded.
        dialog("Phone book not loaded completely, changes not saved", "hit any key to continue", 10, 3);
        return -1;
    }
    char name[VOLFILE];
    volfile(name, "ringbox.dat");

    // The new file is written beside the old one and renamed over it, so
    // anyone reading ringbox.dat meanwhile sees the whole old or new file.
    struct filesave save;
    if (file_begin(&save, name, "ringbox-XXXXXX.tmp", 1, PHONE_RECORD) != 0) {
        open_failed(errno);
        fatal("Error Opening File for writing, Possibly the disk is full");
    }
    int ok = 1;
    struct phone_base *p = phonelist;
    for (int16_t i = 0; ok && i < phonecount; i++, p = p->next) {
        char rec[PHONE_RECORD];
        make_record(rec, p);
        ok = std::fwrite(rec, 1, sizeof rec, save.f) == sizeof rec;  // short: disk full
    }
    if (file_replace(&save, ok) != 0) fatal("error writing file");
    return 0;
}
