#include "velk/statistic.h"

#include <gtest/gtest.h>

#include <osg/ref_ptr>
#include <string>
#include <vector>

namespace {

using velk::Double;

struct StatisticCase {
    std::string name;
    std::vector<Double> samples;
    Double average;
    // The standard error of the mean, s / sqrt(n), with the unbiased sample variance
    // s^2 = sum (x - mean)^2 / (n - 1), worked out by hand.
    Double error;
};

class StatisticTest : public ::testing::TestWithParam<StatisticCase> {};

TEST_P(StatisticTest, AverageAndStandardErrorOfTheMean) {
    const StatisticCase& c = GetParam();
    const osg::ref_ptr<velk::Statistic<Double>> s = new velk::Statistic<Double>();
    for (const Double& x : c.samples) {
        s->insert(x);
    }
    EXPECT_EQ(s->count(), velk::Z(c.samples.size()));
    // The mean and the variance are quotients of exact sums: a few roundings of the 64-bit
    // working precision (relative 2^-64 each), far below 1e-17 of the values used here.
    const Double tolerance("1e-17");
    EXPECT_LE(velk::abs(Double(s->average() - c.average)), tolerance);
    EXPECT_LE(velk::abs(Double(s->averageError() - c.error)), tolerance);
}

const std::vector<StatisticCase> kCases = {
    {"NoSampleGivesZero",       {},                                           Double(0), Double(0)                },
    {"OneSampleHasNoError",     {Double(5)},                                  Double(5), Double(0)                },
 // n = 2: s^2 = (1 + 1) / 1 = 2, error = sqrt(2 / 2) = 1 (the factor n / (n - 1) is 2).
    {"TwoSamples",              {Double(1), Double(3)},                       Double(2), Double(1)                },
 // n = 3: s^2 = (4 + 1 + 9) / 2 = 7, error = sqrt(7 / 3) (the factor is 1.5).
    {"ThreeSamples",            {Double(1), Double(2), Double(6)},            Double(3), velk::sqrt(Double(7) / 3)},
    {"EqualSamplesHaveNoError", {Double(4), Double(4), Double(4), Double(4)}, Double(4), Double(0)                },
};

INSTANTIATE_TEST_SUITE_P(Samples, StatisticTest, ::testing::ValuesIn(kCases),
                         [](const auto& i) { return i.param.name; });

}  // namespace
