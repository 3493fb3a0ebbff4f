#include "filesave.h"

#include "dos.h"

int file_replace(FILE *f, const char *temp, const char *name, int ok)
{
    if (ok) ok = dos_commit(f) == 0;
    if (std::fclose(f) != 0) ok = 0;
    if (ok) ok = std::rename(temp, name) == 0;
    if (!ok) {
        std::remove(temp);
        return -1;
    }
    return 0;
}
