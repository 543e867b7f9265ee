/*
 * Tests the SPK ephemeris reader: which segment answers where spans overlap within and across
 * kernels, states chained through centres and turned between J2000 and ECLIPJ2000, the fixed frame
 * rotations, states from the real DE405 kernel, span coverage with its gap descriptions, and the
 * digest of the data a span reads. Fixture kernels are built by spktest helpers, written to
 * temporary files, loaded into a local Ephemeris and removed at the end; expected states come from
 * spktest::expectedState on the same segments. As the coverage cases show, a quarticSegment starts
 * at its fourth argument and runs for the record count times the fifth; the last argument differs
 * between segments, so a state shows which segment gave it.
 */
#include "spk/ephemeris.h"

#include "spk/de405Reference.h"
#include "spk/fixtures.h"
#include "support/testData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using spktest::buildKernel;
using spktest::quarticSegment;
using spktest::tempPath;
using spktest::writeFile;
using Vec = std::array<double, 3>;

constexpr double kPositionTolerance_KM = 1e-9;  // see kernel_test.cpp
// Velocities get a tighter bound than positions; they are compared in km/s.
constexpr double kVelocityTolerance_KM_S = 1e-11;

// expectedState gives position and velocity together; these wrappers keep one of them, so an
// expected vector can be written inline.
Vec expectedPosition(const spktest::Segment& s, const double t) {
    Vec r{}, v{};
    spktest::expectedState(s, t, r, v);
    return r;
}
Vec expectedVelocity(const spktest::Segment& s, const double t) {
    Vec r{}, v{};
    spktest::expectedState(s, t, r, v);
    return v;
}

// One EXPECT per axis, so a failure names the axis that is off.
void expectNear(const Vec& got, const Vec& want, const double tolerance) {
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(got[k], want[k], tolerance) << "axis " << k;
    }
}

// --- segment priority --------------------------------------------------------------------

class PriorityTest : public testing::Test {
protected:
    // Kernel A spans 0-100 s (p1) and 50-150 s (p2), with p2 later in the file; kernel B is
    // written big-endian and holds p3 over 0-60 s, so the priority tests also read the other byte
    // order.
    void SetUp() override {
        p1 = quarticSegment(1000, 0, 2, 0.0, 100.0, 1, 1.0e3);
        p2 = quarticSegment(1000, 0, 2, 50.0, 100.0, 1, 2.0e3);
        p3 = quarticSegment(1000, 0, 3, 0.0, 60.0, 1, 3.0e3);
        writeFile(kernelA, buildKernel({p1, p2}));
        spktest::Options big;
        big.bigEndian = true;
        writeFile(kernelB, buildKernel({p3}, big));
    }
    void TearDown() override {
        std::remove(kernelA.c_str());
        std::remove(kernelB.c_str());
    }
    // Checks which fixture segment answers at each time.
    void expectChosen(const velkSPK::Ephemeris& e,
                      const std::vector<std::pair<double, const spktest::Segment*>>& table) {
        // A segment is identified by its state: each fixture segment has different coefficients,
        // so matching the analytic state of the expected segment shows that it answered.
        for (const auto& [t, segment] : table) {
            SCOPED_TRACE("t = " + std::to_string(t) + ", expected " + segment->name
                         + std::to_string(segment->start_s));
            const velkSPK::State s = e.state("1000", t, "J2000", "NONE", "SSB");
            expectNear(s.position_km, expectedPosition(*segment, t), kPositionTolerance_KM);
            expectNear(s.velocity_km_s, expectedVelocity(*segment, t), kVelocityTolerance_KM_S);
        }
    }
    spktest::Segment p1, p2, p3;
    const std::string kernelA = tempPath("priorityA.bsp");
    const std::string kernelB = tempPath("priorityB.bsp");
};

