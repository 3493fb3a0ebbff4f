// Prints argument 0 and its fnsplit parts, then ends with exit status -1:
// for the DOS runtime test.
#include <cstdio>
#include <cstdlib>

#include "dos.h"

int main(int argc, char **argv)
{
    if (dos_start(argc, argv) != 0) return 1;
    static char drive[MAXDRIVE], dir[MAXDIR], name[MAXFILE], ext[MAXEXT];
    int flags = fnsplit(argv[0], drive, dir, name, ext);
    std::printf("%s|%s|%s|%s|%s|%d\n", argv[0], drive, dir, name, ext, flags);
    std::fflush(stdout);
    std::exit(-1);
}
