#include "volpath.h"

#include <cstdio>
#include <cstring>

char volpath[MAXPATH];

void set_volpath(const char *argv0)
{
    static char drive[MAXDRIVE], dir[MAXDIR];
    fnsplit(argv0, drive, dir, nullptr, nullptr);
    volpath[0] = '\0';
    std::strncat(volpath, drive, sizeof volpath - 1);
    std::strncat(volpath, dir, sizeof volpath - 1 - std::strlen(volpath));
}

void volfile(char *out, const char *name) { std::snprintf(out, VOLFILE, "%s%s", volpath, name); }
