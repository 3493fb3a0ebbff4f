#include "filesave.h"

#include <cerrno>
#include <cstring>

#include "dos.h"

namespace {

// A new file under tempname, never one that was there before: a leftover
// of a save cut short, or anything planted under that name, is removed
// first (a link, not what it leads to).
FILE *create_temp(const struct filesave *s)
{
    FILE *f = dos_createnew(s->temp, s->name);
    if (!f && errno == EEXIST && std::remove(s->temp) == 0) f = dos_createnew(s->temp, s->name);
    return f;
}

} // namespace

int file_begin(struct filesave *s, const char *name, const char *tempname, int create)
{
    s->f = nullptr;
    s->temp[0] = '\0';
    if (dos_truename(name, s->name) != 0) return -1;
    FILE *old = std::fopen(s->name, "rb+");  // opened for a check, nothing written
    if (!old && !(errno == ENOENT && create)) return -1;

    char dir[MAXDIR];
    fnsplit(s->name, nullptr, dir, nullptr, nullptr);
    if (std::snprintf(s->temp, sizeof s->temp, "%s%s", dir, tempname) >= (int)sizeof s->temp) {
        if (old) std::fclose(old);
        errno = ENAMETOOLONG;
        return -1;
    }
    s->f = create_temp(s);
    if (s->f) {
        if (old) std::fclose(old);
        return 0;
    }
    // No file may be made beside it, but the file itself may be written.
    if (old && (errno == EACCES || errno == EPERM)) {
        s->f = old;
        s->temp[0] = '\0';
        return 0;
    }
    int saved = errno;
    if (old) std::fclose(old);
    s->temp[0] = '\0';
    errno = saved;
    return -1;
}

int file_replace(struct filesave *s, int ok)
{
    FILE *f = s->f;
    s->f = nullptr;
    if (!s->temp[0]) {
        // In place: what is left of the old contents past the new is cut.
        if (ok) ok = dos_chsize(f, std::ftell(f)) == 0 && dos_commit(f) == 0;
        if (std::fclose(f) != 0) ok = 0;
        return ok ? 0 : -1;
    }
    if (ok) ok = dos_commit(f) == 0;
    if (std::fclose(f) != 0) ok = 0;
    if (ok) ok = std::rename(s->temp, s->name) == 0;
    if (!ok) {
        std::remove(s->temp);
        return -1;
    }
    return dos_commitdir(s->name);
}
