/*
 * Tests the SPICE bridge over the SPK reader: ephemeris time from velk::Time, the process-wide
 * instance and its defaults, conversion of kilometres to metres and of km/s to the current time
 * unit, default observer and frame, frame rotations, loading and unloading kernels by name or by
 * descriptor, and how reader errors end the process. Kernels, default observer, default frame and
 * the unit system are all process-wide, so SpiceTest restores the defaults around each test and
 * tests that change kernels or units put them back. Tests that end the process run in death-test
 * children and leave their reports in per-process files under the test temporary directory.
 */
#include "spice/spice.h"

#include "solarSystem/calendar.h"
#include "spice/bridgeFixture.h"
#include "spk/ephemeris.h"
#include "spk/errorOutput.h"
#include "support/captureStderr.h"
#include "support/testData.h"
#include "velk/unit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

using bridgetest::afterJ2000;
using test_support::captureStderr;
using velkSPICE::SPICE;

// Compares the three components as doubles within one absolute tolerance; the callers pick it to
// suit metres or metres per time unit.
void expectVector(const velk::Vector& got, const double x, const double y, const double z,
                  const double tolerance) {
    EXPECT_NEAR(got.x.get_d(), x, tolerance);
    EXPECT_NEAR(got.y.get_d(), y, tolerance);
    EXPECT_NEAR(got.z.get_d(), z, tolerance);
}

// An earlier test may have changed the process-wide defaults and a test may change them again, so
// both are set back to SSB and ECLIPJ2000 before and after each test.
class SpiceTest : public testing::Test {
protected:
    void SetUp() override {
        bridgetest::loadKernels();
        SPICE::obj()->defaultObserver.set("SSB");
        SPICE::obj()->defaultFrame.set("ECLIPJ2000");
    }
    void TearDown() override {
        SPICE::obj()->defaultObserver.set("SSB");
        SPICE::obj()->defaultFrame.set("ECLIPJ2000");
    }
};

// The comparisons are exact, so the conversion must come out at whole seconds and microseconds as
// given. Worked example for 2023-02-25 18:00: 8455 days × 86400 s = 730512000 s, plus 21600 s
// gives 730533600 s. For 1959-12-10: -14632 × 86400 = -1264204800 s, minus 43200 s gives
// -1264248000 s.
TEST(SpiceEtTest, EphemerisTimeIsSecondsSinceJ2000) {
    EXPECT_EQ(SPICE::ET(velkSolarSystem::J2000()), 0.0);
    EXPECT_EQ(SPICE::ET(bridgetest::j2000()), 0.0);
    struct Case {
        std::string name;
        long days, seconds, microseconds;  // after J2000
        double et_s;
    };
    const std::vector<Case> cases = {
        {"one day later",         1,      0,      0, 86400.0      },
        {"one day earlier",       -1,     0,      0, -86400.0     },
        {"one microsecond later", 0,      0,      1, 1e-6         },
        {"2023-02-25 18:00",      8455,   21600,  0, 730533600.0  },
        {"1959-12-10 00:00",      -14632, -43200, 0, -1264248000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SPICE::ET(afterJ2000(c.days, c.seconds, c.microseconds)), c.et_s);
    }
}

// obj() returns the pointer held in SPICE::instance on every call; a newly constructed bridge,
// distinct from the process-wide one, shows the defaults it starts with.
TEST_F(SpiceTest, FirstUseCreatesTheBridgeWithObserverSsbAndFrameEclipJ2000) {
    SPICE* const bridge = SPICE::obj();
    EXPECT_EQ(SPICE::instance, bridge);
    EXPECT_EQ(SPICE::obj(), bridge);
    const SPICE fresh;
    EXPECT_TRUE(fresh.defaultObserver.isSet());
    EXPECT_EQ(fresh.defaultObserver.get(), "SSB");
    EXPECT_TRUE(fresh.defaultFrame.isSet());
    EXPECT_EQ(fresh.defaultFrame.get(), "ECLIPJ2000");
}

// A second bridge destroyed at the end of its block must not clear the process-wide pointer.
TEST_F(SpiceTest, AnotherBridgeEndingLeavesTheProcessWideOneInPlace) {
    SPICE* const bridge = SPICE::obj();
    { const SPICE other; }
    EXPECT_EQ(SPICE::instance, bridge);
}

