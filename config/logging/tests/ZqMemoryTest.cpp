/*
 * Tests a pooling allocator that puts a header in front of each block and sorts requests into ten
 * size classes. Many tests read that header directly to see the class, the in-use bit and the
 * threads that allocated and freed the block. Others rely on a freed block being the next one
 * handed out for its class, which shows where a block went. The allocator sets itself up once per
 * process, on first use or through zqMemInit, and keeps those settings. Tests that need another
 * mode, or the state before setup, therefore run in a new process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ZqMemory.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Bytes usable in a block of each class, indexed by the class number; the header is not included.
const size_t kClassSize[ZQ_MEM_CLASS_COUNT] = {48,   128,   512,   1024,  2304,
                                               4352, 10240, 18432, 26624, 34816};

// The header lies directly in front of the bytes the caller sees. The pool keeps its memory, so
// the header of a freed pooled block can still be read, but a large block's cannot.
ZqBlockHeader* headerOf(void* block) {
    return static_cast<ZqBlockHeader*>(block) - 1;
}

bool allBytesAre(const void* block, size_t size, unsigned char value) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != value) return false;
    return true;
}

size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Runs `body` in a freshly started copy of this test program, for checks that need the
// allocator in its state at load (not set up, or set up differently). Passes when it
// returns 0.
template <typename Body>
void inFreshProcess(Body body) {
    // This style starts the test program again and runs just the calling test up to the statement
    // below, so the allocator's static state is untouched. With a plain fork the child would
    // inherit the settings of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The body's return value becomes the exit code, so different non-zero values tell which step
    // failed. The empty pattern accepts whatever the child writes to stderr.
    EXPECT_EXIT(exit(body()), testing::ExitedWithCode(0), "");
}

struct MemoryTest : testing::Test {
    // Sets the allocator up with its defaults (managed, clearing).
    void SetUp() override { zqFree(zqMalloc(1)); }
};

struct ClassCase {
    size_t size;
    unsigned type;
};

class SizeClassTest : public MemoryTest, public testing::WithParamInterface<ClassCase> {};

TEST_P(SizeClassTest, RequestGetsItsClassAndAFullClassBlock) {
    const ClassCase c = GetParam();
    EXPECT_EQ(zqMemGetType(c.size), c.type);

    void* block = zqMalloc(c.size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
    const ZqBlockHeader* header = headerOf(block);
    EXPECT_EQ(header->magic, ZQ_MEM_MAGIC);
    // A large block has a type word of 0. A block of class 0 in use differs from it by the in-use
    // bit, so that bit also tells a pooled block from a large one.
    EXPECT_EQ(header->typeWord, c.type == ZQ_MEM_NO_CLASS ? 0u : (c.type | ZQ_MEM_IN_USE));
    EXPECT_TRUE(pthread_equal(header->creator, pthread_self()));
    // Stays zero until the block is freed, when the freeing thread is entered.
    EXPECT_EQ(header->deleter, pthread_t{});

    // A pooled block has its whole class behind the header, cleared; a large one the size
    // asked for.
    const size_t usable = c.type == ZQ_MEM_NO_CLASS ? c.size : kClassSize[c.type];
    EXPECT_TRUE(allBytesAre(block, usable, 0));
    // Writing up to the last usable byte shows that the memory really reaches that far, for
    // example 128 bytes for a request of 49.
    memset(block, 0x5A, usable);
    zqFree(block);
}

// Takes both sides of each class limit: 48 still belongs to class 0 and 49 to class 1. Past 34816
// no class fits and the block is served singly.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, SizeClassTest,
    testing::Values(ClassCase{1, 0}, ClassCase{48, 0}, ClassCase{49, 1}, ClassCase{128, 1},
                    ClassCase{129, 2}, ClassCase{512, 2}, ClassCase{513, 3}, ClassCase{1024, 3},
                    ClassCase{1025, 4}, ClassCase{2304, 4}, ClassCase{2305, 5},
                    ClassCase{4352, 5}, ClassCase{4353, 6}, ClassCase{10240, 6},
                    ClassCase{10241, 7}, ClassCase{18432, 7}, ClassCase{18433, 8},
                    ClassCase{26624, 8}, ClassCase{26625, 9}, ClassCase{34816, 9},
                    ClassCase{34817, ZQ_MEM_NO_CLASS}, ClassCase{50000, ZQ_MEM_NO_CLASS}),
    [](const testing::TestParamInfo<ClassCase>& info) {
        return "Size" + std::to_string(info.param.size);
    });

TEST_F(MemoryTest, HeaderHoldsAFreeListLinkAndKeepsBlocksAligned) {
    // A header that is a multiple of the strictest alignment leaves the bytes behind it as well
    // aligned as the header itself.
    EXPECT_EQ(ZQ_MEM_HEADER_SIZE % alignof(std::max_align_t), 0u);
    // In a free block the link to the next one occupies the start of the header. It must end
    // before the type word, or linking would destroy the class that the free block still has to
    // carry.
    EXPECT_GE(offsetof(ZqBlockHeader, typeWord), sizeof(void*))
        << "the first word must hold a whole pointer on this machine";
    EXPECT_EQ(ZQ_MEM_HEADER_SIZE, sizeof(void*) == 4 ? 16u : 32u);
    EXPECT_EQ(zqMemGetMaxSize(), 34816u);
}

TEST_F(MemoryTest, FreedBlockIsMarkedAndHandedOutAgainForItsClass) {
    void* block = zqMalloc(100);
    ASSERT_NE(block, nullptr);
    memset(block, 0x77, 128);
    zqFree(block);
    // A request of 100 belongs to class 1, whose number remains once the bit is gone.
    EXPECT_EQ(headerOf(block)->typeWord, 1u) << "class kept, in-use bit cleared";
    EXPECT_TRUE(pthread_equal(headerOf(block)->deleter, pthread_self()));

    // 120 bytes need the same class as 100, so the block freed last comes back although the sizes
    // differ.
    void* again = zqMalloc(120);
    EXPECT_EQ(again, block);
    EXPECT_EQ(headerOf(again)->magic, ZQ_MEM_MAGIC);
    EXPECT_EQ(headerOf(again)->typeWord, 1u | ZQ_MEM_IN_USE);
    EXPECT_EQ(headerOf(again)->deleter, pthread_t{});
    // All 128 bytes must be zero, including those beyond the 120 asked for, which held 0x77
    // before.
    EXPECT_TRUE(allBytesAre(again, 128, 0)) << "a reused block is cleared as a new one";
    zqFree(again);
}

TEST_F(MemoryTest, ZeroSizeIsReportedAndServedFromTheSmallestClass) {
    CaptureStdout();
    void* block = zqMalloc(0);
    const std::string out = GetCapturedStdout();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(out, "zqMallocByHeap - Zero alloc (Task=)\n");
    // Class 0 with the in-use bit: a zero request is served like a request of one byte.
    EXPECT_EQ(headerOf(block)->typeWord, 0u | ZQ_MEM_IN_USE);
    zqFree(block);
}

TEST_F(MemoryTest, FreeOfAForeignPointerIsReportedAndReleasesNothing) {
    alignas(std::max_align_t) unsigned char area[256] = {};
    CaptureStdout();
    // The pointer lies well inside the array, so the header the allocator looks for is also within
    // it. It holds zeros there and the magic number does not match.
    zqFree(area + 128);
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(out.rfind("zqFree - Delete invalid block ", 0), 0u) << out;
    EXPECT_NE(out.find(" (Task=)\n"), std::string::npos) << out;
    EXPECT_TRUE(allBytesAre(area, sizeof area, 0));

    void* block = zqMalloc(10);
    // Had the foreign memory been linked into the pool, this request could have returned an
    // address inside the array.
    EXPECT_TRUE(block < static_cast<void*>(area) || block >= static_cast<void*>(area + 256));
    zqFree(block);
}

TEST_F(MemoryTest, DoubleFreeIsReportedAndNeverHandsTheBlockOutTwice) {
    void* block = zqMalloc(10);
    zqFree(block);
    CaptureStdout();
    zqFree(block);
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(out.rfind("zqFree - ", 0), 0u) << out;

    // A block linked into the free list twice would be returned by both of these calls, and two
    // owners would write over each other.
    void* first = zqMalloc(10);
    void* second = zqMalloc(10);
    EXPECT_NE(first, second);
    zqFree(first);
    zqFree(second);
}

TEST_F(MemoryTest, ZallocClearsTheRequestedBytes) {
    auto* block = static_cast<unsigned char*>(zqZalloc(300));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(allBytesAre(block, 300, 0));
    zqFree(block);
}

TEST_F(MemoryTest, RequestTooLargeForTheHeaderFailsWithTheErrorLine) {
    CaptureStdout();
    // Adding the header to this size wraps around: with a 32-byte header the sum would be just 23
    // bytes. The overflow has to be caught before the system allocator is asked.
    void* block = zqMalloc(SIZE_MAX - 8);
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(out, "zqMem.zqMallocByHeap - Error (Task=)\n");
}

TEST_F(MemoryTest, SecondInitReportsAndKeepsTheFirstSettings) {
    CaptureStdout();
    // The fixture has already set the allocator up, so these values are ignored. The call still
    // returns 0; the printed line alone tells that nothing changed.
    EXPECT_EQ(zqMemInit(0, 0), 0);
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(out, "zqMemInit: already initialized, managHeap=1, clearMem=1\n");
    EXPECT_EQ(zqMemGetType(10), 0u) << "still managed";
}

TEST_F(MemoryTest, DebugWordIsKept) {
    zqMemSetDebug(0x1234);
    EXPECT_EQ(zqMemGetDebug(), 0x1234u);
    zqMemSetDebug(0);
    EXPECT_EQ(zqMemGetDebug(), 0u);
}

TEST_F(MemoryTest, ReallocWithinTheClassKeepsTheBlock) {
    void* block = zqMalloc(40);
    // Both sizes belong to class 0, so the block already has room and the pointer stays the same.
    // Shrinking to 1 does not move it either.
    EXPECT_EQ(zqRealloc(block, 45), block);
    EXPECT_EQ(zqRealloc(block, 1), block);
    zqFree(block);
}

TEST_F(MemoryTest, ReallocToALargerClassCarriesTheClassAndFreesTheOld) {
    auto* block = static_cast<unsigned char*>(zqMalloc(40));
    // Fills the whole class of 48 bytes, although 40 were requested, because the move must carry
    // the full class and not just the requested size.
    for (int i = 0; i < 48; ++i) block[i] = static_cast<unsigned char>(i + 1);
    auto* grown = static_cast<unsigned char*>(zqRealloc(block, 100));
    ASSERT_NE(grown, nullptr);
    ASSERT_NE(grown, block);
    EXPECT_EQ(headerOf(grown)->typeWord, 1u | ZQ_MEM_IN_USE);
    for (int i = 0; i < 48; ++i) ASSERT_EQ(grown[i], i + 1) << i;
    // The old block is the next one handed out for class 0, which proves that it was released
    // exactly where it belongs.
    EXPECT_EQ(zqMalloc(48), block) << "the old block went back to class 0";
    zqFree(block);
    zqFree(grown);
}

TEST_F(MemoryTest, ReallocToALargeSizeCarriesTheClassAndFreesTheOld) {
    auto* block = static_cast<unsigned char*>(zqMalloc(48));
    memset(block, 0xC3, 48);
    auto* large = static_cast<unsigned char*>(zqRealloc(block, 50000));
    ASSERT_NE(large, nullptr);
    // The new size is beyond the largest class, so the block leaves the pool and its type word
    // holds 0.
    EXPECT_EQ(headerOf(large)->typeWord, 0u);
    EXPECT_TRUE(allBytesAre(large, 48, 0xC3));
    // Touches the last byte to show that the block has its full new size.
    large[49999] = 1;
    EXPECT_EQ(zqMalloc(1), block);
    zqFree(block);
    zqFree(large);
}

TEST_F(MemoryTest, ReallocOfALargeBlockKeepsItsContent) {
    auto* large = static_cast<unsigned char*>(zqMalloc(40000));
    // The pattern changes from byte to byte, so content that was moved or cut would not match.
    for (size_t i = 0; i < 40000; ++i) large[i] = static_cast<unsigned char>(i * 7);
    auto* larger = static_cast<unsigned char*>(zqRealloc(large, 90000));
    ASSERT_NE(larger, nullptr);
    for (size_t i = 0; i < 40000; ++i) ASSERT_EQ(larger[i], static_cast<unsigned char>(i * 7)) << i;
    larger[89999] = 1;

    // Shrinking does not bring a large block back into the pool; it stays where it is with all its
    // content.
    EXPECT_EQ(zqRealloc(larger, 100), larger) << "a large block is big enough for any class";
    for (size_t i = 0; i < 40000; ++i) ASSERT_EQ(larger[i], static_cast<unsigned char>(i * 7)) << i;
    zqFree(larger);
}

TEST_F(MemoryTest, ReallocEdgeSizesAllocateOrFree) {
    void* fresh = zqRealloc(nullptr, 20);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(headerOf(fresh)->typeWord, 0u | ZQ_MEM_IN_USE);
    // A size of 0 acts as a free and returns null, so the old pointer must not be used afterwards.
    // The next line gets the same block back from the pool.
    EXPECT_EQ(zqRealloc(fresh, 0), nullptr);
    EXPECT_EQ(zqMalloc(20), fresh) << "size 0 released the block";
    zqFree(fresh);
}

TEST_F(MemoryTest, ReallocOfAForeignPointerGivesAFreshBlockAndLeavesItAlone) {
    alignas(std::max_align_t) unsigned char area[256] = {};
    memset(area + 128, 0x11, 64);
    // Without a valid header the old size is unknown, so the call allocates as if there were no
    // old block and does not release the foreign one.
    void* fresh = zqRealloc(area + 128, 64);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, static_cast<void*>(area + 128));
    EXPECT_TRUE(allBytesAre(area + 128, 64, 0x11));
    zqFree(fresh);
}

TEST_F(MemoryTest, ConcurrentUseKeepsBlocksApart) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 3000;
    std::vector<std::future<bool>> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.push_back(std::async(std::launch::async, [t] {
            std::vector<std::pair<unsigned char*, size_t>> held;
            bool intact = true;
            for (int i = 0; i < kRounds; ++i) {
                // Sizes run from 1 to 5000 and differ between threads, so the threads compete for
                // the free lists of classes 0 to 6.
                const size_t size = 1 + static_cast<size_t>((i * 131 + t * 17) % 5000);
                auto* block = static_cast<unsigned char*>(zqMalloc(size));
                if (!block) return false;
                // Each thread writes its own value, t + 1, so a block given to two threads at once
                // shows up as a wrong byte.
                memset(block, t + 1, size);
                held.emplace_back(block, size);
                // Holding up to 16 blocks between rounds gives other threads time to damage them
                // before they are checked and freed, oldest first.
                if (held.size() > 16) {
                    intact = intact && allBytesAre(held.front().first, held.front().second,
                                                   static_cast<unsigned char>(t + 1));
                    zqFree(held.front().first);
                    held.erase(held.begin());
                }
            }
            for (auto& [block, size] : held) {
                intact = intact && allBytesAre(block, size, static_cast<unsigned char>(t + 1));
                zqFree(block);
            }
            return intact;
        }));
    }
    // Results are judged in the main thread, and get() also waits for each worker to end.
    for (auto& w : workers) EXPECT_TRUE(w.get());
}

TEST(MemoryBeforeSetUp, NoClassIsKnownUntilTheFirstUse) {
    inFreshProcess([] {
        // Before setup there are no classes, so even a size of 10 reports none, and the debug word
        // reads 0.
        if (zqMemGetType(10) != ZQ_MEM_NO_CLASS || zqMemGetDebug() != 0) return 1;
        zqMemEnableWatch();
        // The first allocation sets up the defaults, after which 10 bytes belong to class 0.
        zqFree(zqMalloc(10));
        return zqMemGetType(10) == 0 ? 0 : 2;
    });
}

TEST(MemoryUnmanaged, EveryCallGoesToTheSystemAllocator) {
    inFreshProcess([] {
        // Turns the pool off but leaves clearing on, and has to come before the first allocation,
        // as later settings are ignored.
        zqMemInit(0, 1);
        if (zqMemGetType(10) != ZQ_MEM_NO_CLASS) return 1;
        auto* block = static_cast<unsigned char*>(zqMalloc(64));
        if (!block || !allBytesAre(block, 64, 0)) return 2;
        memset(block, 0x42, 64);
        block = static_cast<unsigned char*>(zqRealloc(block, 100000));
        // The 64 old bytes must survive the growth although no header of the allocator records a
        // class here.
        if (!block || !allBytesAre(block, 64, 0x42)) return 3;
        zqFree(block);
        zqMemSetDebug(7);
        // Without the managed heap the debug word is not stored, so it still reads 0 after being
        // set to 7.
        return zqMemGetDebug() == 0 ? 0 : 4;
    });
}

TEST(MemoryWithoutClearing, MallocLeavesOldBytesButZallocClears) {
    inFreshProcess([] {
        zqMemInit(1, 0);
        auto* block = static_cast<unsigned char*>(zqMalloc(48));
        memset(block, 0xAB, 48);
        zqFree(block);
        auto* again = static_cast<unsigned char*>(zqMalloc(48));
        // Looks at the last byte of the class, which is far from the header and the link and so
        // shows whether the old content was left alone.
        if (again != block || again[47] != 0xAB) return 1;
        zqFree(again);
        auto* zeroed = static_cast<unsigned char*>(zqZalloc(48));
        if (zeroed != block || !allBytesAre(zeroed, 48, 0)) return 2;
        zqFree(zeroed);
        return 0;
    });
}

TEST(MemoryWatch, TheTwoHundredAndFirstThreadIsNotTrackedAndReportedOnce) {
    inFreshProcess([] {
        // Sets the allocator up before watching starts. The main thread makes no further allocator
        // calls, so it takes none of the 200 tracked places.
        zqFree(zqMalloc(1));
        zqMemEnableWatch();
        constexpr int kThreads = 201;
        std::promise<void> release;
        // A shared future lets all the threads wait for the same signal.
        std::shared_future<void> gate = release.get_future().share();
        std::atomic<int> allocated{0};
        std::vector<std::thread> threads;
        CaptureStdout();
        // All threads stay alive until each has allocated, so every one has its own id.
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&] {
                void* block = zqMalloc(16);
                ++allocated;
                gate.wait();
                zqFree(block);
            });
        }
        while (allocated < kThreads) std::this_thread::yield();
        // Opens the gate after all 201 allocations are done, so the frees come from threads that
        // were all alive together.
        release.set_value();
        for (auto& t : threads) t.join();
        const std::string out = GetCapturedStdout();
        // Standard output was captured, so the text is repeated on stderr, where it is shown if
        // the exit code is wrong.
        fprintf(stderr, "%s\n", out.c_str());
        return countOf(out, "zqMemTrackNewUsage -Exceeded thread tracking count") == 1 ? 0 : 1;
    });
}

TEST(MemoryWatch, FreeingMoreThanATrackedThreadHoldsIsReported) {
    inFreshProcess([] {
        // Allocated before watching begins, so its size is not charged to this thread.
        void* before = zqMalloc(500);
        zqMemEnableWatch();
        // The first watched allocation makes the thread known, with a usage far smaller than the
        // block freed next. That free takes the total below zero and triggers the report.
        void* tracked = zqMalloc(10);
        CaptureStdout();
        zqFree(before);
        const std::string out = GetCapturedStdout();
        // Comes after the capture has ended, so nothing this call might print can enter the
        // compared text.
        zqFree(tracked);
        fprintf(stderr, "%s\n", out.c_str());
        return out == "zqMemTrackDeleteUsage - usage < 0 for , deleting task was " ? 0 : 1;
    });
}

}  // namespace
