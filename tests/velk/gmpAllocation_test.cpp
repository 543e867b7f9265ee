#include "velk/gmpAllocation.h"

#include "velk/concurrentFirstUse.h"
#include "velk/double.h"

#include <gtest/gtest.h>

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
