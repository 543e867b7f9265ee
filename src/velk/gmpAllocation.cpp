#include "velk/gmpAllocation.h"

#include <gmp.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace velk {
namespace gmpAllocation {

namespace {

constexpr std::size_t kGranule = sizeof(mp_limb_t);
constexpr std::size_t kSizes = kLargestKeptBytes / kGranule + 1;

// A kept block holds the link to the next one of its list.
struct FreeBlock {
    FreeBlock* next;
};

// The lists of one thread, by size in limbs. Thread-local storage with nothing to construct
// or destroy (zero at the thread's start), so that it can be used at any moment of the thread's
// life, its end included.
struct Lists {
    FreeBlock* first[kSizes];
    unsigned held[kSizes];
    bool drainRegistered;  // the lists are handed back to free when the thread ends
    bool closed;           // they were: blocks now go straight to free
};

thread_local Lists lists;

std::atomic<std::size_t> releasedAtExit(0);

// A block in a list is out of use: under AddressSanitizer any access to it but the list's own
// is reported.
void markKept(void* block, std::size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

void markInUse(void* block, std::size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

// Hands every block of this thread's lists back to free.
void drain() {
    std::size_t count = 0;
    for (std::size_t size = 1; size < kSizes; ++size) {
        while (lists.first[size] != nullptr) {
            FreeBlock* block = lists.first[size];
            markInUse(block, size * kGranule);
            lists.first[size] = block->next;
            std::free(block);
            ++count;
        }
        lists.held[size] = 0;
    }
    releasedAtExit.fetch_add(count, std::memory_order_relaxed);
}

// Drains the thread's lists when the thread ends and closes them.
struct DrainAtExit {
    ~DrainAtExit() {
        drain();
        lists.closed = true;
    }
};

void registerDrain() {
    static thread_local DrainAtExit drainAtExit;
    (void)drainAtExit;
    lists.drainRegistered = true;
}

bool kept(std::size_t bytes) {
    return bytes != 0 && bytes <= kLargestKeptBytes && bytes % kGranule == 0;
}

// GMP's callers cannot go on without the block they asked for: the process ends, saying why.
[[noreturn]] void outOfMemory(std::size_t bytes) {
    std::fprintf(stderr, "out of memory for a number of %zu bytes\n", bytes);
    std::abort();
}

void* allocate(std::size_t bytes) {
    if (kept(bytes) && !lists.closed) {
        const std::size_t size = bytes / kGranule;
        FreeBlock* block = lists.first[size];
        if (block != nullptr) {
            markInUse(block, bytes);
            lists.first[size] = block->next;
            --lists.held[size];
            return block;
        }
    }
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) {
        outOfMemory(bytes);
    }
    return block;
}

void release(void* pointer, std::size_t bytes) {
    if (pointer == nullptr) {
        return;
    }
    if (kept(bytes) && !lists.closed) {
        const std::size_t size = bytes / kGranule;
        if (lists.held[size] < kMostHeldPerSize) {
            if (!lists.drainRegistered) {
                registerDrain();
            }
            FreeBlock* block = static_cast<FreeBlock*>(pointer);
            block->next = lists.first[size];
            lists.first[size] = block;
            ++lists.held[size];
            markKept(block, bytes);
            return;
        }
    }
    std::free(pointer);
}

void* reallocate(void* pointer, std::size_t oldBytes, std::size_t newBytes) {
    if (!kept(oldBytes) && !kept(newBytes)) {
        void* block = std::realloc(pointer, newBytes == 0 ? 1 : newBytes);
        if (block == nullptr) {
            outOfMemory(newBytes);
        }
        return block;
    }
    void* block = allocate(newBytes);
    std::memcpy(block, pointer, oldBytes < newBytes ? oldBytes : newBytes);
    release(pointer, oldBytes);
    return block;
}

// Installed first among the program's initialisations (the highest priority GCC gives a
// program's own), so before any GMP object is made. The main thread's drain is registered here
// too, so that it runs at exit before the static objects are destroyed (their blocks then go
// straight to free): registered only at the first block kept, it could come during that
// destruction, too late to run.
struct Installer {
    Installer() {
        registerDrain();
        mp_set_memory_functions(allocate, reallocate, release);
    }
};
const Installer installer __attribute__((init_priority(101)));

}  // namespace

bool inUse() {
    void* (*current)(std::size_t) = nullptr;
    mp_get_memory_functions(&current, nullptr, nullptr);
    return current == allocate;
}

std::size_t heldByThisThread() {
    std::size_t count = 0;
    for (std::size_t size = 1; size < kSizes; ++size) {
        count += lists.held[size];
    }
    return count;
}

std::size_t releasedAtThreadExit() {
    return releasedAtExit.load(std::memory_order_relaxed);
}

}  // namespace gmpAllocation
}  // namespace velk
