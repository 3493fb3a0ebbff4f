// What must hold of the session's store after any output: the cursor and
// every cell inside the screen, each row of cells used once, wide
// characters whole (a lead with its other half beside it, in the row).
#pragma once

#include <string>
#include <vector>

#include "tsr_store.h"

inline std::string store_check(const tsr_store &s)
{
    if (s.alt != 0 && s.alt != 1) return "screen " + std::to_string(s.alt);
    if (s.cur_row < 0 || s.cur_row >= s.rows || s.cur_col < 0 || s.cur_col >= s.cols)
        return "cursor at " + std::to_string(s.cur_row) + "," + std::to_string(s.cur_col);
    for (int a = 0; a < 2; a++) {
        std::vector<bool> used((size_t)s.rows);
        for (int r = 0; r < s.rows; r++) {
            int m = s.rowmap[a][r];
            if (m < 0 || m >= s.rows || used[(size_t)m]) return "row map of screen " + std::to_string(a);
            used[(size_t)m] = true;
        }
        for (int m = 0; m < s.rows; m++) {
            const tsr_cell *c = &s.cells[a][(size_t)m * (size_t)s.cols];
            for (int col = 0; col < s.cols; col++) {
                int w = c[col].width;
                const char *bad = w < 0 || w > 2                             ? "width"
                    : w != 1 && !s.wide[a][m]                                ? "wide character in a row not marked"
                    : w == 2 && (col + 1 >= s.cols || c[col + 1].width != 0) ? "lead without its half"
                    : w == 0 && (col == 0 || c[col - 1].width != 2)          ? "half without its lead"
                    : c[col].pad != 0                                        ? "padding"
                                                                             : nullptr;
                if (bad)
                    return "screen " + std::to_string(a) + " cells " + std::to_string(m) + " col " +
                        std::to_string(col) + ": " + bad;
            }
        }
    }
    return "";
}