// At 25 s and 49 s only p1 covers; from 50 s to 100 s both cover and p2, later in the file,
// answers; at 149 s only p2 covers.
TEST_F(PriorityTest, LaterSegmentOfAKernelWinsWhereSpansOverlap) {
    velkSPK::Ephemeris e;
    e.load(kernelA);
    expectChosen(
        e, {
               {25.0,  &p1},
               {49.0,  &p1},
               {50.0,  &p2},
               {75.0,  &p2},
               {100.0, &p2},
               {149.0, &p2}
    });
}

// Where B covers (0-60 s, including its end at 60 s) it hides A; at 75 s and 120 s A answers.
// After B is unloaded, A answers alone again.
TEST_F(PriorityTest, LastLoadedKernelWinsAndUnloadingRestoresTheOthers) {
    velkSPK::Ephemeris e;
    e.load(kernelA);
    e.load(kernelB);
    EXPECT_EQ(e.kernelCount(), 2u);
    expectChosen(e, {
                        {10.0,  &p3},
                        {55.0,  &p3},
                        {60.0,  &p3},
                        {75.0,  &p2},
                        {120.0, &p2}
    });
    e.unload(kernelB);
    EXPECT_EQ(e.kernelCount(), 1u);
    expectChosen(e, {
                        {10.0, &p1},
                        {55.0, &p2}
    });
    e.load(kernelB);
    // Loading A again does not duplicate it (the count stays 2) but moves it above B, so 10 s goes
    // to p1 again.
    e.load(kernelA);  // loaded again: on top of B now
    EXPECT_EQ(e.kernelCount(), 2u);
    expectChosen(e, {
                        {10.0, &p1},
                        {55.0, &p2}
    });
    // Unloading a name that was never loaded changes nothing.
    e.unload("never loaded.bsp");
    EXPECT_EQ(e.kernelCount(), 2u);
}

// --- chains of centres, observers and frames ----------------------------------------------

class ChainTest : public testing::Test {
protected:
    // The chain is 1001 → 1002 → 1003 → barycentre; s3 is stated in ECLIPJ2000, and the expected
    // values below treat s1 and s2 as J2000, which is why only s3 is rotated.
    void SetUp() override {
        s1 = quarticSegment(1001, 1002, 3, 0.0, 500.0, 4, 10.0);
        s2 = quarticSegment(1002, 1003, 2, -1000.0, 1000.0, 3, 2.0e4);
        s3 = quarticSegment(1003, 0, 2, -500.0, 250.0, 8, 3.0e6);
        s3.frame = velkSPK::kFrameEclipJ2000;
        writeFile(path, buildKernel({s1, s2, s3}));
        e.load(path);
    }
    void TearDown() override { std::remove(path.c_str()); }

    spktest::Segment s1, s2, s3;
    const std::string path = tempPath("chain.bsp");
    velkSPK::Ephemeris e;
};

