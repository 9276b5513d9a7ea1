/*
 * Starts and controls POSIX threads that run an entry function with ten arguments, under
 * priorities where a lower number is more urgent. The spawn functions meet in spawn, which packs
 * entry and arguments into a heap record and creates the thread. The new thread waits in
 * threadStart until spawn has tried to set its priority and posted the record's semaphore; it then
 * copies the record, frees it and calls the entry. Progress lines go to stderr and the threads
 * log.
 */
#include "ZqThread.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <semaphore.h>
#include <sys/select.h>
#include <unistd.h>

#include "ZqDiagnostics.h"
#include "ZqMemory.h"

const int cSchedulingPolicy = SCHED_FIFO;
static_assert(SCHED_FIFO == 1, "the layer's scheduling policy is 1");

namespace {

constexpr int kArgCount = 10;
constexpr size_t kLineSize = 512;
constexpr const char* kThreadsLog = "threads.log";

// Allocated by spawn and owned by the new thread once pthread_create succeeds; threadStart then
// frees it. If creation fails, spawn frees it.
struct ZqThreadStart {
    ZqThreadEntry entry;
    ZqThreadArg args[kArgCount];
    // Posted by the spawner once it is done with the new thread's handle, so a detached
    // thread cannot end (and its handle go stale) while the spawner still uses it.
    sem_t released;
};

// The forms the spawn messages take: zqThreadSpawn prints thread ids signed and adds a
// line with the stack size; the other two print them unsigned.
struct SpawnForm {
    bool signedIds;
    const int* stackSizeLine;  ///< printed right after creation when not null
};

const char* textOf(const char* name) {
    return name ? name : "";
}

// A signal handler can end sem_wait early with EINTR; without the retry the thread would destroy
// the record while the spawner may still need it.
void waitReleased(sem_t* released) {
    while (sem_wait(released) != 0 && errno == EINTR) {
    }
}

void* threadStart(void* raw) {
    // No cancellation until the start record is freed and the thread is set up.
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    const int lwp = zqKernelThreadId();
    auto* start = static_cast<ZqThreadStart*>(raw);
    waitReleased(&start->released);
    // Entry and arguments are copied to the stack because the record is freed before the entry
    // runs.
    const ZqThreadEntry entry = start->entry;
    ZqThreadArg a[kArgCount];
    memcpy(a, start->args, sizeof a);
    sem_destroy(&start->released);
    zqFree(start);

    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr);
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);

    char line[kLineSize];
    snprintf(line, sizeof line, "New thread, tid = %d / PID = %ld / LWP id = %d\n",
             static_cast<int>(pthread_self()), static_cast<long>(getpid()), lwp);
    zqDiagnosticFile(kThreadsLog, line, true);
    fprintf(stderr, "%s\n", line);

    entry(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
    // Joining a thread whose entry returns normally therefore yields null.
    return nullptr;
}

// Uses the handle only as a number, since spawn calls this after releasing the thread, which may
// have ended by then.
void reportSpawned(const char* name, pthread_t thread, int linuxPriority, bool signedIds) {
    if (signedIds) {
        fprintf(stderr, "Thread [%s] (tid = %d); Linux Priority = %d; spawned by tid = %d\n", name,
                static_cast<int>(thread), linuxPriority, static_cast<int>(pthread_self()));
    } else {
        fprintf(stderr, "Thread [%s] (tid = %u); Linux Priority = %d; spawned by tid = %u\n", name,
                static_cast<unsigned>(thread), linuxPriority,
                static_cast<unsigned>(pthread_self()));
    }
    char stamp[64];
    zqDiagnosticStamp(stamp, sizeof stamp);
    char line[kLineSize];
    if (signedIds) {
        snprintf(line, sizeof line,
                 "%s zqThreadSpawn: Spawned Thread [%s] (tid = %d); Linux Priority = %d\n", stamp,
                 name, static_cast<int>(thread), linuxPriority);
    } else {
        snprintf(line, sizeof line,
                 "%s zqThreadSpawn: Spawned Thread [%s] (tid = %u); Linux Priority = %d\n", stamp,
                 name, static_cast<unsigned>(thread), linuxPriority);
    }
    zqDiagnosticFile(kThreadsLog, line, true);
    fprintf(stderr, "%s\n", line);
}

