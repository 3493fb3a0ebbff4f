// The platform's clock for deadlines and time-outs: monotonic, in
// milliseconds, unaffected by changes of the time of day.
#ifndef RINGBOX_CLOCK_H
#define RINGBOX_CLOCK_H

#include <time.h>

inline long long clock_ms(void)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

#endif
