#include "velk/builtOnce.h"

#include "velk/concurrentFirstUse.h"
#include "velk/double.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

using velk::BuiltOnce;

// Threads released together against one holder; each asks for the keys in its own order.
TEST(BuiltOnceTest, EachKeyIsBuiltOnceHoweverManyThreadsAskAtOnce) {
    BuiltOnce<int, std::string> holder;
    std::atomic<int> builds(0);
    std::atomic<int> ready(0);
    const int kThreads = 8;
    const int kKeys = 5;
    std::vector<std::vector<const std::string*>> seen(kThreads,
                                                      std::vector<const std::string*>(kKeys));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
                std::this_thread::yield();
            }
            for (int n = 0; n < kKeys; ++n) {
                const int key = (n + t) % kKeys;
                seen[t][key] = &holder.get(key, [&builds](int k) {
                    builds.fetch_add(1);
                    return std::string(static_cast<std::size_t>(k) + 1, 'k');
                });
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(builds.load(), kKeys);
    for (int t = 0; t < kThreads; ++t) {
        for (int key = 0; key < kKeys; ++key) {
            EXPECT_EQ(seen[t][key], seen[0][key]) << "thread " << t << " key " << key;
            EXPECT_EQ(*seen[t][key], std::string(static_cast<std::size_t>(key) + 1, 'k'));
        }
    }
}

// A value handed out stays the same object with the same value while other keys come and go.
TEST(BuiltOnceTest, AValueOnceBuiltStaysWhereItWas) {
    BuiltOnce<mp_bitcnt_t, velk::Double> holder;
    const auto third = [](mp_bitcnt_t precision) {
        return velk::Double(velk::Double(1, precision) / 3);
    };
    const velk::Double& at64 = holder.get(64, third);
    const velk::Double& at256 = holder.get(256, third);
    const velk::Double& again = holder.get(64, [](mp_bitcnt_t) { return velk::Double(7); });
    EXPECT_EQ(&again, &at64);
    EXPECT_EQ(at64.get_prec(), 64u);
    EXPECT_EQ(at256.get_prec(), 256u);
    EXPECT_EQ(at64, velk::Double(velk::Double(1, 64) / 3));
    EXPECT_NE(at256, velk::Double(at64, 256));
}

// The builder is handed the key its value is filed under, whatever the default precision is
// while it runs, so that a value can be built from its key alone.
TEST(BuiltOnceTest, TheBuilderIsHandedItsKey) {
    BuiltOnce<mp_bitcnt_t, velk::Double> holder;
    std::vector<mp_bitcnt_t> handed;
    const auto build = [&handed](mp_bitcnt_t precision) {
        handed.push_back(precision);
        return velk::Double(1, precision);
    };
    const mp_bitcnt_t saved = mpf_get_default_prec();
    mpf_set_default_prec(256);
    const velk::Double& at128 = holder.get(128, build);
    mpf_set_default_prec(saved);
    const velk::Double& at512 = holder.get(512, build);
    holder.get(128, build);
    EXPECT_EQ(handed, (std::vector<mp_bitcnt_t>{128, 512}));
    EXPECT_EQ(at128.get_prec(), 128u);
    EXPECT_EQ(at512.get_prec(), 512u);
}

// The library's first uses from four threads at once give, bit for bit, what one thread gives:
// every constant, table and kept value is built once and whole before any thread reads it.
// Each trial is a fresh process (only a first use can show the fault), its four threads
// released together with nothing computed before.
TEST(BuiltOnceTest, FourThreadsFromTheFirstUseGiveWhatOneThreadGives) {
    int status = 0;
    const std::string alone = velk_test::runConcurrentFirstUse("one", status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ASSERT_GT(alone.size(), 1000u);
    const int kTrials = 20;
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const std::string together = velk_test::runConcurrentFirstUse("four", status);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        ASSERT_EQ(velk_test::firstDifference(together, alone), "");
    }
}

}  // namespace
