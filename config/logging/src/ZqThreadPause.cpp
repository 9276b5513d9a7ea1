// zqThreadPause and zqThreadResume: the thread map, one entry per pausing thread.

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "ZqDiagnostics.h"
#include "ZqMemory.h"
#include "ZqSem.h"
#include "ZqThread.h"

namespace {

// Node of a doubly linked list running from g_head to g_tail, whose links change only with the map
// lock held. An entry lives from zqThreadPause until the PauseScope of that pause ends.
struct ThreadMapEntry {
    pthread_t thread;
    ZqSem* resumed;  ///< given by zqThreadResume; counts a resume that comes early
    ThreadMapEntry* previous;
    ThreadMapEntry* next;
};

ThreadMapEntry* g_head = nullptr;
ThreadMapEntry* g_tail = nullptr;

ZqMutex* mapLock() {
    static ZqMutex* const lock = zqMutexCreate();
    return lock;
}

void lockMap() {
    zqMutexLockDebug(mapLock(), ZQ_WAIT_FOREVER, __FILE__, __LINE__, "zqThreadMapMutexLock",
                     "thread map");
}

void unlockMap() {
    zqMutexUnlock(mapLock());
}

ThreadMapEntry* findLocked(pthread_t thread) {
    for (ThreadMapEntry* e = g_head; e; e = e->next)
        if (pthread_equal(e->thread, thread)) return e;
    return nullptr;
}

// Needs the map lock. The entry is linked only after both allocations succeed, so a null result
// leaves the list unchanged.
ThreadMapEntry* appendLocked(pthread_t thread) {
    auto* entry = static_cast<ThreadMapEntry*>(zqZalloc(sizeof(ThreadMapEntry)));
    if (!entry) return nullptr;
    // Starts at zero, so the pausing thread blocks until a resume gives it.
    entry->resumed = zqSemCreate(0);
    if (!entry->resumed) {
        zqFree(entry);
        return nullptr;
    }
    entry->thread = thread;
    // In an empty map g_tail is null and g_head takes the entry; otherwise the old tail's next
    // does. g_tail moves last, because the steps before it need the old tail.
    entry->previous = g_tail;
    entry->next = nullptr;
    (g_tail ? g_tail->next : g_head) = entry;
    g_tail = entry;
    return entry;
}

// Needs the map lock. A missing neighbour means the entry is at that end, so g_head or g_tail
// moves instead; for a sole entry both become null.
void unlinkLocked(ThreadMapEntry* entry) {
    (entry->previous ? entry->previous->next : g_head) = entry->next;
    (entry->next ? entry->next->previous : g_tail) = entry->previous;
}

// The entry of a pausing thread, removed when the pause ends, also when the thread is
// cancelled while it waits (cancellation unwinds through here).
class PauseScope {
public:
    explicit PauseScope(ThreadMapEntry* entry) : _entry(entry) {}
    ~PauseScope() {
        // Unlinking and freeing under one lock means zqThreadResume finds either a live entry or
        // none.
        lockMap();
        unlinkLocked(_entry);
        zqSemDestroy(_entry->resumed);
        zqFree(_entry);
        unlockMap();
    }
    PauseScope(const PauseScope&) = delete;
    PauseScope& operator=(const PauseScope&) = delete;

private:
    ThreadMapEntry* _entry;
};

// The line goes to standard error and replaces the diagnostic file "<prefix>-<thread>.log".
void report(const char* prefix, pthread_t thread, const char* text) {
    char stamp[64];
    zqDiagnosticStamp(stamp, sizeof stamp);
    char line[512];
    snprintf(line, sizeof line, "%s%s", stamp, text);
    fputs(line, stderr);
    char name[64];
    snprintf(name, sizeof name, "%s-%d.log", prefix, static_cast<int>(thread));
    zqDiagnosticFile(name, line, false);
}

}  // namespace

int zqThreadPause(ZqThreadId thread) {
    if (!pthread_equal(thread, pthread_self())) {
        fputs("zqThreadPause: Can't pause someone else!\n", stderr);
        abort();
    }
    lockMap();
    ThreadMapEntry* entry = findLocked(thread);
    if (!entry) entry = appendLocked(thread);
    if (!entry) {
        unlockMap();
        errno = ENOMEM;
        return -1;
    }
    char text[128];
    snprintf(text, sizeof text, " zqThreadPause target=%u map=%p\n", static_cast<unsigned>(thread),
             static_cast<void*>(entry));
    report("threadpause", thread, text);
    unlockMap();

    // Built after unlockMap, because its destructor takes the map lock again. The wait must also
    // run without the lock, or zqThreadResume could not reach the semaphore.
    PauseScope pausing(entry);
    zqSemTake(entry->resumed, ZQ_WAIT_FOREVER);
    return 0;
}

int zqThreadResume(ZqThreadId thread) {
    lockMap();
    ThreadMapEntry* entry = findLocked(thread);
    char text[160];
    snprintf(text, sizeof text, " zqThreadResume target=%u, head %p, map: %p mutex: %p\n",
             static_cast<unsigned>(thread), static_cast<void*>(g_head), static_cast<void*>(entry),
             static_cast<void*>(mapLock()));
    report("threadresume", thread, text);
    // Given while the lock is still held, so the woken thread cannot free the entry in between. A
    // thread that is not pausing has no entry and yields -1.
    const int result = entry ? zqSemGive(entry->resumed) : -1;
    unlockMap();
    return result;
}
