#include "LineRate.h"

#include <algorithm>

void LineRate::Reset() {
    _tokens = -1;
    _leftOut = 0;
}

bool LineRate::Admit(Clock::time_point now, unsigned int perSecond, unsigned int burst) {
    if (perSecond == 0) return true;
    if (_tokens < 0) {
        _tokens = burst;
    } else if (now > _last) {
        const double seconds = std::chrono::duration<double>(now - _last).count();
        _tokens = std::min<double>(burst, _tokens + seconds * perSecond);
    }
    _last = std::max(_last, now);
    if (_tokens >= 1) {
        _tokens -= 1;
        return true;
    }
    ++_leftOut;
    return false;
}

uint64_t LineRate::TakeLeftOut() {
    const uint64_t leftOut = _leftOut;
    _leftOut = 0;
    return leftOut;
}
