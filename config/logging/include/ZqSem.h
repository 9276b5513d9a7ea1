#pragma once

// Counting semaphores of the operating-system layer.
//
// Waiters retry after every give or flush. Destroying a semaphore wakes its waiters, which
// fail with errno ZQ_ERRNO_DELETED; the record is freed only once they have left, so a
// waiter never touches freed memory. Using a semaphore after zqSemDestroy returned is the
// caller's error.

#include "ZqMutex.h"

struct ZqSem;

/// A new semaphore holding `initial` counts; null when out of memory or `initial` < 0.
ZqSem* zqSemCreate(int initial);

/// The same counting semaphore, for callers that use it as a two-state one.
ZqSem* zqSemBinaryCreate(int initial);

/// Adds one count and wakes the waiters. 0, or -1 for null, deleted or a failed post.
int zqSemGive(ZqSem* sem);

/// Takes one count. `timeoutMs`: ZQ_WAIT_FOREVER (any negative value) waits without limit,
/// ZQ_NO_WAIT only tries, a positive value waits at most that long. 0, or -1: null or
/// deleted; errno ZQ_ERRNO_TIMEOUT when the wait ran out, ZQ_ERRNO_DELETED when the
/// semaphore was destroyed while waiting.
int zqSemTake(ZqSem* sem, int timeoutMs);

/// Wakes every waiter; they retry. Nothing for null or deleted.
void zqSemFlush(ZqSem* sem);

/// Wakes the waiters (they fail with ZQ_ERRNO_DELETED), waits until they have left and
/// frees the semaphore. Always 0.
int zqSemDestroy(ZqSem* sem);

/// The current count; -1 for null or deleted.
int zqSemGetValue(ZqSem* sem);

/// How many threads are inside a wait of zqSemTake (a timed or unlimited one); -1 for null
/// or deleted. A thread counted here takes a destroy as ZQ_ERRNO_DELETED, where one that is
/// still on its way in would use a freed semaphore.
int zqSemWaiters(ZqSem* sem);