// Body 1001 of the fixture kernel has a constant state, so the answer is its kilometre values
// times 1000 whatever the time.
TEST_F(SpiceTest, KilometresBecomeMetresAndMetresPerSecond) {
    velk::Vector r, v;
    SPICE::obj()->getPosVel("1001", afterJ2000(3), "SSB", r, v);
    // Turned from ECLIPJ2000 to J2000 and back inside the reader: round-off 1e-16 of 3 km.
    expectVector(r, 1000.0, 2000.0, -3000.0, 1e-9);
    expectVector(v, 1000.0, -500.0, 2000.0, 1e-9);
}

// Velocity is given in metres per current time unit: with DAY, 1000 m/s × 86400 s = 86400000 m per
// day, and likewise -500 gives -43200000 and 2000 gives 172800000. The unit system is
// process-wide, so it is set back to SECOND at once, before anything is checked.
TEST_F(SpiceTest, VelocityFollowsTheCurrentTimeUnit) {
    velk::Unit* const unit = velk::Unit::obj();
    unit->timeUnit = velk::Unit::DAY;
    unit->recompute();
    velk::Vector r, v;
    SPICE::obj()->getPosVel("1001", afterJ2000(3), "SSB", r, v);
    unit->timeUnit = velk::Unit::SECOND;
    unit->recompute();
    // 1 km/s is 86400000 m per day; relative round-off 1e-16 as above.
    expectVector(r, 1000.0, 2000.0, -3000.0, 1e-9);
    expectVector(v, 86400000.0, -43200000.0, 172800000.0, 1e-7);
}

// The overload without an observer uses defaultObserver; with the body as its own observer, the
// state is zero.
TEST_F(SpiceTest, DefaultObserverIsUsedWhenNoneIsGiven) {
    velk::Vector r1, v1, r2, v2;
    SPICE::obj()->getPosVel("EARTH", afterJ2000(100), r1, v1);
    SPICE::obj()->getPosVel("EARTH", afterJ2000(100), "SSB", r2, v2);
    EXPECT_EQ(r1, r2);
    EXPECT_EQ(v1, v2);
    SPICE::obj()->defaultObserver.set("EARTH");
    SPICE::obj()->getPosVel("EARTH", afterJ2000(100), r1, v1);
    EXPECT_TRUE(r1.isZero());
    EXPECT_TRUE(v1.isZero());
}

// The value stored before unset() is still SSB from SetUp, and it is still used, so the fixture
// body keeps its barycentric position while the unset read is reported on standard error.
TEST_F(SpiceTest, UnsetDefaultObserverIsReportedAndItsStoredValueUsed) {
    SPICE::obj()->defaultObserver.unset();
    velk::Vector r, v;
    const std::string err =
        captureStderr([&] { SPICE::obj()->getPosVel("1001", afterJ2000(0), r, v); });
    EXPECT_NE(err.find("returning unset value"), std::string::npos) << err;
    expectVector(r, 1000.0, 2000.0, -3000.0, 1e-9);
}

// These are the DE405 reference values of de405Reference.h (EarthEclipticAtJ2000) multiplied by
// 1000, with the tolerances scaled the same way.
TEST_F(SpiceTest, EarthAtJ2000MatchesTheReferenceStateInMetres) {
    // JD 2451545.0, relative to the solar-system barycentre, ECLIPJ2000 (DE405).
    velk::Vector r, v;
    SPICE::obj()->getPosVel("EARTH", bridgetest::j2000(), "SSB", r, v);
    expectVector(r, -27566633290.546, 144279062282.839, 30225203.906, 1e-3);
    expectVector(v, -29784.947477, -5482.119801, 0.018578, 1e-6);
}

// 8455 days and 21600 s after J2000 is ET 730533600 s, the MoonEclipticIn2023 reference case; the
// result matches it in metres both before and after the default frame changes, so getPosVel does
// not follow defaultFrame.
TEST_F(SpiceTest, StatesStayInEclipJ2000WhateverTheDefaultFrame) {
    velk::Vector r1, v1, r2, v2;
    SPICE::obj()->getPosVel("MOON", afterJ2000(8455, 21600), "SSB", r1, v1);
    SPICE::obj()->defaultFrame.set("J2000");
    SPICE::obj()->getPosVel("MOON", afterJ2000(8455, 21600), "SSB", r2, v2);
    EXPECT_EQ(r1, r2);
    EXPECT_EQ(v1, v2);
    expectVector(r2, -135795145949.635, 61462188791.213, 28994086.469, 1e-3);
}