TEST_F(ChainTest, StateRelativeToAnyObserverIsTheDifferenceOfTheChains) {
    const velkSPK::Rotation toJ2000 =
        velkSPK::frameRotation(velkSPK::kFrameEclipJ2000, velkSPK::kFrameJ2000);
    const velkSPK::Rotation toEcliptic =
        velkSPK::frameRotation(velkSPK::kFrameJ2000, velkSPK::kFrameEclipJ2000);
    // 500 s is the last instant of s1 (0 + 1 × 500 s), so the end of a segment's span is included.
    for (const double t : {0.0, 123.0, 499.0, 500.0}) {
        SCOPED_TRACE("t = " + std::to_string(t));
        const Vec r1 = expectedPosition(s1, t), v1 = expectedVelocity(s1, t);
        const Vec r2 = expectedPosition(s2, t), v2 = expectedVelocity(s2, t);
        const Vec r3 = velkSPK::rotate(toJ2000, expectedPosition(s3, t));
        const Vec v3 = velkSPK::rotate(toJ2000, expectedVelocity(s3, t));
        auto sum = [](const Vec& a, const Vec& b) {
            return Vec{a[0] + b[0], a[1] + b[1], a[2] + b[2]};
        };
        auto neg = [](const Vec& a) { return Vec{-a[0], -a[1], -a[2]}; };
        struct Case {
            std::string name, target, observer, frame;
            Vec r, v;
        };
        // The ecliptic case rotates the sum of the first two links only, because it stops at 1003;
        // the barycentric sum needs s3 rotated into J2000 first.
        const Vec rSsb = sum(sum(r1, r2), r3);
        const Vec vSsb = sum(sum(v1, v2), v3);
        const Vec rEcl = velkSPK::rotate(toEcliptic, sum(r1, r2));
        const Vec vEcl = velkSPK::rotate(toEcliptic, sum(v1, v2));
        const Vec r3Ecl = expectedPosition(s3, t);
        const Vec v3Ecl = expectedVelocity(s3, t);
        // clang-format off
        const std::vector<Case> cases = {
            {"direct segment",     "1001", "1002", "J2000",      r1,          v1},
            {"reversed",           "1002", "1001", "J2000",      neg(r1),     neg(v1)},
            {"two links",          "1001", "1003", "J2000",      sum(r1, r2), sum(v1, v2)},
            {"to the barycentre",  "1001", "SSB",  "J2000",      rSsb,        vSsb},
            {"barycentre by code", "1001", " 0 ",  "j2000",      rSsb,        vSsb},
            {"itself",             "1003", "1003", "J2000",      Vec{},       Vec{}},
            {"ecliptic result",    "1001", "1003", "ECLIPJ2000", rEcl,        vEcl},
            {"ecliptic segment",   "1003", "SOLAR SYSTEM BARYCENTER", "ECLIPJ2000", r3Ecl, v3Ecl},
        };
        // clang-format on
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // "NONE" asks for geometric states; the observer may be a name, a code with blanks, or
            // the target itself, which gives zero.
            const velkSPK::State s = e.state(c.target, t, c.frame, "NONE", c.observer);
            // The barycentric sums carry the 3e6 km term: 1e-9 relative to it.
            expectNear(s.position_km, c.r, 3e-9 * 1e3);
            expectNear(s.velocity_km_s, c.v, 1e-9);
        }
    }
}

// The count belongs to this Ephemeris and starts at zero; a repeated identical query is counted
// again, so the reader keeps no cache of its own.
TEST_F(ChainTest, EveryStateQueryIsCounted) {
    EXPECT_EQ(e.stateQueries(), 0u);
    e.state("1001", 10.0, "J2000", "NONE", "1002");
    e.state("1001", 10.0, "J2000", "NONE", "1002");
    EXPECT_EQ(e.stateQueries(), 2u);
}

// Body, frame and aberration words are all compared after folding, so the blank- and case-varied
// query must give identical states.
TEST_F(ChainTest, AberrationWordAndNamesIgnoreCaseAndBlanks) {
    const velkSPK::State a = e.state("1001", 10.0, "J2000", "NONE", "1002");
    const velkSPK::State b = e.state(" 1001", 10.0, " j2000 ", " none", "1002 ");
    EXPECT_EQ(a.position_km, b.position_km);
    EXPECT_EQ(a.velocity_km_s, b.velocity_km_s);
}

// --- frames ------------------------------------------------------------------------------

TEST(FrameTest, EclipticRotationTurnsTheEclipticPoleOntoZ) {
    // The ecliptic pole of J2000 in equatorial components is (0, -sin eps, cos eps) with the
    // IAU 1976 obliquity eps = 23 deg 26' 21.448".
    const double eps = (23.0 + 26.0 / 60.0 + 21.448 / 3600.0) * std::acos(-1.0) / 180.0;
    // A default-constructed Ephemeris with no kernel still gives frame rotations. The J2000 x axis
    // lies on the common line of the two planes, so it must come out unchanged exactly, tolerance
    // zero.
    const velkSPK::Ephemeris e;
    const velkSPK::Rotation m = e.rotation("J2000", "ECLIPJ2000", 0.0);
    const Vec pole = velkSPK::rotate(m, Vec{0.0, -std::sin(eps), std::cos(eps)});
    expectNear(pole, Vec{0.0, 0.0, 1.0}, 1e-15);
    const Vec x = velkSPK::rotate(m, Vec{1.0, 0.0, 0.0});
    expectNear(x, Vec{1.0, 0.0, 0.0}, 0.0);
}

