/*
 * Exercises velk::Interval, which keeps samples sorted by time and exposes its earliest and latest
 * ones as min() and max(). Most tests build an interval with storing(), which inserts samples
 * labelled with their own times, and then read the stored order back in whole seconds through
 * timesOf(). The parameterised suites cover insertion order, duplicate times with and without
 * replacement, and getSubInterval queries. They check both the return value and the exact messages
 * written to stderr. Single tests cover an interval built not to store data, an empty interval,
 * and an interval of velk::IBPS states.
 */
#include "velk/interval.h"

#include "bodyTestSupport.h"
#include "support/captureStderr.h"
#include "support/text.h"
#include "velk/ibps.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using test_support::captureStderr;
using test_support::countOf;
using velk_test::seconds;

// A sample with a plain time and a label telling one sample at a time from another.
struct Sample {
    // The interval orders samples by this field, as the insertion cases check.
    velk::Time time;
    int label = 0;
};

Sample sample(long s, int label = 0) {
    return Sample{seconds(s), label};
}

// Builds a storing interval and inserts each time once, without replace, labelled with its own
// time. A repeated time in the list would fail the EXPECT_TRUE, so callers pass distinct times.
osg::ref_ptr<velk::Interval<Sample>> storing(const std::vector<long>& times) {
    osg::ref_ptr<velk::Interval<Sample>> interval = new velk::Interval<Sample>(true);
    for (long s : times) {
        EXPECT_TRUE(interval->insert(sample(s, int(s)), false));
    }
    return interval;
}

// The sample's time in whole seconds (get_d carries the rounding of the microsecond scale).
long secondsOf(const Sample& s) {
    // Adding 0.5 before floor rounds to the nearest second, so a time read back as 19.9999996
    // gives floor(20.4999996) = 20.
    return velk::Double(floor(s.time.get_d() + 0.5)).get_si();
}

std::vector<long> timesOf(const velk::Interval<Sample>& interval) {
    std::vector<long> out;
    for (const Sample& s : interval.data()) {
        out.push_back(secondsOf(s));
    }
    return out;
}

// inserted is the insertion order; kept is the order data() must hold afterwards.
struct InsertCase {
    std::string name;
    std::vector<long> inserted;
    std::vector<long> kept;
};

// Failures name the case.
void PrintTo(const InsertCase& c, std::ostream* os) {
    *os << c.name;
}

class IntervalInsertTest : public testing::TestWithParam<InsertCase> {};

TEST_P(IntervalInsertTest, KeepsSamplesInTimeOrderWithMinimumAndMaximum) {
    const InsertCase& c = GetParam();
    // Each case is checked three ways: the stored order, then min() and max() against the first
    // and last kept times.
    const auto interval = storing(c.inserted);
    EXPECT_EQ(timesOf(*interval), c.kept);
    ASSERT_TRUE(interval->min().isSet());
    ASSERT_TRUE(interval->max().isSet());
    EXPECT_EQ(secondsOf(interval->min().getRef()), c.kept.front());
    EXPECT_EQ(secondsOf(interval->max().getRef()), c.kept.back());
}

INSTANTIATE_TEST_SUITE_P(
    Orders, IntervalInsertTest,
    testing::ValuesIn(std::vector<InsertCase>{
        {"Growing",            {10, 20, 30},                 {10, 20, 30}                },
        {"Shrinking",          {30, 20, 10},                 {10, 20, 30}                },
        {"MiddleLast",         {10, 30, 20},                 {10, 20, 30}                },
        {"Single",             {10},                         {10}                        },
        {"InterleavedMiddles", {0, 100, 50, 25, 75, 60, 40}, {0, 25, 40, 50, 60, 75, 100}},
}),
    [](const auto& info) { return info.param.name; });

// replace is passed to insert(). expectedResult is insert's return value, and duplicateMessages is
// how many debug lines it must write.
struct DuplicateCase {
    std::string name;
    long time;
    bool replace;
    bool expectedResult;
    int expectedLabel;  // label found at `time` afterwards
    int duplicateMessages;
};

// Failures name the case.
void PrintTo(const DuplicateCase& c, std::ostream* os) {
    *os << c.name;
}

class IntervalDuplicateTest : public testing::TestWithParam<DuplicateCase> {};

