#include "filesave.h"

#include <cerrno>
#include <cstdlib>

#include "dos.h"

void (*filesave_seam)(int step) = nullptr;

namespace {

enum { PIECE = 8192 };  // at most this much written in place at once

void step(int at)
{
    if (filesave_seam) filesave_seam(at);
}

// Writes the bytes from start to end of the new contents to the same
// place in the file, in pieces that end where a piece of the given size
// ends: each write holds whole records. 1 when all of them were written.
int copy_range(const char *from, FILE *to, long start, long end, long piece)
{
    for (long at = start; at < end;) {
        long stop = (at / piece + 1) * piece;
        size_t len = (size_t)((stop < end ? stop : end) - at);
        step(SAVE_PLACING);
        if (std::fseek(to, at, SEEK_SET) != 0 || std::fwrite(from + at, 1, len, to) != len) return 0;
        at += (long)len;
    }
    return 1;
}

// The new contents, n bytes, over the old file in place, by one save at a
// time. The end beyond the old length comes first: a disk without room
// for it refuses the save before any old byte is overwritten.
int place(FILE *old, const char *neu, long n, long unit)
{
    if (dos_lock(old) != 0 || std::fseek(old, 0, SEEK_END) != 0) return 0;
    long o = std::ftell(old);
    if (o < 0) return 0;
    long piece = n > 0 ? n : 1;
    if (unit > 0) piece = (PIECE / unit > 0 ? PIECE / unit : 1) * unit;
    if (n > o && !copy_range(neu, old, o, n, piece)) {
        int saved = errno;
        dos_chsize(old, o);
        dos_commit(old);
        errno = saved;
        return 0;
    }
    if (!copy_range(neu, old, 0, n < o ? n : o, piece)) return 0;
    if (n < o && dos_chsize(old, n) != 0) return 0;
    return dos_commit(old) == 0;
}

}  // namespace

int file_begin(struct filesave *s, const char *name, const char *tempname, int create, long unit)
{
    s->f = s->old = nullptr;
    s->mem = nullptr;
    s->memlen = 0;
    s->unit = unit;
    s->temp[0] = '\0';
    if (dos_truename(name, s->name) != 0) return -1;
    // Opened for a check, nothing written: a regular file we may write.
    FILE *old = dos_fopen(s->name, "rb+");
    if (!old && !(errno == ENOENT && create)) return -1;

    char dir[MAXDIR];
    fnsplit(s->name, nullptr, dir, nullptr, nullptr);
    if (std::snprintf(s->temp, sizeof s->temp, "%s%s", dir, tempname) >= (int)sizeof s->temp) {
        if (old) std::fclose(old);
        s->temp[0] = '\0';
        errno = ENAMETOOLONG;
        return -1;
    }
    // A name of its own: another save beside this one, or a file of the
    // user's, is never taken or removed.
    s->f = dos_createtemp(s->temp, s->name);
    if (s->f) {
        if (old) std::fclose(old);
        step(SAVE_MADE);
        return 0;
    }
    s->temp[0] = '\0';
    // No file may be made beside it, but the file itself may be written:
    // the new contents gather in memory until they can be placed.
    if (old && (errno == EACCES || errno == EPERM)) {
        s->f = open_memstream(&s->mem, &s->memlen);
        if (s->f) {
            std::setvbuf(old, nullptr, _IONBF, 0);  // each piece one write
            s->old = old;
            step(SAVE_MADE);
            return 0;
        }
    }
    int saved = errno;
    if (old) std::fclose(old);
    errno = saved;
    return -1;
}

int file_replace(struct filesave *s, int ok)
{
    FILE *f = s->f;
    s->f = nullptr;
    step(SAVE_WRITTEN);
    if (s->old) {
        FILE *old = s->old;
        s->old = nullptr;
        if (std::fflush(f) != 0) ok = 0;
        if (ok) ok = place(old, s->mem, (long)s->memlen, s->unit);
        std::fclose(f);
        std::free(s->mem);
        s->mem = nullptr;
        if (std::fclose(old) != 0) ok = 0;
        return ok ? 0 : -1;
    }
    if (ok) ok = dos_commit(f) == 0;
    if (std::fclose(f) != 0) ok = 0;
    step(SAVE_COMMITTED);
    if (ok) ok = dos_rename(s->temp, s->name) == 0;
    if (!ok) {
        dos_remove(s->temp);  // made by this save, under a name of its own
        return -1;
    }
    step(SAVE_RENAMED);
    return dos_commitdir(s->name);
}