ZqThreadId spawn(const char* name, int priority, const pthread_attr_t* attributes,
                 ZqThreadEntry entry, const ZqThreadArg (&args)[kArgCount], SpawnForm form) {
    name = textOf(name);
    auto* start = static_cast<ZqThreadStart*>(zqMalloc(sizeof(ZqThreadStart)));
    pthread_t thread{};
    int rc = ENOMEM;
    if (start) {
        start->entry = entry;
        memcpy(start->args, args, sizeof start->args);
        sem_init(&start->released, 0, 0);
        // A null entry is refused as EINVAL before any thread exists.
        rc = entry ? pthread_create(&thread, attributes, threadStart, start) : EINVAL;
        if (rc != 0) {
            sem_destroy(&start->released);
            zqFree(start);
        }
    }
    if (rc != 0) {
        // pthread_create returns its error instead of setting errno, so the code is stored for the
        // message below.
        errno = rc;
        fprintf(stderr, "zqThreadSpawn Failed to spawn [%s], errno = [0x%08x : %s]\n", name,
                static_cast<unsigned>(errno), strerror(errno));
        return ZQ_THREAD_ERROR;
    }
    if (form.stackSizeLine) {
        printf("zqThreadSpawn %s ss:%i p:%i tid:%ld\n", name, *form.stackSizeLine, priority,
               static_cast<long>(thread));
        fflush(stdout);
    }
    // Done while the thread is still held at the semaphore, so the entry does not start before the
    // change. The result is ignored: if it fails, for instance without root, the thread runs on
    // with the priority it was created with.
    zqThreadSetPriority(thread, priority);
    int policy = 0;
    struct sched_param param = {};
    // Read back before the post, since a detached thread may end right after it and leave the
    // handle stale.
    const bool read = pthread_getschedparam(thread, &policy, &param) == 0;
    sem_post(&start->released);
    if (read) reportSpawned(name, thread, param.sched_priority, form.signedIds);
    return thread;
}

// A non-zero argument wins; otherwise ZQ_DEFAULT_STACKSIZE from the environment is used if it is a
// positive decimal number that fits an int. 65536 is taken, while 64k or an empty text falls back
// to ZQ_DEFAULT_STACK_SIZE.
int stackSizeFor(int stackSize) {
    if (stackSize != 0) return stackSize;
    const char* text = getenv("ZQ_DEFAULT_STACKSIZE");
    if (!text) return ZQ_DEFAULT_STACK_SIZE;
    char* end = nullptr;
    errno = 0;
    const long value = strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value <= 0 || value > INT_MAX)
        return ZQ_DEFAULT_STACK_SIZE;
    return static_cast<int>(value);
}

void prepareAttributes(pthread_attr_t* attributes, int detachState, int stackSize) {
    pthread_attr_init(attributes);
    pthread_attr_setdetachstate(attributes, detachState);
    pthread_attr_setstacksize(attributes, static_cast<size_t>(stackSize));
}

}  // namespace

// The thread is detached: its resources go when it ends, and the returned handle must not be
// joined.
ZqThreadId zqThreadSpawn(const char* name, int priority, int stackSize, ZqThreadEntry entry,
                         ZqThreadArg a1, ZqThreadArg a2, ZqThreadArg a3, ZqThreadArg a4,
                         ZqThreadArg a5, ZqThreadArg a6, ZqThreadArg a7, ZqThreadArg a8,
                         ZqThreadArg a9, ZqThreadArg a10) {
    const int size = stackSizeFor(stackSize);
    pthread_attr_t attributes;
    prepareAttributes(&attributes, PTHREAD_CREATE_DETACHED, size);
    const ZqThreadId thread = spawn(name, priority, &attributes, entry,
                                    {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10}, {true, &size});
    pthread_attr_destroy(&attributes);
    return thread;
}

// The thread must be joined, for example with zqThreadJoin, to release its resources. The stack
// size line is printed here because zqThreadSpawn_with_attr is given no size, and it appears after
// a failed spawn too.
ZqThreadId zqThreadSpawn_joinable(const char* name, int priority, int stackSize,
                                  ZqThreadEntry entry, ZqThreadArg a1, ZqThreadArg a2,
                                  ZqThreadArg a3, ZqThreadArg a4, ZqThreadArg a5, ZqThreadArg a6,
                                  ZqThreadArg a7, ZqThreadArg a8, ZqThreadArg a9,
                                  ZqThreadArg a10) {
    const int size = stackSizeFor(stackSize);
    pthread_attr_t attributes;
    prepareAttributes(&attributes, PTHREAD_CREATE_JOINABLE, size);
    const ZqThreadId thread = zqThreadSpawn_with_attr(name, priority, &attributes, entry, a1, a2,
                                                      a3, a4, a5, a6, a7, a8, a9, a10);
    pthread_attr_destroy(&attributes);
    printf("zqThreadSpawn %s ss:%i p:%i tid:%lu\n", textOf(name), size, priority,
           static_cast<unsigned long>(thread));
    fflush(stdout);
    return thread;
}