// Rotations are the same at any ET (0, 1e9 and -3e9 s here), and the rotation back undoes the one
// there to round-off; the same-frame case differs only in case.
TEST(FrameTest, RotationsBetweenFramesAreInverseAndTimeIndependent) {
    const velkSPK::Ephemeris e;
    struct Case {
        std::string name, from, to;
    };
    const std::vector<Case> cases = {
        {"equator to ecliptic", "J2000",      "ECLIPJ2000"},
        {"ecliptic to equator", "ECLIPJ2000", "J2000"     },
        {"same frame",          "ECLIPJ2000", "eclipj2000"}
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const velkSPK::Rotation m = e.rotation(c.from, c.to, 0.0);
        const velkSPK::Rotation back = e.rotation(c.to, c.from, 1.0e9);
        EXPECT_EQ(m, e.rotation(c.from, c.to, -3.0e9));
        for (int i = 0; i < 3; ++i) {
            Vec unit{};
            unit[i] = 1.0;
            expectNear(velkSPK::rotate(back, velkSPK::rotate(m, unit)), unit, 2e-16);
        }
    }
}

// --- the real DE405 kernel ---------------------------------------------------------------

// The DE405 kernel of the data directories, loaded once for the reference states.
class De405Test : public testing::TestWithParam<spktest::De405ReferenceCase> {
protected:
    // The kernel is loaded on the first SetUp and kept in the static for every case of the suite;
    // if the data file is missing, each case fails on the ASSERT instead.
    void SetUp() override {
        if (!ephemeris) {
            const test_support::DataFile kernel = test_support::dataFile("de405.bsp");
            ASSERT_TRUE(kernel) << kernel.missing;
            ephemeris = std::make_unique<velkSPK::Ephemeris>();
            ephemeris->load(kernel.path);
        }
    }
    // Releasing the static after the suite keeps the large kernel from staying loaded through the
    // other suites.
    static void TearDownTestSuite() { ephemeris.reset(); }
    static std::unique_ptr<velkSPK::Ephemeris> ephemeris;
};
std::unique_ptr<velkSPK::Ephemeris> De405Test::ephemeris;

TEST_P(De405Test, StateRelativeToBarycentreMatchesReference) {
    spktest::expectDe405ReferenceState(*ephemeris, GetParam());
}

// Each instance is named after its case; the names in de405ReferenceCases are letters only, as
// gtest requires.
INSTANTIATE_TEST_SUITE_P(ReferenceStates, De405Test,
                         testing::ValuesIn(spktest::de405ReferenceCases()),
                         [](const testing::TestParamInfo<spktest::De405ReferenceCase>& i) {
                             return i.param.name;
                         });

// The DE405 kernel of the data directories, loaded for each test.
class De405PhysicsTest : public testing::Test {
protected:
    // Unlike De405Test, each test gets its own Ephemeris, so the state counts and loaded kernels
    // of one test cannot reach another.
    void SetUp() override {
        const test_support::DataFile kernel = test_support::dataFile("de405.bsp");
        ASSERT_TRUE(kernel) << kernel.missing;
        e.load(kernel.path);
    }
    velkSPK::Ephemeris e;
};

