/*
 * Turns the wall clock into whole milliseconds, dropping any smaller part.
 */
#include "MilliTime.h"

#include <ctime>

long long MilliStamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
