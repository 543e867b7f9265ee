/*
 * Checks the one debug line velk::print writes to stderr for a quaternion. The line gives the
 * signed scalar, the vector part as its length times its unit direction, and the quaternion's
 * norm. For example (0.5, 0, 0, -2) prints length 2, direction [0, 0, -1] and norm sqrt(4.25) =
 * 2.061553. The line also carries a bracketed source tag before the level word.
 */
#include "velk/print.h"

#include "support/captureStderr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using velk::Quaternion;

// The text after the level word of one debug line.
std::string printed(const Quaternion& q) {
    const std::string line = test_support::captureStderr([&] { velk::print(q); });
    // 9 is the length of "] debug: "; without that marker the whole capture is returned, so a
    // mismatch shows everything printed.
    const std::string::size_type at = line.find("] debug: ");
    return at == std::string::npos ? line : line.substr(at + 9);
}

TEST(PrintTest, QuaternionLineShowsScalarLengthDirectionAndNorm) {
    struct Case {
        std::string name;
        Quaternion q;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"identity",       Quaternion(1,     0, 0, 0),
         "q: s: +1.000000e+00   v: 0.000000e+00 x [ 0.000, 0.000, 0.000]  l: 1.000000e+00\n"},
        {"pureNegativeZ",  Quaternion("0.5", 0, 0, -2),
         "q: s: +5.000000e-01   v: 2.000000e+00 x [ 0.000, 0.000,-1.000]  l: 2.061553e+00\n"},
        {"negativeScalar", Quaternion(-3,    0, 4, 0),
         "q: s: -3.000000e+00   v: 4.000000e+00 x [ 0.000, 1.000, 0.000]  l: 5.000000e+00\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printed(c.q), c.expected);
    }
}

TEST(PrintTest, QuaternionLineNamesThePrintingSource) {
    // Raw gtest capture is used because printed() would cut away the bracketed prefix that holds
    // the source tag.
    testing::internal::CaptureStderr();
    velk::print(Quaternion(1, 0, 0, 0));
    const std::string line = testing::internal::GetCapturedStderr();
    EXPECT_NE(line.find("[src/velk/print.cpp:"), std::string::npos) << line;
}

}  // namespace
