// The phone book screen: load, browse, free.
#include "screen.h"
#include "telbook.h"

// Saves a newly created book's first entry before browsing starts.
void readfile(void)
{
    int newflag = loadfile();
    // On -1 loadfile has already freed the ring, so freering is skipped.
    if (newflag < 0) return;
    if (phonecount == 0 && newflag == 1) {
        dialog("File does not exist... Creating, Now going into auto insert mode", "hit any key to continue", 10, 3);
        telbook_callins();
        writefile();
    }
    showlist();
    freering();
}
