#include "ZqSem.h"

#include <atomic>
#include <cerrno>
#include <new>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>

#include "ZqMemory.h"
#include "ZqMonotonicWait.h"

struct ZqSem {
    sem_t semaphore;                 ///< the count; process-private
    pthread_cond_t condition;        ///< broadcast at every give, flush and destroy
    pthread_mutex_t conditionLock;   ///< goes with condition
    std::atomic<int> deleted{0};     ///< set by zqSemDestroy
    int waiters = 0;                 ///< threads inside a wait, under conditionLock
};

namespace {

// Under conditionLock. Returns 0 or -1 with errno set.
int waitLocked(ZqSem* sem, int timeoutMs) {
    const bool limited = timeoutMs > 0;
    const struct timespec deadline = limited ? zqMonotonicDeadline(timeoutMs) : timespec{};
    for (;;) {
        if (sem->deleted) {
            errno = ZQ_ERRNO_DELETED;
            return -1;
        }
        if (sem_trywait(&sem->semaphore) == 0) return 0;
        if (!limited) {
            pthread_cond_wait(&sem->condition, &sem->conditionLock);
        } else if (pthread_cond_timedwait(&sem->condition, &sem->conditionLock, &deadline) ==
                   ETIMEDOUT) {
            if (sem->deleted) {
                errno = ZQ_ERRNO_DELETED;
                return -1;
            }
            if (sem_trywait(&sem->semaphore) == 0) return 0;
            errno = ZQ_ERRNO_TIMEOUT;
            return -1;
        }
    }
}

// A waiting thread, counted under conditionLock for as long as it is inside zqSemTake. The
// wait is a cancellation point: cancellation unwinds through here with the lock taken again,
// so the count and the lock are put right either way. The last waiter to leave a deleted
// semaphore lets zqSemDestroy go on; after that the thread no longer touches the record.
class WaiterScope {
public:
    explicit WaiterScope(ZqSem* sem) : _sem(sem) {
        pthread_mutex_lock(&_sem->conditionLock);
        ++_sem->waiters;
    }
    ~WaiterScope() {
        const int error = errno;
        if (--_sem->waiters == 0 && _sem->deleted) pthread_cond_broadcast(&_sem->condition);
        pthread_mutex_unlock(&_sem->conditionLock);
        errno = error;
    }
    WaiterScope(const WaiterScope&) = delete;
    WaiterScope& operator=(const WaiterScope&) = delete;

private:
    ZqSem* _sem;
};

void broadcast(ZqSem* sem) {
    pthread_mutex_lock(&sem->conditionLock);
    pthread_cond_broadcast(&sem->condition);
    pthread_mutex_unlock(&sem->conditionLock);
}

}  // namespace

ZqSem* zqSemCreate(int initial) {
    if (initial < 0) return nullptr;
    void* memory = zqMalloc(sizeof(ZqSem));
    if (!memory) return nullptr;
    auto* sem = new (memory) ZqSem();
    if (sem_init(&sem->semaphore, 0, static_cast<unsigned>(initial)) != 0) {
        sem->~ZqSem();
        zqFree(memory);
        return nullptr;
    }
    zqMonotonicConditionInit(&sem->condition);
    pthread_mutex_init(&sem->conditionLock, nullptr);
    return sem;
}

ZqSem* zqSemBinaryCreate(int initial) {
    return zqSemCreate(initial);
}

int zqSemGive(ZqSem* sem) {
    if (!sem || sem->deleted) return -1;
    if (sem_post(&sem->semaphore) != 0) return -1;
    broadcast(sem);
    return 0;
}

int zqSemTake(ZqSem* sem, int timeoutMs) {
    if (!sem || sem->deleted) return -1;
    if (timeoutMs == ZQ_NO_WAIT) return sem_trywait(&sem->semaphore) == 0 ? 0 : -1;
    WaiterScope waiter(sem);
    return waitLocked(sem, timeoutMs);
}

void zqSemFlush(ZqSem* sem) {
    if (!sem || sem->deleted) return;
    broadcast(sem);
}

int zqSemDestroy(ZqSem* sem) {
    if (!sem) return 0;
    pthread_mutex_lock(&sem->conditionLock);
    sem->deleted = 1;
    pthread_cond_broadcast(&sem->condition);
    while (sem->waiters > 0) pthread_cond_wait(&sem->condition, &sem->conditionLock);
    pthread_mutex_unlock(&sem->conditionLock);
    sem_destroy(&sem->semaphore);
    pthread_cond_destroy(&sem->condition);
    pthread_mutex_destroy(&sem->conditionLock);
    sem->~ZqSem();
    zqFree(sem);
    return 0;
}

int zqSemGetValue(ZqSem* sem) {
    if (!sem || sem->deleted) return -1;
    int value = 0;
    if (sem_getvalue(&sem->semaphore, &value) != 0) return -1;
    return value;
}

int zqSemWaiters(ZqSem* sem) {
    if (!sem || sem->deleted) return -1;
    pthread_mutex_lock(&sem->conditionLock);
    const int waiters = sem->waiters;
    pthread_mutex_unlock(&sem->conditionLock);
    return waiters;
}