// 84381.448 arcseconds is 23° 26' 21.448", the obliquity in FrameTest of ephemeris_test.cpp. The
// matrix turns the default frame, ECLIPJ2000 here, into the frame given; its inverse must be its
// exact transpose.
TEST_F(SpiceTest, RotationMatrixTurnsTheDefaultFrameIntoTheGivenOne) {
    // From ECLIPJ2000 to J2000: about x by minus the obliquity 84381.448".
    const double eps = 84381.448 / 3600.0 * std::acos(-1.0) / 180.0;
    const velk::Matrix m = SPICE::obj()->rotationMatrix("J2000", afterJ2000(0));
    velk::Double a[9];
    m.get(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    const double want[9] = {
        1, 0, 0, 0, std::cos(eps), -std::sin(eps), 0, std::sin(eps), std::cos(eps)};
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(a[i].get_d(), want[i], 1e-16) << "element " << i;
    }
    const velk::Matrix back = SPICE::obj()->inverseRotationMatrix("J2000", afterJ2000(0));
    velk::Double b[9];
    back.get(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(b[3 * i + j], a[3 * j + i]) << i << "," << j;
        }
    }
}

// The DE405 kernel is shared with every later test, so it is loaded again at once and the count
// checked back at its earlier value.
TEST_F(SpiceTest, UnloadedKernelNoLongerAnswers) {
    const std::string path = test_support::dataFile("de405.bsp").path;  // as loadKernels loaded it
    const std::size_t before = velkSPK::ephemeris().kernelCount();
    SPICE::obj()->unloadKernel(path);
    EXPECT_EQ(velkSPK::ephemeris().kernelCount(), before - 1);
    SPICE::obj()->loadKernel(path);
    EXPECT_EQ(velkSPK::ephemeris().kernelCount(), before);
}

