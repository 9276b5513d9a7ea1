/*
 * Hands out memory blocks from fixed size classes, each with a header in front that records its
 * class, creator and state. A request takes the smallest class that fits, from that class's free
 * list or else from the system; a larger request gets its own system block. Freed class blocks go
 * back on their list for reuse. The heap record is shared by all threads and used under heapLock,
 * while the first set-up settles the managed and clearing flags. In unmanaged mode, requests pass
 * to calloc, realloc and free.
 */
#include "ZqMemory.h"

#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "ZqMutex.h"
#include "ZqThread.h"

namespace {

// Must stay in ascending order: classOf takes the first entry that fits, and zqRealloc compares
// class indexes as if they were sizes.
constexpr size_t kClassSize[ZQ_MEM_CLASS_COUNT] = {48,   128,   512,   1024,  2304,
                                                   4352, 10240, 18432, 26624, 34816};
constexpr int kWatchSlots = 200;

// Allocator state, changed under heapLock once set up. Slots 0 to watchLast of the watch arrays
// are in use, and -1 means none.
struct ZqHeap {
    unsigned blockSize[ZQ_MEM_CLASS_COUNT];
    ZqBlockHeader* freeList[ZQ_MEM_CLASS_COUNT];
    uint16_t classCount;
    ZqMutex* heapLock;
    uintptr_t debugWord;
    int watchOn;
    pthread_t watchThreads[kWatchSlots];
    int watchUsage[kWatchSlots];
    int watchLast;
};

// Written once under g_setUpLock before g_initialised is released, read after it.
std::mutex g_setUpLock;
std::atomic<bool> g_initialised{false};
bool g_managed = true;
bool g_clearing = true;
ZqHeap* g_heap = nullptr;

const char* taskName() {
    return zqThreadName(pthread_self());
}

void lockHeap(const char* function) {
    zqMutexLockDebug(g_heap->heapLock, ZQ_WAIT_FOREVER, __FILE__, __LINE__, function, "heap");
}

void unlockHeap() {
    zqMutexUnlock(g_heap->heapLock);
}

// Uses calloc directly because setUp still holds g_setUpLock here; zqMalloc would enter setUp
// again and block on that lock.
ZqHeap* newHeap() {
    auto* heap = static_cast<ZqHeap*>(calloc(1, sizeof(ZqHeap)));
    if (!heap) return nullptr;
    heap->heapLock = zqMutexCreate();
    if (!heap->heapLock) {
        free(heap);
        return nullptr;
    }
    zqMutexLockDebug(heap->heapLock, ZQ_WAIT_FOREVER, __FILE__, __LINE__, "zqMemInitHeap", "heap");
    for (unsigned i = 0; i < ZQ_MEM_CLASS_COUNT; ++i) {
        heap->blockSize[i] = static_cast<unsigned>(kClassSize[i]);
        heap->freeList[i] = nullptr;
    }
    heap->classCount = ZQ_MEM_CLASS_COUNT;
    heap->debugWord = 0;
    heap->watchOn = 0;
    heap->watchLast = -1;
    zqMutexUnlock(heap->heapLock);
    return heap;
}

// Two threads may make their first allocation at once, so setting up is serialised; only
// an explicit second zqMemInit reports that the allocator was set up already.
void setUp(int managed, int clear, bool reportRepeat) {
    std::lock_guard<std::mutex> guard(g_setUpLock);
    if (g_initialised.load(std::memory_order_acquire)) {
        if (reportRepeat) {
            printf("zqMemInit: already initialized, managHeap=%d, clearMem=%d\n",
                   g_managed ? 1 : 0, g_clearing ? 1 : 0);
            fflush(stdout);
        }
        return;
    }
    g_managed = managed != 0;
    if (g_managed) {
        g_heap = newHeap();
        // Without a heap the allocator runs unmanaged, so requests are still served by the system.
        if (!g_heap) g_managed = false;
    }
    g_clearing = clear != 0;
    // Stored last with release order, so a thread that sees true also sees the heap pointer and
    // both flags.
    g_initialised.store(true, std::memory_order_release);
}

void ensureSetUp() {
    if (!g_initialised.load(std::memory_order_acquire)) setUp(1, 1, false);
}

// Returns the index of the smallest class that holds size: 600 gives 3 (1024 bytes), 0 gives 0,
// and 34817 gives ZQ_MEM_NO_CLASS.
unsigned classOf(size_t size) {
    for (unsigned i = 0; i < ZQ_MEM_CLASS_COUNT; ++i)
        if (kClassSize[i] >= size) return i;
    return ZQ_MEM_NO_CLASS;
}

ZqBlockHeader* headerOf(void* block) {
    return static_cast<ZqBlockHeader*>(block) - 1;
}

// A large block is handed out with type word 0; a pooled one carries its class index plus
// ZQ_MEM_IN_USE, so even class 0 is non-zero while in use.
void markHandedOut(ZqBlockHeader* header, uint32_t typeWord) {
    header->nextFree = nullptr;
    header->magic = ZQ_MEM_MAGIC;
    header->typeWord = typeWord;
    header->creator = pthread_self();
    header->deleter = 0;
}

int watchSlotOf(pthread_t thread) {
    for (int i = 0; i <= g_heap->watchLast; ++i)
        if (pthread_equal(g_heap->watchThreads[i], thread)) return i;
    return -1;
}

// Charges the calling thread, giving it a slot on its first watched allocation. Once all 200 slots
// are taken, further threads go uncounted.
void watchAdd(int bytes) {
    const pthread_t self = pthread_self();
    int slot = watchSlotOf(self);
    if (slot < 0) {
        if (g_heap->watchLast + 1 >= kWatchSlots) {
            printf("zqMemTrackNewUsage -Exceeded thread tracking count");
            fflush(stdout);
            return;
        }
        slot = ++g_heap->watchLast;
        g_heap->watchThreads[slot] = self;
        g_heap->watchUsage[slot] = 0;
    }
    g_heap->watchUsage[slot] += bytes;
}

// Credits the thread that allocated the block, not the one freeing it. Usage can drop below zero
// when blocks handed out before the watch began are freed.
void watchRemove(pthread_t creator, int bytes) {
    const int slot = watchSlotOf(creator);
    if (slot < 0) return;
    g_heap->watchUsage[slot] -= bytes;
    if (g_heap->watchUsage[slot] < 0) {
        printf("zqMemTrackDeleteUsage - usage < 0 for %s, deleting task was %s",
               zqThreadName(creator), taskName());
        fflush(stdout);
    }
}

int pooledBytes(unsigned type) {
    return static_cast<int>(kClassSize[type] + ZQ_MEM_HEADER_SIZE);
}

// The system block of a large request; null when the size cannot be had (including sizes
// so large that adding the header would wrap around).
ZqBlockHeader* systemBlock(ZqBlockHeader* old, size_t size) {
    if (size > SIZE_MAX - ZQ_MEM_HEADER_SIZE) return nullptr;
    return static_cast<ZqBlockHeader*>(realloc(old, size + ZQ_MEM_HEADER_SIZE));
}

ZqBlockHeader* takePooled(unsigned type) {
    ZqBlockHeader* header = g_heap->freeList[type];
    if (header) {
        g_heap->freeList[type] = header->nextFree;
    } else {
        header = systemBlock(nullptr, kClassSize[type]);
        if (!header) return nullptr;
    }
    markHandedOut(header, type | ZQ_MEM_IN_USE);
    if (g_heap->watchOn) watchAdd(pooledBytes(type));
    return header;
}

// Under heapLock.
void* allocateLocked(size_t size, bool clear) {
    // A zero request is reported but still served, with a block of class 0.
    if (size == 0) {
        printf("zqMallocByHeap - Zero alloc (Task=%s)\n", taskName());
        fflush(stdout);
    }
    const unsigned type = classOf(size);
    ZqBlockHeader* header;
    if (type == ZQ_MEM_NO_CLASS) {
        header = systemBlock(nullptr, size);
        if (header) markHandedOut(header, 0);
    } else {
        header = takePooled(type);
    }
    if (!header) {
        printf("zqMem.zqMallocByHeap - Error (Task=%s)\n", taskName());
        fflush(stdout);
        return nullptr;
    }
    // Clears the whole class block, not just the requested bytes: a 100-byte request zeroes 128.
    // Reused blocks still hold their old content until here.
    if (clear) memset(header + 1, 0, type == ZQ_MEM_NO_CLASS ? size : kClassSize[type]);
    return header + 1;
}

// Under heapLock.
void releaseLocked(ZqBlockHeader* header) {
    if (header->magic != ZQ_MEM_MAGIC) {
        printf("zqFree - Delete invalid block %08" PRIXPTR " (Task=%s)\n",
               reinterpret_cast<uintptr_t>(header), taskName());
        fflush(stdout);
        return;
    }
    if (header->typeWord == 0) {
        free(header);
        return;
    }
    if (!(header->typeWord & ZQ_MEM_IN_USE)) {
        printf("zqFree - Block %08" PRIXPTR
               " already deleted (Creator=%s) (Deleted by=%s) (CurrentTask=%s)\n",
               reinterpret_cast<uintptr_t>(header), zqThreadName(header->creator),
               zqThreadName(header->deleter), taskName());
        fflush(stdout);
        return;
    }
    const unsigned type = header->typeWord & ~ZQ_MEM_IN_USE;
    header->typeWord = type;
    header->deleter = pthread_self();
    // An index past the last class has no free list, so such a block is reported and put on none.
    if (type >= g_heap->classCount) {
        printf("zqFree - BlockSize too large (%d >= %d) (CurrentTask=%s)\n",
               static_cast<int>(type), static_cast<int>(g_heap->classCount), taskName());
        fflush(stdout);
        return;
    }
    if (g_heap->watchOn) watchRemove(header->creator, pooledBytes(type));
    header->nextFree = g_heap->freeList[type];
    g_heap->freeList[type] = header;
}

bool isPooledInUse(const ZqBlockHeader* header) {
    return header->magic == ZQ_MEM_MAGIC && (header->typeWord & ZQ_MEM_IN_USE) &&
           (header->typeWord & ~ZQ_MEM_IN_USE) < ZQ_MEM_CLASS_COUNT;
}

bool isLarge(const ZqBlockHeader* header) {
    return header->magic == ZQ_MEM_MAGIC && header->typeWord == 0;
}

// A large block keeps its content: it is already big enough for any class, and a larger
// size is obtained with the system's realloc, which carries the bytes over.
void* resizeLargeLocked(ZqBlockHeader* header, size_t size) {
    if (classOf(size) != ZQ_MEM_NO_CLASS) return header + 1;
    ZqBlockHeader* grown = systemBlock(header, size);
    if (!grown) {
        printf("zqMem.zqMallocByHeap - Error (Task=%s)\n", taskName());
        fflush(stdout);
        // realloc leaves the old block allocated when it fails, so it is freed here and its
        // content is gone after a null return.
        free(header);
        return nullptr;
    }
    return grown + 1;
}

}  // namespace

