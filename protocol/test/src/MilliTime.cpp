#include "MilliTime.h"

long long MilliStamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

MilliTime GetMilliTime() {
    const long long now = MilliStamp();
    return {static_cast<time_t>(now / 1000), static_cast<unsigned short>(now % 1000)};
}

int32_t ElapsedMilliseconds(const MilliTime& start, const MilliTime& end) {
    const int64_t from = static_cast<int64_t>(start.time) * 1000 + start.millitm;
    const int64_t to = static_cast<int64_t>(end.time) * 1000 + end.millitm;
    return static_cast<int32_t>(to - from);
}