TEST_P(IntervalDuplicateTest, ReplacesOnlyWhenAsked) {
    const DuplicateCase& c = GetParam();
    const auto interval = storing({10, 20, 30});
    // Starts opposite to the expected value, so the check fails if the lambda never assigns it.
    bool result = !c.expectedResult;
    const std::string err =
        captureStderr([&] { result = interval->insert(sample(c.time, 99), c.replace); });
    EXPECT_EQ(result, c.expectedResult);
    EXPECT_EQ(countOf(err, "debug: called Interval<T>::insert() with duplicate entry"),
              c.duplicateMessages)
        << err;
    // A duplicate never adds an entry, whether it replaced the old one or not.
    EXPECT_EQ(timesOf(*interval), (std::vector<long>{10, 20, 30}));
    for (const Sample& s : interval->data()) {
        if (secondsOf(s) == c.time) {
            EXPECT_EQ(s.label, c.expectedLabel);
        }
    }
    // min and max stay copies of the first and last samples.
    EXPECT_EQ(interval->min().getRef().label, interval->data().front().label);
    // A replaced first or last sample must also show up in min() or max(), so those are checked
    // against the ends of data().
    EXPECT_EQ(interval->max().getRef().label, interval->data().back().label);
}

INSTANTIATE_TEST_SUITE_P(Duplicates, IntervalDuplicateTest,
                         testing::ValuesIn(std::vector<DuplicateCase>{
                             {"MiddleKeptWithoutReplace", 20, false, false, 20, 1},
                             {"MiddleReplaced",           20, true,  true,  99, 0},
                             {"FirstKeptWithoutReplace",  10, false, false, 10, 1},
                             {"FirstReplaced",            10, true,  true,  99, 0},
                             {"LastKeptWithoutReplace",   30, false, false, 30, 1},
                             {"LastReplaced",             30, true,  true,  99, 0},
}),
                         [](const auto& info) { return info.param.name; });

struct QueryCase {
    std::string name;
    std::vector<long> stored;
    long t;
    bool expectedResult;
    long expectedLower;
    long expectedUpper;
    // expectedError is matched after an "error: " prefix and must appear exactly once.
    std::string expectedError;  // empty: no output at all
};

// Failures name the case.
void PrintTo(const QueryCase& c, std::ostream* os) {
    *os << c.name;
}

class IntervalQueryTest : public testing::TestWithParam<QueryCase> {};

TEST_P(IntervalQueryTest, GivesTheEnclosingSamples) {
    const QueryCase& c = GetParam();
    const auto interval = storing(c.stored);
    // Time and label -1 match no stored sample, so any output the call leaves unwritten shows up.
    Sample lower = sample(-1, -1);
    Sample upper = sample(-1, -1);
    bool result = !c.expectedResult;
    const std::string err =
        captureStderr([&] { result = interval->getSubInterval(sample(c.t), lower, upper); });
    EXPECT_EQ(result, c.expectedResult);
    EXPECT_EQ(secondsOf(lower), c.expectedLower);
    EXPECT_EQ(secondsOf(upper), c.expectedUpper);
    // The samples handed back are the stored ones (their labels are their times).
    EXPECT_EQ(lower.label, c.expectedLower);
    EXPECT_EQ(upper.label, c.expectedUpper);
    if (c.expectedError.empty()) {
        EXPECT_EQ(err, "");
    } else {
        EXPECT_EQ(countOf(err, "error: " + c.expectedError), 1) << err;
    }
}