// The arguments count only before the first allocation, since ensureSetUp otherwise settles on
// managed and clearing. A repeat call returns 0 as well.
int zqMemInit(int managed, int clear) {
    setUp(managed, clear, true);
    return 0;
}

void* zqMalloc(size_t size) {
    ensureSetUp();
    if (!g_managed) return calloc(1, size);
    lockHeap("zqMallocByHeap");
    void* block = allocateLocked(size, g_clearing);
    unlockHeap();
    return block;
}

void* zqZalloc(size_t size) {
    void* block = zqMalloc(size);
    // Only a managed heap with clearing off needs this; the other paths already return zeroed
    // memory.
    if (block && g_managed && !g_clearing) memset(block, 0, size);
    return block;
}

// Keeps the block when its class is big enough, so going from 100 to 120 bytes stays in the same
// 128-byte block; otherwise the content moves. In managed mode the old block is released even if a
// larger one cannot be had, so the caller must not use it after a null return.
void* zqRealloc(void* block, size_t size) {
    ensureSetUp();
    if (!g_managed) return realloc(block, size);
    if (!block) return zqMalloc(size);
    if (size == 0) {
        zqFree(block);
        return nullptr;
    }
    lockHeap("zqReallocByHeap");
    ZqBlockHeader* old = headerOf(block);
    if (isLarge(old)) {
        void* resized = resizeLargeLocked(old, size);
        unlockHeap();
        return resized;
    }
    if (!isPooledInUse(old)) {
        unlockHeap();
        return zqMalloc(size);
    }
    const unsigned oldType = old->typeWord & ~ZQ_MEM_IN_USE;
    // Relies on ZQ_MEM_NO_CLASS being above every class index, so that a size beyond the classes
    // does not pass as fitting.
    if (oldType >= classOf(size)) {
        unlockHeap();
        return block;
    }
    void* fresh = allocateLocked(size, false);
    // The requested size is not stored, so the full old class is copied; the new block is larger,
    // so it fits. Growing 48 to 200 copies 48 bytes into a 512-byte block.
    if (fresh) memcpy(fresh, block, kClassSize[oldType]);
    releaseLocked(old);
    unlockHeap();
    return fresh;
}

