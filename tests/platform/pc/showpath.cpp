// Prints argument 0 and its fnsplit parts, then ends with exit status -1:
// for the DOS runtime test. "showpath NAME": then waits for a line on
// standard input and writes NAME in the program's directory through
// dos_fopen, as a save does after the start.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos.h"

int main(int argc, char **argv)
{
    if (dos_start(argc, argv) != 0) return 1;
    static char drive[MAXDRIVE], dir[MAXDIR], name[MAXFILE], ext[MAXEXT];
    int flags = fnsplit(argv[0], drive, dir, name, ext);
    std::printf("%s|%s|%s|%s|%s|%d\n", argv[0], drive, dir, name, ext, flags);
    std::fflush(stdout);
    if (argc > 1) {
        char line[16];
        if (!std::fgets(line, sizeof line, stdin)) return 2;
        static char file[MAXPATH + MAXFILE];
        std::snprintf(file, sizeof file, "%s%s", dir, argv[1]);
        FILE *f = dos_fopen(file, "wb");
        if (!f || std::fputs("written\n", f) < 0 || std::fclose(f) != 0) return 3;
    }
    std::exit(-1);
}
