// Loads the phone book of the directory argv[1] and rewrites it without
// end, every name carrying the next generation number. Writes "r" to
// standard output once the first rewrite is done. Run and killed by the
// kill test.
#include <cstdio>
#include <cstring>

#include "headless.h"
#include "telbook.h"
#include "volpath.h"

int main(int argc, char **argv)
{
    if (argc < 2) return 2;
    headless_reset();
    std::snprintf(volpath, sizeof volpath, "%s/", argv[1]);
    for (bool told = false;; told = true) {
        if (loadfile() != 0 || phonecount != 100) return 3;
        long gen = 0;
        if (std::sscanf(phonelist->name, "Entry %*d gen %ld", &gen) != 1) return 4;
        phone_base *p = phonelist;
        for (int i = 0; i < phonecount; i++, p = p->next) {
            char name[41];
            std::snprintf(name, sizeof name, "Entry %03d gen %08ld", i, gen + 1);
            std::memset(p->name, ' ', 40);
            std::memcpy(p->name, name, std::strlen(name));
        }
        writefile();
        freering();
        if (!told) {
            std::fputs("r", stdout);
            std::fflush(stdout);
        }
    }
}