void zqFree(void* block) {
    if (!block) return;
    ensureSetUp();
    if (!g_managed) {
        free(block);
        return;
    }
    lockHeap("zqFreeByHeap");
    releaseLocked(headerOf(block));
    unlockHeap();
}

unsigned zqMemGetType(size_t size) {
    // Does not set the allocator up; before set-up and in unmanaged mode there are no classes to
    // report.
    if (!g_initialised.load(std::memory_order_acquire) || !g_managed) return ZQ_MEM_NO_CLASS;
    return classOf(size);
}

size_t zqMemGetMaxSize() {
    return kClassSize[ZQ_MEM_CLASS_COUNT - 1];
}

void zqMemEnableWatch(int) {
    if (!g_initialised.load(std::memory_order_acquire) || !g_managed) return;
    lockHeap("zqMemEnableWatch");
    // Counts start from zero only when the watch is switched on; later calls leave the running
    // totals alone.
    if (!g_heap->watchOn) {
        g_heap->watchOn = 1;
        memset(g_heap->watchThreads, 0, sizeof g_heap->watchThreads);
        memset(g_heap->watchUsage, 0, sizeof g_heap->watchUsage);
        g_heap->watchLast = -1;
    }
    unlockHeap();
}

void zqMemSetDebug(uintptr_t value) {
    if (!g_initialised.load(std::memory_order_acquire) || !g_managed) return;
    lockHeap("zqMemSetDebug");
    g_heap->debugWord = value;
    unlockHeap();
}

uintptr_t zqMemGetDebug() {
    if (!g_initialised.load(std::memory_order_acquire) || !g_managed) return 0;
    lockHeap("zqMemGetDebug");
    const uintptr_t value = g_heap->debugWord;
    unlockHeap();
    return value;
}