// A kernel loaded from a descriptor answers as the same file loaded by name, under the name it
// is given (which need not be the file's own).
TEST_F(SpiceTest, KernelLoadedFromADescriptorAnswersUnderTheGivenName) {
    // The first answer, taken while the kernel is loaded by path, is the reference for the answer
    // from the kernel loaded through the descriptor.
    const std::string path = test_support::dataFile("de405.bsp").path;
    const velk::Time t = afterJ2000(3016, 43210);
    velk::Vector r0, v0;
    SPICE::obj()->getPosVel("MOON", t, "EARTH", r0, v0);
    const std::size_t before = velkSPK::ephemeris().kernelCount();
    SPICE::obj()->unloadKernel(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    SPICE::obj()->loadKernel("checked.bsp", fd);
    // The descriptor is closed straight after loading and the kernel still answers afterwards, so
    // the answer does not depend on the descriptor staying open.
    EXPECT_EQ(::close(fd), 0);
    EXPECT_EQ(velkSPK::ephemeris().kernelCount(), before);
    velk::Vector r1, v1;
    SPICE::obj()->getPosVel("MOON", t, "EARTH", r1, v1);
    EXPECT_TRUE(r1 == r0);
    EXPECT_TRUE(v1 == v0);
    // Unloading goes by the name given at load time, not by the file path; reloading by path
    // afterwards puts back the state the other tests expect.
    SPICE::obj()->unloadKernel("checked.bsp");
    EXPECT_EQ(velkSPK::ephemeris().kernelCount(), before - 1);
    SPICE::obj()->loadKernel(path);
    EXPECT_EQ(velkSPK::ephemeris().kernelCount(), before);
}

// The report goes to a file named after the process, removed beforehand so that a stale file
// cannot satisfy the check; the child sets the reader's error output and queries an unknown name,
// and the parent reads the file the child left.
TEST_F(SpiceTest, UnknownBodyEndsTheProcessWithTheReaderReport) {
    const std::string errorFile =
        testing::TempDir() + "bridge_" + std::to_string(::getpid()) + ".error";
    std::remove(errorFile.c_str());
    EXPECT_EXIT(
        {
            velkSPK::setErrorOutput(errorFile);
            velk::Vector r;
            velk::Vector v;
            SPICE::obj()->getPosVel("VULCAN", afterJ2000(0), r, v);
        },
        testing::ExitedWithCode(velkSPK::kErrorExitStatus), "");
    std::ifstream f(errorFile);
    const std::string report((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(report.find("\"VULCAN\""), std::string::npos) << report;
    std::remove(errorFile.c_str());
}

// The reader's error output set through the bridge (as the survey sets "cspice.error"): the
// report goes to the file, and standard error names the file; an empty name sends the report
// to standard error again. Setting it creates no bridge.
TEST(SpiceErrorOutputTest, SetThroughTheBridgeTakesTheReaderReport) {
    const std::string errorFile =
        testing::TempDir() + "bridge_output_" + std::to_string(::getpid()) + ".error";
    std::remove(errorFile.c_str());
    // The test has no fixture, so the child loads the kernels itself, after setting the output;
    // exit code 3 would mean setErrorOutput created or replaced the bridge.
    EXPECT_EXIT(
        {
            SPICE* const before = SPICE::instance;
            SPICE::setErrorOutput(errorFile);
            if (SPICE::instance != before) {
                std::_Exit(3);
            }
            bridgetest::loadKernels();
            velk::Vector r;
            velk::Vector v;
            SPICE::obj()->getPosVel("VULCAN", afterJ2000(0), "SSB", r, v);
        },
        testing::ExitedWithCode(velkSPK::kErrorExitStatus),
        "SPK reader error: [A-Z]+; the report is in [^ ]*bridge_output_[0-9]+\\.error\\.");
    std::ifstream f(errorFile);
    const std::string report((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(report.find("\"VULCAN\""), std::string::npos) << report;
    std::remove(errorFile.c_str());

    // After an empty name the report appears on standard error, where the death-test pattern finds
    // the quoted name, and no file is written (checked below).
    EXPECT_EXIT(
        {
            SPICE::setErrorOutput(errorFile);
            SPICE::setErrorOutput("");
            bridgetest::loadKernels();
            velk::Vector r;
            velk::Vector v;
            SPICE::obj()->getPosVel("VULCAN", afterJ2000(0), "SSB", r, v);
        },
        testing::ExitedWithCode(velkSPK::kErrorExitStatus), "\"VULCAN\"");
    EXPECT_FALSE(std::ifstream(errorFile).good());
}

// A kernel with a coefficient that is not a number: the reader refuses it with its report and
// the process ends with the reader's status; the bridge never converts a non-finite state
// (which would end the process by a floating-point signal, without a report).
TEST_F(SpiceTest, KernelWithANonFiniteCoefficientEndsTheProcessWithTheReaderReport) {
    // Body 1002 spans -100 s to 100 s in one record, with position coefficients 1 and velocity
    // coefficients 2 except the NaN on the y axis.
    spktest::Segment s;
    s.name = "damaged";
    s.target = 1002;
    s.type = 3;
    s.start_s = -100.0;
    s.end_s = 100.0;
    s.init_s = s.start_s;
    s.intlen_s = 200.0;
    s.nc = 1;
    spktest::Record r;
    r.radius_s = 100.0;
    for (int k = 0; k < 3; ++k) {
        r.position[k] = {1.0};
        r.velocity[k] = {2.0};
    }
    r.position[1] = {std::numeric_limits<double>::quiet_NaN()};
    s.records.push_back(r);
    const std::string stem = testing::TempDir() + "bridge_nan_" + std::to_string(::getpid());
    const std::string kernel = stem + ".bsp";
    const std::string errorFile = stem + ".error";
    spktest::writeFile(kernel, spktest::buildKernel({s}));
    std::remove(errorFile.c_str());
    // Loading and querying both run in the child, with the error output set first, so whichever of
    // the two the reader refuses is reported in the file before the process ends with the reader's
    // status.
    EXPECT_EXIT(
        {
            velkSPK::setErrorOutput(errorFile);
            SPICE::obj()->loadKernel(kernel);
            velk::Vector position;
            velk::Vector velocity;
            SPICE::obj()->getPosVel("1002", afterJ2000(0), "SSB", position, velocity);
        },
        testing::ExitedWithCode(velkSPK::kErrorExitStatus), "");
    std::ifstream f(errorFile);
    const std::string report((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(report.find("SPK reader error: DAMAGEDKERNEL\n"), std::string::npos) << report;
    EXPECT_NE(report.find("coefficient that is not a finite number"), std::string::npos) << report;
    std::remove(errorFile.c_str());
    std::remove(kernel.c_str());
}

}  // namespace