// Samples every 7.3 days over 30 years from J2000, about 1500 states; the first sample outside the
// range stops the test.
TEST_F(De405PhysicsTest, EarthSunDistanceStaysWithinItsOrbitalRange) {
    // Perihelion and aphelion distances of the Earth, 0.9832 and 1.0168 AU (DE405 AU).
    constexpr double kAU_KM = 149597870.691;
    const double year_s = 365.25 * 86400.0;
    for (double t = 0.0; t < 30 * year_s; t += 7.3 * 86400.0) {
        const velkSPK::State s = e.state("EARTH", t, "ECLIPJ2000", "NONE", "SUN");
        const double d =
            std::sqrt(s.position_km[0] * s.position_km[0] + s.position_km[1] * s.position_km[1]
                      + s.position_km[2] * s.position_km[2])
            / kAU_KM;
        ASSERT_GT(d, 0.9832) << "t = " << t;
        ASSERT_LT(d, 1.0168) << "t = " << t;
    }
}

// Both states are relative to body 3, named once as "EARTH BARYCENTER" and once as "EMB", so the
// weighted sum cancels only if the two names resolve to the same centre.
TEST_F(De405PhysicsTest, EarthAndMoonBalanceAboutTheirBarycentre) {
    // m_E r_E + m_M r_M = 0 about the Earth-Moon barycentre, m_E / m_M = EMRAT = 81.30056.
    // Both states are differences of barycentric states near 1.5e8 km (last place 3e-8 km);
    // EMRAT times two such round-offs is 5e-6 km.
    constexpr double kEmrat = 81.30056;
    for (const double t : {-1.2e9, 0.0, 4.4e8, 1.8e9}) {
        const velkSPK::State earth = e.state("EARTH", t, "J2000", "NONE", "EARTH BARYCENTER");
        const velkSPK::State moon = e.state("MOON", t, "J2000", "NONE", "EMB");
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(kEmrat * earth.position_km[k] + moon.position_km[k], 0.0, 1e-5);
        }
    }
}

// --- coverage of a span --------------------------------------------------------------------

// Whether the state of a body relative to the barycentre is answered over a whole span, asked
// without any reader error: every piece of the span, every centre of the chain, every record.
class CoverageTest : public testing::Test {
protected:
    // Body 1001 has two records (0-200 s), 1002 chains to 1001, 1003 has two segments end to end,
    // 1004 two with a gap from 100 s to 150 s, 1005 an overstated segment, 1006 a type 5 segment,
    // 1007 frame 99, and 1008 a centre, 1009, that has no data.
    void SetUp() override {
        spktest::Segment unknownFrame = quarticSegment(1007, 0, 2, 0.0, 100.0, 1, 1.0);
        unknownFrame.frame = 99;
        writeFile(path,
                  buildKernel({quarticSegment(1001, 0, 2, 0.0, 100.0, 2, 1.0),
                               quarticSegment(1002, 1001, 3, 0.0, 100.0, 1, 2.0),
                               quarticSegment(1003, 0, 2, 0.0, 100.0, 1, 3.0),
                               quarticSegment(1003, 0, 2, 100.0, 100.0, 1, 4.0),
                               quarticSegment(1004, 0, 2, 0.0, 100.0, 1, 5.0),
                               quarticSegment(1004, 0, 2, 150.0, 100.0, 1, 6.0),
                               spktest::overstatedSegment(1005), spktest::type5Segment(1006),
                               unknownFrame, quarticSegment(1008, 1009, 2, 0.0, 100.0, 1, 7.0)}));
        e.load(path);
    }
    void TearDown() override { std::remove(path.c_str()); }
    const std::string path = tempPath("coverage.bsp");
    velkSPK::Ephemeris e;
};

