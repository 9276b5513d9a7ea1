/*
 * Puts conditions and their deadlines on the same clock, which pthread_cond_timedwait needs to
 * compare them correctly.
 */
#include "ZqMonotonicWait.h"

void zqMonotonicConditionInit(pthread_cond_t* condition) {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(condition, &attr);
    pthread_condattr_destroy(&attr);
}

struct timespec zqMonotonicDeadline(int milliseconds) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += milliseconds / 1000;
    t.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    // One carry is enough: 1500 ms from 10.7 s gives 11 s plus 1200000000 ns, so 12.2 s.
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}
