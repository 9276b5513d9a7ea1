#pragma once

// Timed waits of the operating-system layer's locks and semaphores. Their condition
// variables wait on the monotonic clock, so a clock change (the time service sets the date)
// neither cuts a wait short nor stretches it.

#include <ctime>
#include <pthread.h>

/// Initialises `condition` to wait on the monotonic clock.
void zqMonotonicConditionInit(pthread_cond_t* condition);

/// The monotonic time `milliseconds` from now, for a wait on such a condition.
struct timespec zqMonotonicDeadline(int milliseconds);