// covers is true only when every time of the span can be answered, and otherwise puts a
// description of the first gap in its string. In the 1004 case the data end at 100 s: 100 / 86400
// = 0.00116 day past JD 2451545.0.
TEST_F(CoverageTest, SpanIsCoveredOnlyWhenEveryTimeOfItIsAnswered) {
    struct Case {
        const char* what;
        const char* target;
        double from_s, to_s;
        const char* gap;  // a piece of the description; nullptr: covered
    };
    const std::vector<Case> cases = {
        {"two records of one segment",                  "1001",       0.0,   200.0, nullptr                                    },
        {"one instant",                                 "1001",       200.0, 200.0, nullptr                                    },
        {"past the segment's end",                      "1001",       0.0,   200.5, "no loaded kernel has data for body 1001"  },
        {"before the segment's start",                  "1001",       -1.0,  0.0,
         "no loaded kernel has data for body 1001 (code 1001) at ET -1.000000"                                                 },
        {"chain of centres",                            "1002",       0.0,   100.0, nullptr                                    },
        {"beyond the body, within its centre",          "1002",       50.0,  150.0,
         "no loaded kernel has data for body 1002"                                                                             },
        {"two segments end to end",                     "1003",       0.0,   200.0, nullptr                                    },
        {"two segments with a gap",                     "1004",       0.0,   250.0,
         "no loaded kernel has data for body 1004 (code 1004) after ET 100.000000 s past J2000 "
         "(TDB), JD 2451545.00116, where its data end"                                                                         },
        {"first segment of the two",                    "1004",       0.0,   100.0, nullptr                                    },
        {"records of an overstated segment",            "1005",       0.0,   200.0, nullptr                                    },
        {"before the records of an overstated segment", "1005",       -10.0, 0.0,
         "(SPK type 2) cannot give its state at ET -10"                                                                        },
        {"after the records of an overstated segment",  "1005",       150.0, 300.0,
         "cannot give its state at ET 300"                                                                                     },
        {"segment type the reader cannot evaluate",     "1006",       0.0,   10.0,  "(SPK type 5)"                             },
        {"unknown frame",                               "1007",       0.0,   10.0,  "is given in frame 99, which is not known" },
        {"centre without data",                         "1008",       0.0,   100.0, "no loaded kernel has data for body 1009"  },
        {"unknown name",                                "NOSUCHBODY", 0.0,   1.0,   "the body name \"NOSUCHBODY\" is not known"},
        {"span backwards",                              "1001",       10.0,  0.0,   "not an interval of finite times"          },
        {"barycentre",                                  "SSB",        -1e12, 1e12,  nullptr                                    },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string gap;
        EXPECT_EQ(e.covers(c.target, c.from_s, c.to_s, gap), c.gap == nullptr) << gap;
        if (c.gap) {
            EXPECT_NE(gap.find(c.gap), std::string::npos) << gap;
        }
    }
    // Coverage is decided without any state query.
    EXPECT_EQ(e.stateQueries(), 0u);
}