// Null attributes give the pthread defaults, which means a joinable thread. The attributes stay
// the caller's to destroy.
ZqThreadId zqThreadSpawn_with_attr(const char* name, int priority,
                                   const pthread_attr_t* attributes, ZqThreadEntry entry,
                                   ZqThreadArg a1, ZqThreadArg a2, ZqThreadArg a3,
                                   ZqThreadArg a4, ZqThreadArg a5, ZqThreadArg a6,
                                   ZqThreadArg a7, ZqThreadArg a8, ZqThreadArg a9,
                                   ZqThreadArg a10) {
    return spawn(name, priority, attributes, entry, {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10},
                 {false, nullptr});
}

// Only requests cancellation; the thread ends at a later cancellation point, and not while it
// holds a ZqMutex. Returns an error number, not -1 with errno.
int zqThreadDelete(ZqThreadId thread) {
    return pthread_cancel(thread);
}

int zqThreadJoin(ZqThreadId thread, void** result) {
    return pthread_join(thread, result);
}

ZqThreadId zqThreadIdSelf() {
    return pthread_self();
}

const char* zqThreadName(ZqThreadId) {
    return "";
}

// Turns the scale round. With fifoMax 99, priority 0 gives 99, 100 gives 99 - 38 = 61, and 255
// gives 1; results under 1 are raised to 1, the lowest FIFO priority on Linux.
int zqPriorityToFifo(int priority, int fifoMax) {
    const int real = fifoMax - priority * fifoMax / 256;
    return real < 1 ? 1 : real;
}

// Approximate inverse, since both directions drop fractions: with fifoMax 99, FIFO 61 comes back
// as 38 * 256 / 99 = 98, not the 100 it came from.
int zqPriorityFromFifo(int fifoPriority, int fifoMax) {
    if (fifoMax == 0) return 0;
    return (fifoMax - fifoPriority) * 256 / fifoMax;
}

int zqThreadSetPriority(ZqThreadId thread, int priority) {
    // Tested before the range check, so this value counts as success without touching the thread.
    if (priority == ZQ_PRIORITY_UNCHANGED) return 0;
    if (priority < ZQ_PRIORITY_HIGHEST || priority > ZQ_PRIORITY_LOWEST) {
        errno = ZQ_ERRNO_PRIORITY;
        return -1;
    }
    const int real = zqPriorityToFifo(priority, sched_get_priority_max(SCHED_FIFO));
    if (geteuid() != 0) {
        fprintf(stderr, "zqThreadSetPriority: ERROR: tid[%d]; NOT ROOT: geteuid()=%d\n",
                static_cast<int>(thread), static_cast<int>(geteuid()));
        return -1;
    }
    struct sched_param param = {};
    param.sched_priority = real;
    const int rc = pthread_setschedparam(thread, SCHED_FIFO, &param);
    if (rc != 0) {
        fprintf(stderr,
                "zqThreadSetPriority: ERROR: pthread_setschedparam (pri=%d, policy=%d) failed for "
                "tid[%d]\n",
                real, cSchedulingPolicy, static_cast<int>(thread));
        // Set after the message, because fprintf may change errno.
        errno = rc;
        return -1;
    }
    fprintf(stderr,
            "zqThreadSetPriority: Set priority for tid[%d] to [%d] (zq priority=%d), policy=%d\n",
            static_cast<int>(thread), real, priority, cSchedulingPolicy);
    return 0;
}

int zqThreadGetPriority(ZqThreadId thread, int* priority) {
    int policy = 0;
    struct sched_param param = {};
    if (!priority || pthread_getschedparam(thread, &policy, &param) != 0) return -1;
    *priority = zqPriorityFromFifo(param.sched_priority, sched_get_priority_max(SCHED_FIFO));
    return 0;
}

// Sleeps through select with no descriptors. 0 only yields the processor, and a signal that
// interrupts the sleep gives -1 with EINTR, without waiting out the rest.
int zqThreadSuspend(int milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return 0;
    }
    if (milliseconds < 0) {
        errno = EINVAL;
        return -1;
    }
    // tv_usec must stay below one million, so 1500 ms is split into 1 s and 500000 us.
    struct timeval wait = {milliseconds / 1000, static_cast<suseconds_t>(milliseconds % 1000) * 1000};
    return select(0, nullptr, nullptr, nullptr, &wait) == 0 ? 0 : -1;
}

int zqThreadStackAvailable() {
    return INT_MAX;
}
