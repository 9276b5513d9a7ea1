#pragma once

// Pooled allocator of the operating-system layer.
//
// Blocks come from ten size classes kept on free lists, so a freed block is handed out
// again without going back to the system; larger requests go to the system allocator.
// Every block of the managed allocator carries a ZqBlockHeader just in front of it, which
// lets zqFree refuse pointers it did not hand out and blocks it already took back. New
// blocks are cleared while clearing is on (the default). The first call of any allocator
// function sets it up managed and clearing unless zqMemInit was called before.
//
// Misuse (invalid or double releases) is reported on standard output and otherwise
// ignored; out of memory gives null with a line on standard output.

#include <cstddef>
#include <cstdint>
#include <pthread.h>

/// Header in front of every block of the managed allocator; the caller's pointer is the
/// address just behind it. Its first word holds a whole pointer, and its size is a multiple
/// of the strictest fundamental alignment, so blocks are aligned as the system allocator's
/// are. It takes 16 bytes on 32-bit ARM and 32 on x86-64.
struct alignas(alignof(std::max_align_t)) ZqBlockHeader {
    union {
        uint16_t magic;           ///< ZQ_MEM_MAGIC while the block is handed out
        ZqBlockHeader* nextFree;  ///< next block of the same class while on a free list
    };
    uint32_t typeWord;            ///< class | ZQ_MEM_IN_USE in use, the class once freed; 0 large
    pthread_t creator;            ///< thread that allocated the block
    pthread_t deleter;            ///< thread that last freed it; 0 while handed out
};

/// Mark of a handed-out block.
constexpr uint16_t ZQ_MEM_MAGIC = 0x4D34;
/// Bit of typeWord set while a pooled block is handed out.
constexpr uint32_t ZQ_MEM_IN_USE = 0x80000000u;
/// zqMemGetType's answer when no class fits (or the allocator is not managed).
constexpr unsigned ZQ_MEM_NO_CLASS = 65535;
/// Number of size classes.
constexpr unsigned ZQ_MEM_CLASS_COUNT = 10;
/// Bytes in front of every managed block.
constexpr size_t ZQ_MEM_HEADER_SIZE = sizeof(ZqBlockHeader);

/// Sets the allocator up once: `managed` 0 hands every call to the system allocator,
/// `clear` 0 leaves new blocks uncleared. A second call prints
/// "zqMemInit: already initialized, ..." and changes nothing. Always 0.
int zqMemInit(int managed, int clear);

/// A block of at least `size` bytes, or null. A pooled block always has its full class
/// size behind the header.
void* zqMalloc(size_t size);

/// A block of at least `size` bytes whose first `size` bytes are zero, or null.
void* zqZalloc(size_t size);

/// A block of at least `size` bytes holding the old content up to the smaller of both
/// sizes. Size 0 frees the block and gives null; a null block allocates. A block that is
/// big enough comes back unchanged. When no new block can be had the old one is released
/// all the same and null comes back. A pointer the allocator does not know gets a fresh
/// block and is left alone.
void* zqRealloc(void* block, size_t size);

/// Takes a block back; null does nothing. Pooled blocks go to their class's free list.
void zqFree(void* block);

/// Index of the first class whose block size is at least `size`; ZQ_MEM_NO_CLASS when
/// there is none, when the allocator is not managed or not yet set up.
unsigned zqMemGetType(size_t size);

/// Largest class size, 34816.
size_t zqMemGetMaxSize();

/// Turns the per-thread usage watch on (for good); the argument is ignored.
void zqMemEnableWatch(int ignored = 0);

/// A word kept for the caller, stored only when the allocator is managed.
void zqMemSetDebug(uintptr_t value);
/// The word stored by zqMemSetDebug; 0 when none or not managed.
uintptr_t zqMemGetDebug();
