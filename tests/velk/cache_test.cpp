/*
 * Checks velk::Cache, a holder that keeps a value together with a set flag. Reading through get or
 * getRef while the flag is clear writes one error line naming the reading method, yet still
 * returns whatever is held: the default-constructed value, or the last value set before unset. set
 * and assignment from a value raise the flag, and copy construction and copy assignment take both
 * the value and the flag from the source. Two further tests check that a Double holder keeps its
 * construction precision and that a Time holder starts from a zero count.
 */
#include "velk/cache.h"

#include "support/captureStderr.h"
#include "velk/double.h"
#include "velk/time.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

namespace {

using test_support::captureStderr;
using velk::Cache;
using velk::Double;

// One error line from the holder's header, naming the reading operation.
std::regex unsetLine(const std::string& operation) {
    // The operation is pasted in unescaped, so it must be a plain name; regex_match must cover the
    // whole capture, so a second line fails the check.
    return std::regex(R"(VELK\[\d\d:\d\d:\d\d\]\[src/velk/cache\.h:\d+\|)" + operation
                      + R"(\] error: returning unset value\n)");
}

TEST(CacheTest, UnsetHolderReadWithGetRefReportsOnceAndYieldsTheDefault) {
    const Cache<int> holder;
    EXPECT_FALSE(holder.isSet());
    // The preset -1 shows that the read really returned the default-constructed int, zero.
    int value = -1;
    const std::string out = captureStderr([&] { value = holder.getRef(); });
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(std::regex_match(out, unsetLine("getRef"))) << out;
}

TEST(CacheTest, UnsetHolderReadWithGetReportsOnceAndYieldsTheDefault) {
    const Cache<std::string> holder;
    // The nonempty preset shows that the read replaced it with the empty default string.
    std::string value = "x";
    const std::string out = captureStderr([&] { value = holder.get(); });
    EXPECT_EQ(value, "");
    EXPECT_TRUE(std::regex_match(out, unsetLine("get"))) << out;
}

TEST(CacheTest, SetHolderReadsSilently) {
    Cache<int> holder;
    holder.set(5);
    EXPECT_TRUE(holder.isSet());
    const std::string out = captureStderr([&] {
        EXPECT_EQ(holder.getRef(), 5);
        EXPECT_EQ(holder.get(), 5);
    });
    EXPECT_EQ(out, "");
    // Assigning a plain value must raise the flag just as set does.
    holder = 9;
    EXPECT_TRUE(holder.isSet());
    EXPECT_EQ(holder.get(), 9);
}

TEST(CacheTest, UnsetKeepsTheLastValueAndReportsOnRead) {
    Cache<int> holder;
    holder.set(11);
    // unset clears only the flag: 11 stays and is returned, with a report.
    holder.unset();
    EXPECT_FALSE(holder.isSet());
    int value = 0;
    const std::string out = captureStderr([&] { value = holder.getRef(); });
    EXPECT_EQ(value, 11);
    EXPECT_TRUE(std::regex_match(out, unsetLine("getRef"))) << out;
}

TEST(CacheTest, CopiesAndAssignmentsTakeTheValueAndTheState) {
    Cache<int> unsetSource;
    unsetSource.set(3);
    unsetSource.unset();

    // The source was set to 3 and then unset, so the copy must be unset yet hold 3.
    const Cache<int> copy(unsetSource);
    EXPECT_FALSE(copy.isSet());

    Cache<int> target;
    target.set(8);
    target = unsetSource;
    EXPECT_FALSE(target.isSet());

    int copied = 0;
    int assigned = 0;
    // Both reads are of unset holders and do report; only the carried values are checked.
    captureStderr([&] {
        copied = copy.get();
        assigned = target.get();
    });
    EXPECT_EQ(copied, 3);
    EXPECT_EQ(assigned, 3);

    Cache<int> setSource;
    setSource.set(4);
    target = setSource;
    EXPECT_TRUE(target.isSet());
    EXPECT_EQ(target.get(), 4);
}

TEST(CacheTest, DoubleHolderKeepsThePrecisionItWasCreatedWith) {
    Cache<Double> holder;
    const mp_bitcnt_t created = Double().get_prec();  // the held value's, by default
    // The value is set at 256 bits, but the held Double keeps its own default precision, so set
    // rounds it.
    const Double wide(Double("1"), 256);
    Double third(0, 256);
    third = wide / 3;
    holder.set(third);
    EXPECT_EQ(holder.getRef().get_prec(), created);
    EXPECT_NE(holder.getRef(), third) << "the 256-bit value is truncated to 64 bits";
    EXPECT_LE(velk::abs(Double(holder.getRef() - third)), Double("1e-18"));
}

TEST(CacheTest, DefaultTimeHolderHoldsTheZeroCount) {
    const Cache<velk::Time> holder;
    // Nonzero start values show that the zero count and tag come from the holder's default Time.
    velk::Time t(1, 0, 0, 0, 0);
    captureStderr([&] { t = holder.get(); });
    EXPECT_EQ(t.getZ(), 0);
    EXPECT_EQ(t.getTag(), 0);
}

}  // namespace
