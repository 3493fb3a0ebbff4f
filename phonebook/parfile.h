// The layout of ringbox.par that both of its readers share: a first line
// of 13 bytes, then a block of at most 110 bytes holding five text lines,
// each ended by CR LF.
#ifndef RINGBOX_PARFILE_H
#define RINGBOX_PARFILE_H

#include <cstddef>

enum { PAR_FIRSTLINE = 13, PAR_BLOCK = 110, PAR_LINES = 5 };

// One text line of the block, its CR LF left out. whole is 0 when the
// line runs into the end of a block that the file goes on past: the rest
// of it was never read.
struct par_line {
    const char *text;
    size_t len;
    int whole;
};

// Splits the got bytes of the block at CR LF pairs into the lines it
// reaches, at most five, and returns how many. A last line without CR LF
// still counts. more is 1 when the file has bytes after the block.
int par_lines(const char *block, size_t got, int more, struct par_line lines[PAR_LINES]);

#endif
