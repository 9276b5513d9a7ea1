#include "MilliTime.h"

MilliTime GetMilliTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return {now.tv_sec, static_cast<unsigned short>(now.tv_nsec / 1000000)};
}

int32_t ElapsedMilliseconds(const MilliTime& start, const MilliTime& end) {
    const int64_t from = static_cast<int64_t>(start.time) * 1000 + start.millitm;
    const int64_t to = static_cast<int64_t>(end.time) * 1000 + end.millitm;
    return static_cast<int32_t>(to - from);
}
