#include "ZqMutex.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <new>
#include <pthread.h>
#include <sys/time.h>

#include "ZqDiagnostics.h"
#include "ZqMonotonicWait.h"

struct ZqMutex {
    pthread_mutex_t lock;             ///< the lock itself; recursive
    pthread_cond_t waitCondition;     ///< broadcast at every unlock, so timed lockers retry
    pthread_mutex_t waitLock;         ///< goes with waitCondition
    std::atomic<pthread_t> ownerThread{0};  ///< thread of the last successful lock
    std::atomic<int> ownerTid{0};     ///< its kernel id, for reports
    int ownerLine = 0;                ///< source line given by that lock
    char ownerFile[64] = {};          ///< source file given by that lock
    char ownerFunction[64] = {};      ///< function given by that lock
    std::atomic<int> deleted{0};      ///< set by zqMutexDestroy
};

namespace {

std::atomic<int> g_excessiveWaitMs{ZQ_EXCESSIVE_WAIT_MS};

constexpr int kMaxBacktraceFrames = 50;

// Threads use deferred cancellation, which acts at the next cancellation point; one inside
// a locked section (a write, a wait) would end the thread with the lock held for good. So a
// thread is not cancelled while it waits for or holds any ZqMutex: cancellation goes off at
// its first lock and back to what it was once it has released every lock; a pending cancel
// then acts at the next cancellation point.
thread_local int t_locksHeld = 0;
thread_local int t_cancelState = PTHREAD_CANCEL_ENABLE;

void holdCancellation() {
    if (t_locksHeld++ == 0) pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &t_cancelState);
}

void releaseCancellation() {
    if (t_locksHeld > 0 && --t_locksHeld == 0) pthread_setcancelstate(t_cancelState, nullptr);
}

void initRecursive(pthread_mutex_t* m) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(m, &attr);
    pthread_mutexattr_destroy(&attr);
}

void copyBounded(char* to, size_t size, const char* from) {
    snprintf(to, size, "%s", from ? from : "");
}

void recordOwner(ZqMutex* m, const char* file, int line, const char* function) {
    m->ownerThread = pthread_self();
    m->ownerTid = zqKernelThreadId();
    m->ownerLine = line;
    copyBounded(m->ownerFile, sizeof m->ownerFile, file);
    copyBounded(m->ownerFunction, sizeof m->ownerFunction, function);
}

int lockTimed(ZqMutex* m, int timeoutMs, const char* file, int line, const char* function) {
    pthread_mutex_lock(&m->waitLock);
    const struct timespec deadline = zqMonotonicDeadline(timeoutMs);
    for (;;) {
        if (m->deleted) {
            pthread_mutex_unlock(&m->waitLock);
            return -1;
        }
        if (pthread_mutex_trylock(&m->lock) == 0) {
            recordOwner(m, file, line, function);
            pthread_mutex_unlock(&m->waitLock);
            return 0;
        }
        if (pthread_cond_timedwait(&m->waitCondition, &m->waitLock, &deadline) == ETIMEDOUT) {
            // One last try: the owner may have let go just as the deadline passed.
            if (!m->deleted && pthread_mutex_trylock(&m->lock) == 0) {
                recordOwner(m, file, line, function);
                pthread_mutex_unlock(&m->waitLock);
                return 0;
            }
            pthread_mutex_unlock(&m->waitLock);
            errno = ZQ_ERRNO_TIMEOUT;
            return -1;
        }
    }
}

