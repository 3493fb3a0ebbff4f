// parinit DIR: a new installation's settings. Creates DIR/ringbox.par with
// the editor's default settings when it is missing; an existing one is
// left as it is. Exit 0, or a message and exit 1 when it cannot be written.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "settings.h"
#include "volpath.h"

int main(int argc, char *argv[])
{
    if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
        std::fprintf(stderr,
                     "usage: parinit DIR\n  creates DIR/ringbox.par with the default settings when it is missing\n");
        return 1;
    }
    std::string dir = argv[1];
    if (dir.back() != '/') dir += '/';
    if (dir.size() >= sizeof volpath) {
        std::fprintf(stderr, "parinit: %s: the path is too long\n", argv[1]);
        return 1;
    }
    struct stat st;
    errno = 0;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "parinit: %s: %s\n", argv[1], errno ? std::strerror(errno) : "not a directory");
        return 1;
    }
    // The settings module finds its file through volpath, the program
    // directory it is meant for.
    std::strcpy(volpath, dir.c_str());
    errno = 0;
    if (param_create() < 0) {
        std::fprintf(stderr, "parinit: cannot write %sringbox.par: %s\n", dir.c_str(),
                     errno ? std::strerror(errno) : "write failed");
        return 1;
    }
    return 0;
}
