#include "spk/kernel.h"

#include "spk/fixtures.h"
#include "support/nameSwaps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using spktest::buildKernel;
using spktest::quarticSegment;
using spktest::tempPath;
using spktest::writeFile;

// Positions are near 1e5 km and built from five terms: 1e-9 km is some 60 units in the last
// place. Velocities are near 10 km/s, derived through T'_k (up to 16 for k = 4) and a division
// by the radius: 1e-11 km/s is some 500 units in the last place.
constexpr double kPositionTolerance_KM = 1e-9;
constexpr double kVelocityTolerance_KM_S = 1e-11;

// The states of a segment read back from a fixture kernel at the times t, against the
// motion that the fixture encodes.
void expectStatesOfFixture(const velkSPK::Segment& s, const spktest::Segment& fixture,
                           const std::vector<double>& times) {
    for (const double t : times) {
        SCOPED_TRACE("t = " + std::to_string(t));
        std::array<double, 3> r{}, v{};
        spktest::expectedState(fixture, t, r, v);
        const velkSPK::State got = velkSPK::evaluateSegment(s, t);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(got.position_km[k], r[k], kPositionTolerance_KM) << "axis " << k;
            EXPECT_NEAR(got.velocity_km_s[k], v[k], kVelocityTolerance_KM_S) << "axis " << k;
        }
    }
}

struct FormatCase {
    std::string name;
    bool bigEndian;
    int type;
};

std::ostream& operator<<(std::ostream& os, const FormatCase& c) {
    return os << c.name;
}

class KernelFormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(KernelFormatTest, ChebyshevSegmentEvaluatesToItsPolynomialToRoundOff) {
    const FormatCase& c = GetParam();
    const spktest::Segment fixture = quarticSegment(1001, 0, c.type, -400.0, 100.0, 4, 1.0e5);
    spktest::Options options;
    options.bigEndian = c.bigEndian;
    const std::string path = tempPath(c.name + ".bsp");
    writeFile(path, buildKernel({fixture}, options));

    const velkSPK::Kernel kernel = velkSPK::Kernel::read(path);
    ASSERT_EQ(kernel.segments().size(), 1u);
    const velkSPK::Segment& s = kernel.segments()[0];
    EXPECT_EQ(s.target, 1001);
    EXPECT_EQ(s.centre, 0);
    EXPECT_EQ(s.frame, 1);
    EXPECT_EQ(s.type, c.type);
    EXPECT_EQ(s.recordCount, 4);
    EXPECT_EQ(s.coefficientCount, 5);
    EXPECT_EQ(s.name, "body 1001 wrt 0");

    // Both ends, record boundaries, and points inside every record.
    expectStatesOfFixture(s, fixture,
                          {-400.0, -377.5, -300.0, -250.0, -200.0, -123.25, -100.0, -0.5, 0.0});
    std::remove(path.c_str());
}

const std::vector<FormatCase> kFormatCases = {
    {"LittleEndianType2", false, 2},
    {"BigEndianType2",    true,  2},
    {"LittleEndianType3", false, 3},
    {"BigEndianType3",    true,  3},
};

INSTANTIATE_TEST_SUITE_P(ByteOrdersAndTypes, KernelFormatTest, testing::ValuesIn(kFormatCases),
                         [](const testing::TestParamInfo<FormatCase>& i) { return i.param.name; });

// A kernel read from a descriptor is the file the descriptor is open on, read from its first
// byte, whatever has its name by then: another kernel, a FIFO (which an open of the name would
// wait on for ever), a link to /dev/zero (which a read of the name would never finish) or
// nothing. The descriptor's position is not moved.
TEST(KernelTest, KernelReadFromADescriptorIsTheFileItIsOpenOn) {
    const spktest::Segment fixture = quarticSegment(1001, 0, 2, -400.0, 100.0, 4, 1.0e5);
    const std::vector<unsigned char> other =
        buildKernel({quarticSegment(2002, 0, 3, 0.0, 50.0, 1, 7.0)});
    for (const test_support::NameSwap& c :
         test_support::nameSwaps(std::string(other.begin(), other.end()))) {
        SCOPED_TRACE(c.name);
        const std::string path = tempPath("checked-" + c.name + ".bsp");
        std::remove(path.c_str());
        writeFile(path, buildKernel({fixture}));
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::lseek(fd, 100, SEEK_SET), 100);
        c.swap(path);

        const velkSPK::Kernel kernel = velkSPK::Kernel::read(path, fd);
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 100);
        EXPECT_EQ(::close(fd), 0);
        EXPECT_EQ(kernel.fileName(), path);
        ASSERT_EQ(kernel.segments().size(), 1u);
        EXPECT_EQ(kernel.segments()[0].target, 1001);
        expectStatesOfFixture(kernel.segments()[0], fixture, {-400.0, -123.25, -0.5, 0.0});
        std::remove(path.c_str());
    }
}

