#pragma once

// Threads of the operating-system layer.
//
// Spawned threads log their birth (standard error and "/var/log/threads.log"), use
// deferred cancellation, and may be given a priority on the layer's 0-255 scale, which
// maps onto real-time (SCHED_FIFO) scheduling: 0 is the highest, 255 the lowest, -1 leaves
// the thread's scheduling alone. Results: 0 (or a value) for success, -1 for failure with
// errno ZQ_ERRNO_PRIORITY for a priority outside the scale.

#include <cstdint>
#include <pthread.h>

#include "ZqMutex.h"

/// Thread id of the layer.
typedef pthread_t ZqThreadId;
/// One word-sized argument of a thread entry.
typedef intptr_t ZqThreadArg;
/// Entry of a spawned thread, called with the ten arguments given to the spawn; the thread
/// ends when it returns.
typedef void (*ZqThreadEntry)(ZqThreadArg a1, ZqThreadArg a2, ZqThreadArg a3, ZqThreadArg a4,
                              ZqThreadArg a5, ZqThreadArg a6, ZqThreadArg a7, ZqThreadArg a8,
                              ZqThreadArg a9, ZqThreadArg a10);

/// What a spawn returns when no thread could be started.
constexpr ZqThreadId ZQ_THREAD_ERROR = static_cast<ZqThreadId>(-1);
/// Priority that leaves a thread's scheduling as it is.
constexpr int ZQ_PRIORITY_UNCHANGED = -1;
/// Highest and lowest priority of the scale.
constexpr int ZQ_PRIORITY_HIGHEST = 0;
constexpr int ZQ_PRIORITY_LOWEST = 255;
/// Stack size of zqThreadSpawn and zqThreadSpawn_joinable when they are given 0 and the
/// environment variable ZQ_DEFAULT_STACKSIZE holds no positive decimal number.
constexpr int ZQ_DEFAULT_STACK_SIZE = 65536;

/// Scheduling policy the layer sets: 1 (SCHED_FIFO).
extern const int cSchedulingPolicy;

/// Starts a detached thread running entry(a1 .. a10) with `stackSize` bytes of stack (0:
/// the default) and `priority`. The thread id, or ZQ_THREAD_ERROR.
ZqThreadId zqThreadSpawn(const char* name, int priority, int stackSize, ZqThreadEntry entry,
                         ZqThreadArg a1 = 0, ZqThreadArg a2 = 0, ZqThreadArg a3 = 0,
                         ZqThreadArg a4 = 0, ZqThreadArg a5 = 0, ZqThreadArg a6 = 0,
                         ZqThreadArg a7 = 0, ZqThreadArg a8 = 0, ZqThreadArg a9 = 0,
                         ZqThreadArg a10 = 0);

/// zqThreadSpawn with a joinable thread (zqThreadJoin it).
ZqThreadId zqThreadSpawn_joinable(const char* name, int priority, int stackSize,
                                  ZqThreadEntry entry, ZqThreadArg a1 = 0, ZqThreadArg a2 = 0,
                                  ZqThreadArg a3 = 0, ZqThreadArg a4 = 0, ZqThreadArg a5 = 0,
                                  ZqThreadArg a6 = 0, ZqThreadArg a7 = 0, ZqThreadArg a8 = 0,
                                  ZqThreadArg a9 = 0, ZqThreadArg a10 = 0);

/// Starts a thread with the caller's attributes (null: the system's defaults).
ZqThreadId zqThreadSpawn_with_attr(const char* name, int priority,
                                   const pthread_attr_t* attributes, ZqThreadEntry entry,
                                   ZqThreadArg a1 = 0, ZqThreadArg a2 = 0, ZqThreadArg a3 = 0,
                                   ZqThreadArg a4 = 0, ZqThreadArg a5 = 0, ZqThreadArg a6 = 0,
                                   ZqThreadArg a7 = 0, ZqThreadArg a8 = 0, ZqThreadArg a9 = 0,
                                   ZqThreadArg a10 = 0);

/// Asks the thread to stop at its next cancellation point; the system's result.
int zqThreadDelete(ZqThreadId thread);

/// Waits for a joinable thread to end; the system's result.
int zqThreadJoin(ZqThreadId thread, void** result);

/// The calling thread's id.
ZqThreadId zqThreadIdSelf();

/// Threads have no names here: always "".
const char* zqThreadName(ZqThreadId thread);

/// Gives the thread the real-time priority of `priority` (see zqPriorityToFifo). -1 does
/// nothing (0); outside 0..255: errno ZQ_ERRNO_PRIORITY, -1; -1 also when the process does
/// not run as root or the system refuses.
int zqThreadSetPriority(ZqThreadId thread, int priority);

/// The thread's real-time priority on the layer's scale (see zqPriorityFromFifo) into
/// `priority`. 0, or -1 when it cannot be read.
int zqThreadGetPriority(ZqThreadId thread, int* priority);

/// 0 ms yields the processor; more sleeps that long. 0, or -1 when the sleep was cut short
/// or the value is negative.
int zqThreadSuspend(int milliseconds);

/// Always 2147483647.
int zqThreadStackAvailable();

/// The calling thread (which must be `thread`; anything else stops the process) waits
/// until zqThreadResume releases it. A resume given before the wait began is kept. 0, or
/// -1 when out of memory.
int zqThreadPause(ZqThreadId thread);

/// Releases the thread paused in zqThreadPause. 0, or -1 when it is not pausing.
int zqThreadResume(ZqThreadId thread);

/// SCHED_FIFO priority of `priority` (0..255) when the highest SCHED_FIFO priority is
/// `fifoMax`: fifoMax - priority * fifoMax / 256, at least 1.
int zqPriorityToFifo(int priority, int fifoMax);

/// Priority on the layer's scale of SCHED_FIFO priority `fifoPriority`:
/// (fifoMax - fifoPriority) * 256 / fifoMax; 0 when fifoMax is 0.
int zqPriorityFromFifo(int fifoPriority, int fifoMax);