// The bounds are the samples on either side of t: {10, 30} at 20 gives 10 and 30. A query exactly
// at a sample gives that sample twice. A query out of range returns false and sets both bounds to
// the nearest end, so 5 against {10, 30} gives 10 and 10.
INSTANTIATE_TEST_SUITE_P(
    Queries, IntervalQueryTest,
    testing::ValuesIn(std::vector<QueryCase>{
        {"BetweenTwoSamples",     {10, 30},                    20, true,  10, 30, ""                                },
        {"AtLastOfTwo",           {10, 30},                    30, true,  30, 30, ""                                },
        {"AtFirstOfTwo",          {10, 30},                    10, true,  10, 10, ""                                },
        {"BelowTwo",              {10, 30},                    5,  false, 10, 10, "value requested is below minimum"},
        {"AboveTwo",              {10, 30},                    31, false, 30, 30, "value requested is above maximum"},
        {"BetweenSecondAndThird", {10, 20, 30},                25, true,  20, 30, ""                                },
        {"BetweenFirstAndSecond", {10, 20, 30},                11, true,  10, 20, ""                                },
        {"AtInnerSample",         {10, 20, 30},                20, true,  20, 20, ""                                },
        {"AtOnlySample",          {10},                        10, true,  10, 10, ""                                },
        {"AboveOnlySample",       {10},                        11, false, 10, 10, "value requested is above maximum"},
        {"BelowOnlySample",       {10},                        9,  false, 10, 10, "value requested is below minimum"},
        {"JustBeforeLastOfMany",  {0, 10, 20, 30, 40, 50, 60}, 59, true,  50, 60, ""                                },
        {"JustAfterFirstOfMany",  {0, 10, 20, 30, 40, 50, 60}, 1,  true,  0,  10, ""                                },
}),
    [](const auto& info) { return info.param.name; });

TEST(IntervalTest, WithoutStoringTracksOnlyEarliestAndLatest) {
    // false makes the interval keep no samples, as storeAll() and the empty data() confirm. It
    // still updates min and max on each insert, so 10, 30, 20 leaves 10 and 30.
    osg::ref_ptr<velk::Interval<Sample>> interval = new velk::Interval<Sample>(false);
    EXPECT_FALSE(interval->storeAll());
    for (long s : {10, 30, 20}) {
        EXPECT_TRUE(interval->insert(sample(s, int(s)), false));
    }
    // A second sample at the earliest time does not displace the first one.
    EXPECT_TRUE(interval->insert(sample(10, 99), false));
    EXPECT_TRUE(interval->data().empty());
    EXPECT_EQ(interval->min().getRef().label, 10);
    EXPECT_EQ(interval->max().getRef().label, 30);

    Sample lower = sample(-1, -1);
    Sample upper = sample(-1, -1);
    // Starts true, so a false result can only come from the call.
    bool result = true;
    const std::string err =
        captureStderr([&] { result = interval->getSubInterval(sample(20), lower, upper); });
    EXPECT_FALSE(result);
    EXPECT_EQ(countOf(err, "error: this interval is not storing data"), 1) << err;
    // Unlike the out-of-range cases, a non-storing interval leaves both bounds untouched.
    EXPECT_EQ(lower.label, -1);
    EXPECT_EQ(upper.label, -1);
}

TEST(IntervalTest, EmptyIntervalReadsItsUnsetEnds) {
    osg::ref_ptr<velk::Interval<Sample>> interval = new velk::Interval<Sample>(true);
    EXPECT_FALSE(interval->min().isSet());
    EXPECT_FALSE(interval->max().isSet());
    Sample lower = sample(-1, -1);
    Sample upper = sample(-1, -1);
    bool result = false;
    // The unset ends hold default samples, at time count 0.
    const std::string err =
        captureStderr([&] { result = interval->getSubInterval(sample(0), lower, upper); });
    EXPECT_TRUE(result);
    // One message for each unset end that is read.
    EXPECT_EQ(countOf(err, "error: returning unset value"), 2) << err;
    EXPECT_EQ(lower.label, 0);
    EXPECT_EQ(upper.label, 0);
}

TEST(IntervalTest, StatesAreOrderedByTheirSetOrUnsetTime) {
    // IBPS states set only their time field, inserted out of order as 30, 10, 20. A query at 15
    // must fall between the states at 10 and 20.
    osg::ref_ptr<velk::Interval<velk::IBPS>> interval = new velk::Interval<velk::IBPS>(true);
    for (long s : {30, 10, 20}) {
        velk::IBPS state;
        state.time.set(seconds(s));
        EXPECT_TRUE(interval->insert(state, false));
    }
    velk::IBPS query;
    query.time.set(seconds(15));
    velk::IBPS lower;
    velk::IBPS upper;
    ASSERT_TRUE(interval->getSubInterval(query, lower, upper));
    EXPECT_EQ(lower.time.getRef(), seconds(10));
    EXPECT_EQ(upper.time.getRef(), seconds(20));
}

}  // namespace
