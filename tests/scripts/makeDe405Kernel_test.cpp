// scripts/make-de405-kernel rebuilds the DE405 kernel from Debian's casacore table. Its output
// must give the published DE405 states that the SPK reader's tests check, and, when a data
// directory holds the reference kernel (the file whose SHA-256 data/README.md gives), exactly
// the states of that kernel.

#include "spk/de405Reference.h"
#include "spk/ephemeris.h"
#include "support/scratchDirectory.h"
#include "support/testData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// SHA-256 of the reference DE405 kernel.
const std::string kReferenceSha256 =
    "eafc739efd68345ff297d00ad0e0a1b6d3c21128f94e2ed6ae8c4cb12e867852";

// The SHA-256 of a file in hexadecimal, by sha256sum; "" when it cannot be had.
std::string sha256Of(const std::string& path) {
    const std::string command = "sha256sum -- '" + path + "'";
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        return "";
    }
    char digest[65] = {};
    if (std::fread(digest, 1, 64, pipe.get()) != 64) {
        return "";
    }
    return digest;
}

// The first "de405.bsp" of the data directories that is the reference kernel, "" when none
// is. A kernel that scripts/make-de405-kernel wrote (as data/de405.bsp is on a machine without
// the shared data folder) is not the reference: its comment area differs.
std::string referenceKernel() {
    for (const std::string& directory : test_support::dataDirectories()) {
        const std::string path = directory + "/de405.bsp";
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error) && sha256Of(path) == kReferenceSha256) {
            return path;
        }
    }
    return "";
}

// The kernel the script writes, in the test's temporary folder, loaded.
class MakeDe405KernelTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string command =
            std::string(VELK_SOURCE_DIR) + "/scripts/make-de405-kernel '" + output + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        made.load(output);
    }

    const test_support::ScratchDirectory scratch;
    const std::string output = scratch.file("de405.bsp");
    velkSPK::Ephemeris made;
};

TEST_F(MakeDe405KernelTest, OutputGivesTheDe405ReferenceStates) {
    for (const spktest::De405ReferenceCase& c : spktest::de405ReferenceCases()) {
        SCOPED_TRACE(c.name);
        spktest::expectDe405ReferenceState(made, c);
    }
}

TEST_F(MakeDe405KernelTest, OutputEvaluatesIdenticallyToTheReferenceKernel) {
    const std::string referencePath = referenceKernel();
    if (referencePath.empty()) {
        GTEST_SKIP() << "no data directory holds the reference DE405 kernel (SHA-256 "
                     << kReferenceSha256
                     << "); the made kernel is checked against the published DE405 states only";
    }
    velkSPK::Ephemeris reference;
    reference.load(referencePath);

    // Both ends of the span (JD 2436912.5 and 2473488.5), and 20000 times between them that
    // fall at every phase of the 4- to 32-day records (a step of 1.83 days and 1 s).
    const double start_s = (2436912.5 - 2451545.0) * 86400.0;
    const double end_s = (2473488.5 - 2451545.0) * 86400.0;
    std::vector<double> times = {start_s, end_s};
    for (double t = start_s + 0.25; t < end_s; t += 1.83 * 86400.0 + 1.0) {
        times.push_back(t);
    }
    ASSERT_GT(times.size(), 19000u);
    const char* bodies[] = {"MERCURY",
                            "VENUS",
                            "EARTH",
                            "MOON",
                            "MARS",
                            "JUPITER BARYCENTER",
                            "SATURN BARYCENTER",
                            "URANUS BARYCENTER",
                            "NEPTUNE BARYCENTER",
                            "PLUTO BARYCENTER",
                            "SUN",
                            "EMB"};
    // The segment data of the two files are the same doubles, so the states must be equal to
    // the last bit, not merely close.
    long compared = 0;
    for (const double t : times) {
        for (const char* body : bodies) {
            const velkSPK::State a = made.state(body, t, "J2000", "NONE", "SSB");
            const velkSPK::State b = reference.state(body, t, "J2000", "NONE", "SSB");
            ASSERT_EQ(a.position_km, b.position_km) << body << " at ET " << t;
            ASSERT_EQ(a.velocity_km_s, b.velocity_km_s) << body << " at ET " << t;
            ++compared;
        }
    }
    EXPECT_EQ(compared, static_cast<long>(times.size()) * 12);
}

}  // namespace
