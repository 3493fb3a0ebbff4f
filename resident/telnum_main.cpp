// ringbox-numbers find|read REGION STRIDE: the helper the dialer runs for
// numbers written today, so that the library and its tables live only as
// long as one pop-up or one dial. The text comes on standard input (cells
// of STRIDE bytes); the numbers go to standard output as telnum records.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "telnum.h"

namespace {

enum { TEXT_MAX = 2 * 255 * 255, FOUND_MAX = 256 };

char text[TEXT_MAX + 1];
struct telnum found[FOUND_MAX];

}  // namespace

int main(int argc, char *argv[])
{
    if (argc != 4 || telnum_set_home(argv[2]) != 0) return 2;
    int stride = std::atoi(argv[3]);
    if (stride < 1 || stride > 2) return 2;
    size_t len = std::fread(text, 1, sizeof text, stdin);
    if (len > TEXT_MAX) return 2;
    int n = (int)len / stride, count = 0;
    if (std::strcmp(argv[1], "find") == 0) count = telnum_find(text, stride, n, found, FOUND_MAX);
    else if (std::strcmp(argv[1], "read") == 0 && stride == 1) count = telnum_read(text, n, found);
    else return 2;
    if (count > 0 && std::fwrite(found, sizeof found[0], (size_t)count, stdout) != (size_t)count) return 1;
    // Said; the library's tables are not taken apart one by one on the
    // way out (the pop-up waits for the end).
    std::_Exit(std::fflush(stdout) == 0 ? 0 : 1);
}
