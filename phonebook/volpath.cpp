#include "volpath.h"

#include <cstring>

char volpath[MAXPATH];

void set_volpath(const char *argv0)
{
    static char drive[MAXDRIVE], dir[MAXDIR];
    fnsplit(argv0, drive, dir, nullptr, nullptr);
    std::snprintf(volpath, sizeof volpath, "%s%s", drive, dir);
}