void reportExcessiveWait(ZqMutex* m, unsigned long waitedSeconds, const char* file, int line,
                         const char* function, const char* description) {
    char stamp[64];
    zqDiagnosticStamp(stamp, sizeof stamp);
    char text[512];
    snprintf(text, sizeof text,
             "%s zqMutexLock: Excessive wait (%lus) for Mutex[%p], File[%s], Line[%d], Func[%s], "
             "Desc[%s], owner[%d],oFunc[%s],oFile[%s],oLine[%d]\n",
             stamp, waitedSeconds, static_cast<void*>(m), file ? file : "", line,
             function ? function : "", description ? description : "", m->ownerTid.load(),
             m->ownerFunction, m->ownerFile, m->ownerLine);

    void* frames[kMaxBacktraceFrames];
    int count = backtrace(frames, kMaxBacktraceFrames);
    char** symbols = backtrace_symbols(frames, count);

    char path[256];
    snprintf(path, sizeof path, "%s/mutexExcessiveWaitTid%d.log", ZQ_DIAGNOSTIC_DIR,
             zqKernelThreadId());
    FILE* out = zqDiagnosticOpen(path, false);
    fputs(text, stdout);
    if (out) fputs(text, out);
    for (int i = 0; symbols && i < count; ++i) {
        printf("%s\n", symbols[i]);
        if (out) fprintf(out, "%s\n", symbols[i]);
    }
    fflush(stdout);
    if (out) fclose(out);
    free(symbols);
}

int lockDebug(ZqMutex* mutex, int timeoutMs, const char* file, int line, const char* function,
              const char* description) {
    if (timeoutMs == ZQ_NO_WAIT) {
        int rc = pthread_mutex_trylock(&mutex->lock);
        if (rc != 0) {
            errno = rc;
            return -1;
        }
        recordOwner(mutex, file, line, function);
        return 0;
    }
    if (timeoutMs > 0) return lockTimed(mutex, timeoutMs, file, line, function);

    unsigned long waitedSeconds = 0;
    unsigned long waitedMs = 0;
    for (;;) {
        const int period = g_excessiveWaitMs;
        if (lockTimed(mutex, period, file, line, function) == 0) return 0;
        if (errno != ZQ_ERRNO_TIMEOUT) return -1;  // destroyed while waiting
        waitedMs += static_cast<unsigned long>(period);
        waitedSeconds = waitedMs / 1000;
        reportExcessiveWait(mutex, waitedSeconds, file, line, function, description);
    }
}

}  // namespace

ZqMutex* zqMutexCreate() {
    auto* m = new (std::nothrow) ZqMutex();
    if (!m) return nullptr;
    initRecursive(&m->lock);
    initRecursive(&m->waitLock);
    zqMonotonicConditionInit(&m->waitCondition);
    return m;
}

int zqMutexLockDebug(ZqMutex* mutex, int timeoutMs, const char* file, int line,
                     const char* function, const char* description) {
    if (!mutex) return -1;
    holdCancellation();
    const int result = lockDebug(mutex, timeoutMs, file, line, function, description);
    if (result != 0) {
        const int error = errno;
        releaseCancellation();
        errno = error;
    }
    return result;
}

int zqMutexUnlock(ZqMutex* mutex) {
    if (!mutex) return -1;
    if (!pthread_equal(mutex->ownerThread.load(), pthread_self())) return -1;
    if (pthread_mutex_unlock(&mutex->lock) != 0) return -1;
    pthread_mutex_lock(&mutex->waitLock);
    pthread_cond_broadcast(&mutex->waitCondition);
    pthread_mutex_unlock(&mutex->waitLock);
    releaseCancellation();
    return 0;
}

void zqMutexDestroy(ZqMutex* mutex) {
    if (!mutex) return;
    mutex->deleted = 1;
    pthread_mutex_lock(&mutex->waitLock);
    pthread_cond_broadcast(&mutex->waitCondition);
    pthread_mutex_unlock(&mutex->waitLock);
    pthread_cond_destroy(&mutex->waitCondition);
    pthread_mutex_destroy(&mutex->waitLock);
    pthread_mutex_destroy(&mutex->lock);
    delete mutex;
}

int zqGetTime(struct timespec* now) {
    if (!now) return -1;
    struct timeval tv;
    if (gettimeofday(&tv, nullptr) != 0) return -1;
    now->tv_sec = tv.tv_sec;
    now->tv_nsec = tv.tv_usec * 1000L;
    return 0;
}

void zqMutexSetExcessiveWaitPeriod(int milliseconds) {
    g_excessiveWaitMs = milliseconds < 1 ? ZQ_EXCESSIVE_WAIT_MS : milliseconds;
}
