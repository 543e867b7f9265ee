#include "velk/gmpAllocation.h"

#include "velk/concurrentFirstUse.h"
#include "velk/double.h"

#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

using velk::Double;
namespace gmpAllocation = velk::gmpAllocation;

TEST(GmpAllocationTest, IsInUseFromBeforeMain) {
    EXPECT_TRUE(gmpAllocation::inUse());
}

// Values made and dropped, as an expression's temporaries are: their blocks (of one size, that
// of a 64-bit Double) come back to the lists of a fresh thread, at most kMostHeldPerSize.
TEST(GmpAllocationTest, BlocksGivenBackAreKeptUpToTheBoundPerSize) {
    std::size_t heldAfterFew = 0;
    std::size_t heldAfterMany = 0;
    std::thread thread([&] {
        { std::vector<Double> few(10, Double(3)); }
        heldAfterFew = gmpAllocation::heldByThisThread();
        {
            std::vector<Double> many;
            many.reserve(3 * gmpAllocation::kMostHeldPerSize);
            for (unsigned n = 0; n < 3 * gmpAllocation::kMostHeldPerSize; ++n) {
                many.emplace_back(Double(n) / 7);
            }
        }
        heldAfterMany = gmpAllocation::heldByThisThread();
    });
    thread.join();
    EXPECT_EQ(heldAfterFew, 11u);  // the ten copies and the value they copied
    EXPECT_EQ(heldAfterMany, gmpAllocation::kMostHeldPerSize);
}

// A thread's lists go back to free when the thread ends: thread after thread, every block a
// thread held at its end is counted as released, so threads that come and go hold nothing.
TEST(GmpAllocationTest, ThreadsHandTheirBlocksBackWhenTheyEnd) {
    const std::size_t releasedBefore = gmpAllocation::releasedAtThreadExit();
    std::size_t heldAtTheirEnd = 0;
    for (int k = 0; k < 50; ++k) {
        std::size_t held = 0;
        std::thread thread([k, &held] {
            {
                Double sum(0);
                for (int n = 1; n < 200; ++n) {
                    sum += velk::sin(Double(Double(n + k) / 13));
                }
            }
            held = gmpAllocation::heldByThisThread();
        });
        thread.join();
        EXPECT_GT(held, 0u);
        heldAtTheirEnd += held;
    }
    EXPECT_EQ(gmpAllocation::releasedAtThreadExit() - releasedBefore, heldAtTheirEnd);
}

// A reallocation keeps the bytes the block held, up to the smaller of the two sizes, and takes
// none from beyond the old size: each old block is made larger than the size the reallocation
// is told of, the bytes past that size marked, and no grown block may end in a copy of the
// marks. Sizes kept in the lists and others, growing and shrinking; each case on a fresh thread,
// with a block of other bytes waiting in its list of the new size (when kept) for the
// reallocation to take.
TEST(GmpAllocationTest, ReallocationKeepsTheBytesOfTheOldSizeAndNoneBeyondIt) {
    struct Case {
        std::size_t oldBytes;
        std::size_t newBytes;
    };
    const std::vector<Case> cases = {
        {16,   64  },
        {8,    512 },
        {16,   1024},
        {64,   16  },
        {1024, 16  },
        {504,  512 },
    };
    const unsigned char kHeld = 0x11;    // the bytes of the old block
    const unsigned char kBeyond = 0xEE;  // past its size
    const unsigned char kOther = 0x5A;   // the block waiting in the list
    void* (*allocate)(std::size_t) = nullptr;
    void* (*reallocate)(void*, std::size_t, std::size_t) = nullptr;
    void (*release)(void*, std::size_t) = nullptr;
    mp_get_memory_functions(&allocate, &reallocate, &release);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.oldBytes) + " to " + std::to_string(c.newBytes) + " bytes");
        std::string kept;
        std::string beyond;
        std::thread thread([&] {
            const std::size_t made = std::max(c.oldBytes, c.newBytes);
            unsigned char* old = static_cast<unsigned char*>(allocate(made));
            std::memset(old, kHeld, c.oldBytes);
            std::memset(old + c.oldBytes, kBeyond, made - c.oldBytes);
            if (c.newBytes <= gmpAllocation::kLargestKeptBytes) {
                void* waiting = allocate(c.newBytes);
                std::memset(waiting, kOther, c.newBytes);
                release(waiting, c.newBytes);
            }
            // Told of c.oldBytes only, the reallocation gives the old block back at that size
            // (to a list or to free: a block of malloc either way).
            unsigned char* grown =
                static_cast<unsigned char*>(reallocate(old, c.oldBytes, c.newBytes));
            const std::size_t common = std::min(c.oldBytes, c.newBytes);
            kept.assign(reinterpret_cast<const char*>(grown), common);
            beyond.assign(reinterpret_cast<const char*>(grown) + common, c.newBytes - common);
            release(grown, c.newBytes);
        });
        thread.join();
        EXPECT_EQ(kept, std::string(std::min(c.oldBytes, c.newBytes), static_cast<char>(kHeld)));
        if (!beyond.empty()) {
            EXPECT_NE(beyond, std::string(beyond.size(), static_cast<char>(kBeyond)));
        }
    }
}

// The values are those of GMP's own allocation functions, bit for bit: the same workloads with
// the library's functions and, in a process that puts GMP's back before any value exists, with
// GMP's.
TEST(GmpAllocationTest, ValuesAreThoseOfGmpsOwnAllocation) {
    int status = 0;
    const std::string withLists = velk_test::runConcurrentFirstUse("one", status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    const std::string withGmps = velk_test::runConcurrentFirstUse("plain", status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ASSERT_GT(withGmps.size(), 1000u);
    EXPECT_EQ(velk_test::firstDifference(withLists, withGmps), "");
}

}  // namespace
