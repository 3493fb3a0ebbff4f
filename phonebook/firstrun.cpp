#include "firstrun.h"

#include <cstdio>

#include "dos.h"
#include "settings.h"
#include "volpath.h"

void first_run(void)
{
    if (!dos_progdir_data()) return;
    // The dialer reads the settings at every pop-up: a missing file would
    // be an error there before the user has ever started the editor. Made
    // by whichever start comes first to need them.
    static int16_t made = param_create();
    if (made == 1) return;
    if (made < 0) {
        std::printf("Your phone book, settings and call log are kept in %s\n"
                    "  (the default settings could not be written there)\n",
                    volpath);
    } else {
        std::printf("Your phone book, settings and call log are kept in %s\n"
                    "  (the default settings are now in %sringbox.par)\n",
                    volpath, volpath);
    }
    std::fflush(stdout);
}
