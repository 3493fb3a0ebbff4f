/*
 * Cuts a block at CR LF pairs into lines that point into it, copying nothing.
 */
#include "parfile.h"

int par_lines(const char *block, size_t got, int more, struct par_line lines[PAR_LINES])
{
    size_t at = 0;
    int n = 0;
    for (; n < PAR_LINES && at < got; n++) {
        size_t end = at;
        while (end < got && !(block[end] == '\r' && end + 1 < got && block[end + 1] == '\n')) end++;
        lines[n].text = block + at;
        lines[n].len = end - at;
        lines[n].whole = end < got || !more;
        // After an unended last line this passes got, ending the loop.
        at = end + 2;
    }
    return n;
}
