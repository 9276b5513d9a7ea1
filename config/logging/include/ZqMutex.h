#pragma once

// Recursive mutex of the operating-system layer, and its wall-clock reader.
//
// Results: 0 (or a value) for success, -1 for failure with the layer's own errno values.

#include <ctime>

/// errno values of the operating-system layer.
constexpr int ZQ_ERRNO_PRIORITY = 202;  ///< priority outside 0..255
constexpr int ZQ_ERRNO_TIMEOUT = 203;   ///< the wait ran out
constexpr int ZQ_ERRNO_DELETED = 205;   ///< the object was deleted while waiting

/// Timeouts are milliseconds: ZQ_WAIT_FOREVER waits without limit, ZQ_NO_WAIT only tries.
constexpr int ZQ_WAIT_FOREVER = -1;
constexpr int ZQ_NO_WAIT = 0;

/// How long an unlimited lock waits before it writes an excessive-wait report and waits on.
constexpr int ZQ_EXCESSIVE_WAIT_MS = 20000;

struct ZqMutex;

/// A new recursive mutex; null when out of memory.
ZqMutex* zqMutexCreate();

/// Takes the mutex. `file`, `line` and `function` name the caller and are kept as the
/// owner; `description` only appears in excessive-wait reports. Returns 0, or -1 with errno
/// the try's error (timeout 0), ZQ_ERRNO_TIMEOUT (positive timeout ran out) or unchanged
/// when the mutex is null or was destroyed while waiting.
int zqMutexLockDebug(ZqMutex* mutex, int timeoutMs, const char* file, int line,
                     const char* function, const char* description);

/// Releases one level of the lock. -1 for null or when the caller does not own it.
int zqMutexUnlock(ZqMutex* mutex);

/// Wakes every waiter (they fail) and frees the mutex. Nothing for null.
void zqMutexDestroy(ZqMutex* mutex);

/// Current wall time, microsecond resolution. 0, or -1 when the clock cannot be read.
int zqGetTime(struct timespec* now);

/// Replaces ZQ_EXCESSIVE_WAIT_MS for this process (tests); values below 1 restore it.
void zqMutexSetExcessiveWaitPeriod(int milliseconds);

/// zqMutexLockDebug naming the caller's own position.
#define zqMutexLock(mutex, timeoutMs, description) \
    zqMutexLockDebug((mutex), (timeoutMs), __FILE__, __LINE__, __func__, (description))