TEST(KernelTest, Type2VelocityIsTheDerivativeOfPosition) {
    // Independent of the power series: a central difference of the evaluated positions.
    const spktest::Segment fixture = quarticSegment(1001, 0, 2, 0.0, 1000.0, 2, 1.0e3);
    const std::string path = tempPath("derivative.bsp");
    writeFile(path, buildKernel({fixture}));
    const velkSPK::Kernel kernel = velkSPK::Kernel::read(path);
    const velkSPK::Segment& s = kernel.segments()[0];
    const double h = 1e-2;
    for (const double t : {100.0, 480.0, 1300.0}) {
        const velkSPK::State a = velkSPK::evaluateSegment(s, t - h);
        const velkSPK::State b = velkSPK::evaluateSegment(s, t + h);
        const velkSPK::State m = velkSPK::evaluateSegment(s, t);
        for (int k = 0; k < 3; ++k) {
            // Truncation h^2/6 x''' is below 1e-8 here; rounding 1e-13 km / h is 1e-11.
            EXPECT_NEAR(m.velocity_km_s[k], (b.position_km[k] - a.position_km[k]) / (2 * h), 1e-7);
        }
    }
    std::remove(path.c_str());
}

// A segment may state a longer span than its records cover; inside the records it is
// evaluated as usual, to their very ends (outside them the reader stops: errorOutput_test).
TEST(KernelTest, SegmentWithAnOverstatedSpanIsEvaluatedWhereItsRecordsReach) {
    spktest::Segment fixture = quarticSegment(1001, 0, 2, 0.0, 100.0, 2, 1.0e5);
    fixture.start_s = -1000.0;
    fixture.end_s = 2000.0;
    const std::string path = tempPath("overstated.bsp");
    writeFile(path, buildKernel({fixture}));
    const velkSPK::Kernel kernel = velkSPK::Kernel::read(path);
    const velkSPK::Segment& s = kernel.segments()[0];
    EXPECT_EQ(s.start_s, -1000.0);
    EXPECT_EQ(s.end_s, 2000.0);
    expectStatesOfFixture(s, fixture, {0.0, 37.5, 100.0, 199.0, 200.0});
    std::remove(path.c_str());
}

TEST(KernelTest, SummariesAreReadInChainOrderAcrossSeveralRecords) {
    std::vector<spktest::Segment> fixtures;
    for (int i = 0; i < 5; ++i) {
        fixtures.push_back(quarticSegment(2000 + i, 0, 2 + i % 2, 10.0 * i, 50.0, 1, 1.0));
    }
    spktest::Options options;
    options.summariesPerRecord = 2;
    options.reverseSummaryRecords = true;
    options.comment = "fixture with a comment area\nsecond line";
    options.internalName = "chain fixture";
    spktest::Layout layout;
    const std::string path = tempPath("chain.bsp");
    writeFile(path, buildKernel(fixtures, options, &layout));
    ASSERT_EQ(layout.summaryRecords.size(), 3u);
    ASSERT_GT(layout.summaryRecords[0], layout.summaryRecords[2]);

    const velkSPK::Kernel kernel = velkSPK::Kernel::read(path);
    EXPECT_EQ(kernel.internalName(), "chain fixture");
    ASSERT_EQ(kernel.segments().size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const velkSPK::Segment& s = kernel.segments()[static_cast<std::size_t>(i)];
        EXPECT_EQ(s.target, 2000 + i);
        EXPECT_EQ(s.type, 2 + i % 2);
        EXPECT_EQ(s.start_s, 10.0 * i);
        EXPECT_EQ(s.end_s, 10.0 * i + 50.0);
    }
    std::remove(path.c_str());
}

TEST(KernelTest, SegmentOfAnotherTypeIsKeptWithoutData) {
    spktest::Segment other;
    other.name = "type 5";
    other.target = 3000;
    other.type = 5;
    other.start_s = 0.0;
    other.end_s = 10.0;
    other.rawData = {1.0, 2.0, 3.0, 4.0, 5.0};
    const std::string path = tempPath("type5.bsp");
    writeFile(path, buildKernel({other, quarticSegment(1001, 0, 2, 0.0, 10.0, 1, 1.0)}));
    const velkSPK::Kernel kernel = velkSPK::Kernel::read(path);
    ASSERT_EQ(kernel.segments().size(), 2u);
    EXPECT_EQ(kernel.segments()[0].type, 5);
    EXPECT_TRUE(kernel.segments()[0].records.empty());
    EXPECT_EQ(kernel.segments()[1].target, 1001);
    std::remove(path.c_str());
}

}  // namespace
