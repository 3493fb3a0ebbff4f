// Today's numbers read by the helper program: the resident copy runs it
// only for a screen that has candidates, and keeps nothing of it.
#include "dos.h"
#include "telnum.h"

const char *telnum_helper = "ringbox-numbers";

namespace {

enum { HELPER_MS = 3000 };

int ask(const char *mode, const char *text, int stride, int n, struct telnum *out, int max)
{
    char stridearg[2] = {(char)('0' + stride), '\0'};
    const char *argv[] = {telnum_helper, mode, telnum_home(), stridearg, nullptr};
    int got = dos_exec(telnum_helper, argv, text, n * stride, out, max * (int)sizeof *out, HELPER_MS);
    return got < 0 ? -1 : got / (int)sizeof *out;
}

}  // namespace

int telnum_find_apart(const char *text, int stride, int n, struct telnum *out, int max)
{
    if (!telnum_candidates(text, stride, n)) return 0;
    return ask("find", text, stride, n, out, max);
}

int telnum_read_apart(const char *text, int n, struct telnum *out)
{
    int got = ask("read", text, 1, n, out, 1);
    return got > 0 ? 1 : got;
}
