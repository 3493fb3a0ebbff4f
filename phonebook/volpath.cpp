#include "volpath.h"

#include <cstdio>
#include <cstring>

char volpath[MAXPATH];

void set_volpath(const char *argv0)
{
    static char drive[MAXDRIVE], dir[MAXDIR];
    fnsplit(argv0, drive, dir, nullptr, nullptr);
    // Cut to fit, as a DOS path never needs: lengths counted, so that no
    // fortified copy suspects a truncation it cannot see is meant.
    size_t n = std::strlen(drive), m = std::strlen(dir);
    if (n > sizeof volpath - 1) n = sizeof volpath - 1;
    if (m > sizeof volpath - 1 - n) m = sizeof volpath - 1 - n;
    std::memcpy(volpath, drive, n);
    std::memcpy(volpath + n, dir, m);
    volpath[n + m] = '\0';
}

void volfile(char *out, const char *name) { std::snprintf(out, VOLFILE, "%s%s", volpath, name); }