// The digest of what the states of a span read: the same for kernels that differ elsewhere
// (other bodies, other records, other times), different as soon as a record the span reads, or
// one of its centre's, differs.
TEST(EphemerisDigestTest, DigestCoversExactlyTheDataASpanReads) {
    // The file is removed before the digest is taken, so the digest comes from what load read. The
    // starting value is the same for every call, so only equality between digests matters.
    const auto digestOf = [](const std::vector<spktest::Segment>& segments, const char* target,
                             double from_s, double to_s, bool& answered) {
        const std::string path = tempPath("digest.bsp");
        writeFile(path, buildKernel(segments));
        velkSPK::Ephemeris e;
        e.load(path);
        std::remove(path.c_str());
        std::uint64_t digest = 14695981039346656037ULL;
        answered = e.addDataDigest(target, from_s, to_s, digest);
        return digest;
    };
    // The parent has two records (0-200 s) and the child one (0-100 s), so the span 0-99 s reads
    // the child's record and only the parent's first record.
    const spktest::Segment parent = quarticSegment(1001, 0, 2, 0.0, 100.0, 2, 1.0);
    const spktest::Segment child = quarticSegment(1002, 1001, 3, 0.0, 100.0, 1, 2.0);
    bool answered = false;
    const std::uint64_t reference = digestOf({parent, child}, "1002", 0.0, 99.0, answered);
    ASSERT_TRUE(answered);
    struct Case {
        const char* what;
        std::vector<spktest::Segment> segments;
        bool same;
    };
    spktest::Segment otherSecondRecord = quarticSegment(1001, 0, 2, 0.0, 100.0, 2, 1.0);
    otherSecondRecord.records[1].position[0][0] += 1.0;
    spktest::Segment otherFirstRecord = quarticSegment(1001, 0, 2, 0.0, 100.0, 2, 1.0);
    // A relative change of 1e-12 in one coefficient is enough to change the digest.
    otherFirstRecord.records[0].position[2][4] *= 1.0 + 1e-12;
    // clang-format off
    const std::vector<Case> cases = {
        {"the same kernel",                     {parent, child},                          true },
        {"another body besides",                {quarticSegment(1003, 0, 2, 0.0, 100.0, 1, 3.0), parent, child},
                                                                                          true },
        {"a record the span does not read",     {otherSecondRecord, child},               true },
        {"a record of the centre the span reads", {otherFirstRecord, child},             false},
        {"the body's own record",               {parent, quarticSegment(1002, 1001, 3, 0.0, 100.0, 1, 2.5)},
                                                                                          false},
        {"another centre",                      {parent, quarticSegment(1002, 0, 3, 0.0, 100.0, 1, 2.0)},
                                                                                          false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(digestOf(c.segments, "1002", 0.0, 99.0, answered) == reference, c.same);
        EXPECT_TRUE(answered);
    }
    // A span past the child's data cannot be answered, and addDataDigest reports that by returning
    // false.
    digestOf({parent, child}, "1002", 0.0, 150.0, answered);
    EXPECT_FALSE(answered);  // the child's data end at 100 s
}

// Without a kernel the gap description says that none is loaded, not that a particular body has no
// data.
TEST(EphemerisCoverageTest, NothingIsCoveredWithoutAKernel) {
    velkSPK::Ephemeris e;
    std::string gap;
    EXPECT_FALSE(e.covers("SUN", 0.0, 1.0, gap));
    EXPECT_EQ(gap, "no SPK kernel is loaded");
}

// The survey's bodies in the real kernel: covered over the span every segment of their chains
// states, and not a second beyond it; the reader answers at both ends.
TEST_F(De405PhysicsTest, SurveyBodiesAreCoveredOverTheKernelsSpanAndNoFurther) {
    const test_support::DataFile kernel = test_support::dataFile("de405.bsp");
    ASSERT_TRUE(kernel) << kernel.missing;
    // The covered span is the intersection of all segment spans, the latest start to the earliest
    // end, so every body of the kernel has data across it.
    const velkSPK::Kernel k = velkSPK::Kernel::read(kernel.path);
    double start_s = -1e300, end_s = 1e300;
    for (const velkSPK::Segment& s : k.segments()) {
        start_s = std::max(start_s, s.start_s);
        end_s = std::min(end_s, s.end_s);
    }
    ASSERT_LT(start_s, end_s);
    for (const char* body : {"SUN", "EARTH", "MOON"}) {
        SCOPED_TRACE(body);
        std::string gap;
        EXPECT_TRUE(e.covers(body, start_s, end_s, gap)) << gap;
        EXPECT_FALSE(e.covers(body, start_s, end_s + 1.0, gap));
        EXPECT_NE(gap.find("no loaded kernel has data for body"), std::string::npos) << gap;
        EXPECT_FALSE(e.covers(body, start_s - 1.0, start_s, gap));
        // States at both ends of the span must be answered as well, matching what covers said.
        e.state(body, start_s, "ECLIPJ2000", "NONE", "SSB");
        e.state(body, end_s, "ECLIPJ2000", "NONE", "SSB");
    }
}

// The process-wide reader is one function-returned object; the bridge tests count its queries
// through this same reference.
TEST(EphemerisTest, ProcessWideEphemerisIsOneObject) {
    EXPECT_EQ(&velkSPK::ephemeris(), &velkSPK::ephemeris());
}

}  // namespace
