#include "velk/paulMoment.h"

#include "support/captureStderr.h"
#include "support/text.h"
#include "velk/box.h"
#include "velk/massDistribution.h"
#include "velk/shape.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <osg/ref_ptr>
#include <regex>
#include <string>
#include <vector>

namespace {

using test_support::captureStderr;
using test_support::contains;
using velk::Box;
using velk::Double;
using velk::Matrix;
using velk::PaulMoment;
using velk::Vector;

Vector point(const char* x, const char* y, const char* z) {
    return Vector(Double(x), Double(y), Double(z));
}

// Matrix elements in row order.
std::vector<Double> elements(const Matrix& m) {
    std::vector<Double> e(9);
    m.get(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]);
    return e;
}

// --- the moment table -------------------------------------------------------------------------

TEST(PaulMomentTest, OrderedObjectStartsWithZeroTables) {
    const osg::ref_ptr<PaulMoment> pm = new PaulMoment(3);
    ASSERT_TRUE(pm->getOrder().isSet());
    EXPECT_EQ(pm->getOrder().get(), 3u);
    EXPECT_FALSE(pm->getN().isSet());
    EXPECT_FALSE(pm->getCenterOfMass().isSet());
    EXPECT_FALSE(pm->getInertiaMoment().isSet());
    EXPECT_EQ(pm->getShape(), nullptr);
    ASSERT_NE(pm->getMassDistribution(), nullptr);
    for (unsigned l = 0; l <= 3; ++l) {
        for (unsigned m = 0; m + l <= 3; ++m) {
            for (unsigned n = 0; n + m + l <= 3; ++n) {
                EXPECT_EQ(pm->getM(l, m, n), Double(0));
                EXPECT_EQ(pm->getMUncertainty(l, m, n), Double(0));
            }
        }
    }
}

struct IndexCase {
    std::string name;
    std::uint32_t order;
    unsigned l, m, n;
    bool stored;
};

class PaulMomentIndexTest : public ::testing::TestWithParam<IndexCase> {};

// setM stores exactly the entries with l + m + n <= order and getM reads them back; any other
// index is refused with an error and reads as zero, even when the 32-bit sum l + m + n wraps.
TEST_P(PaulMomentIndexTest, StoresOnlyWithinTheOrder) {
    const IndexCase& c = GetParam();
    const osg::ref_ptr<PaulMoment> pm = new PaulMoment(c.order);
    const Double value("0.125");
    const std::string out = captureStderr([&] { pm->setM(value, c.l, c.m, c.n); });
    if (c.stored) {
        EXPECT_EQ(out, "");
        EXPECT_EQ(pm->getM(c.l, c.m, c.n), value);
    } else {
        EXPECT_TRUE(contains(out, "error: index (")) << out;
        EXPECT_TRUE(contains(out, "past the order")) << out;
        EXPECT_EQ(pm->getM(c.l, c.m, c.n), Double(0));
        EXPECT_EQ(pm->getMUncertainty(c.l, c.m, c.n), Double(0));
        // Nothing inside the table changed either.
        for (unsigned l = 0; l <= c.order; ++l) {
            for (unsigned m = 0; m + l <= c.order; ++m) {
                for (unsigned n = 0; n + m + l <= c.order; ++n) {
                    EXPECT_EQ(pm->getM(l, m, n), Double(0));
                }
            }
        }
    }
}

const std::vector<IndexCase> kIndexCases = {
    {"OrderZeroAcceptsOrigin",   0, 0,        0,        0,        true },
    {"OrderZeroRefusesX",        0, 1,        0,        0,        false},
    {"OrderZeroRefusesY",        0, 0,        1,        0,        false},
    {"OrderZeroRefusesZ",        0, 0,        0,        1,        false},
    {"OrderFourAcceptsM400",     4, 4,        0,        0,        true },
    {"OrderFourAcceptsM121",     4, 1,        2,        1,        true },
    {"OrderFourAcceptsM004",     4, 0,        0,        4,        true },
    {"OrderFourRefusesM311",     4, 3,        1,        1,        false},
    {"OrderFourRefusesM005",     4, 0,        0,        5,        false},
 // UINT_MAX + 1 + 0 wraps to 0 in 32 bits; so does 1 + UINT_MAX + 2 to 2.
    {"WrappingSumToZeroRefused", 4, UINT_MAX, 1,        0,        false},
    {"WrappingSumToTwoRefused",  4, 1,        UINT_MAX, 2,        false},
    {"HugeLastIndexRefused",     4, 0,        0,        UINT_MAX, false},
};

INSTANTIATE_TEST_SUITE_P(Indices, PaulMomentIndexTest, ::testing::ValuesIn(kIndexCases),
                         [](const auto& i) { return i.param.name; });

TEST(PaulMomentTest, ObjectWithoutOrderHasNoEntries) {
    // The order is unset (reported on each read) and the tables are empty: setM stores
    // nothing and getM reads zero.
    const osg::ref_ptr<PaulMoment> pm = new PaulMoment();
    const std::string set = captureStderr([&] { pm->setM(Double(1), 0, 0, 0); });
    EXPECT_TRUE(contains(set, "returning unset value")) << set;
    EXPECT_TRUE(contains(set, "past the order")) << set;
    Double m000;
    const std::string get = captureStderr([&] { m000 = pm->getM(0, 0, 0); });
    EXPECT_TRUE(contains(get, "returning unset value")) << get;
    EXPECT_EQ(m000, Double(0));
}

// An order whose tables cannot be built (the largest order's entry count even wraps in 32
// bits) is refused: the object stays without an order, as one made without.
TEST(PaulMomentTest, OrderWhoseTablesCannotBeBuiltIsRefused) {
    for (const std::uint32_t order : {UINT32_MAX, UINT32_MAX - 1, 2000000000u, 1000000u}) {
        SCOPED_TRACE(order);
        osg::ref_ptr<PaulMoment> pm;
        const std::string made = captureStderr([&] { pm = new PaulMoment(order); });
        EXPECT_TRUE(
            contains(made, "error: order " + std::to_string(order) + ": its two moment tables"))
            << made;
        EXPECT_TRUE(contains(made, "the object has no order")) << made;
        EXPECT_FALSE(pm->getOrder().isSet());
        const std::string set = captureStderr([&] { pm->setM(Double(1), 0, 0, 0); });
        EXPECT_TRUE(contains(set, "past the order")) << set;
        Double m000(7);
        captureStderr([&] { m000 = pm->getM(0, 0, 0); });
        EXPECT_EQ(m000, Double(0));
        pm->setShape(new velk::EllipsoidShape(Double(1), Double(1), Double(1)));
        bool computed = true;
        const std::string compute = captureStderr([&] { computed = pm->computeUsingShape(10, 1); });
        EXPECT_FALSE(computed);
        EXPECT_TRUE(contains(compute, "unset order")) << compute;
    }
    // An order of a hundred still builds its tables.
    const osg::ref_ptr<PaulMoment> large = new PaulMoment(100);
    EXPECT_EQ(large->getOrder().get(), 100u);
    large->setM(Double(5), 40, 30, 30);
    EXPECT_EQ(large->getM(40, 30, 30), Double(5));
}

TEST(PaulMomentTest, NullMassDistributionIsRefused) {
    const osg::ref_ptr<PaulMoment> pm = new PaulMoment(0);
    const velk::MassDistribution* before = pm->getMassDistribution();
    bool accepted = true;
    const std::string out = captureStderr([&] { accepted = pm->setMassDistribution(nullptr); });
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(contains(out, "error: null mass distribution")) << out;
    EXPECT_EQ(pm->getMassDistribution(), before);
}

// --- Monte-Carlo estimates --------------------------------------------------------------------

// The reported volume line "volume: V +/- dV  km^3".
struct VolumeReport {
    bool found = false;
    Double volume_KM3;
    Double error_KM3;
};

VolumeReport parseVolume(const std::string& out) {
    VolumeReport r;
    std::smatch match;
    if (std::regex_search(out, match,
                          std::regex(R"(debug: volume: ([0-9.]+) \+/- ([0-9.]+)  km\^3)"))) {
        r.found = true;
        r.volume_KM3 = Double(match[1].str());
        r.error_KM3 = Double(match[2].str());
    }
    return r;
}

// |value - expected| <= 4 sigma, sigma > 0 (a Monte-Carlo estimate against its oracle, with
// the estimate's own reported standard error: fails by chance with probability 6e-5).
void expectWithinFourSigma(const Double& value, const Double& expected, const Double& sigma,
                           const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_GT(sigma, 0);
    EXPECT_LE(velk::abs(Double(value - expected)), Double(4 * sigma))
        << "value " << value.get_d() << " expected " << expected.get_d() << " sigma "
        << sigma.get_d();
}

const std::uint32_t kSamples = 20000;
const std::int32_t kSeed = 12345;

// A cube of side a = 2 km, [1, 3] km on every axis, filling its own bounding box.
TEST(PaulMomentComputeTest, CubeFillingItsBox) {
    const Double a(2000);
    const osg::ref_ptr<PaulMoment> pm = new PaulMoment(2);
    pm->setShape(
        new velk::BoxShape(Box(point("1000", "1000", "1000"), point("3000", "3000", "3000"))));
    bool ok = false;
    const std::string out = captureStderr([&] { ok = pm->computeUsingShape(kSamples, kSeed); });
    ASSERT_TRUE(ok) << out;
    EXPECT_EQ(pm->getN().get(), kSamples);

    // Every point is inside: V is the box volume, 8 km^3, and dV = V / sqrt(N).
    const VolumeReport volume = parseVolume(out);
    ASSERT_TRUE(volume.found) << out;
    EXPECT_EQ(volume.volume_KM3, Double(8));
    const Double dV = Double(8) / velk::sqrt(Double(kSamples));
    EXPECT_LE(velk::abs(Double(volume.error_KM3 - dV)), Double("0.0000005"));  // printed to 1e-6

    // M000 is the mass over itself: exactly one.
    EXPECT_EQ(pm->getM(0, 0, 0), Double(1));
    // The first moments about the sampled centre of mass vanish up to rounding: N sums of
    // terms below a in size, each rounded at 2^-64 relative.
    const Double rounding = Double(kSamples) * a * Double("1e-18");
    EXPECT_LE(velk::abs(pm->getM(1, 0, 0)), rounding);
    EXPECT_LE(velk::abs(pm->getM(0, 1, 0)), rounding);
    EXPECT_LE(velk::abs(pm->getM(0, 0, 1)), rounding);

    // The centre of mass is the cube's centre (2 km on every axis).
    const Vector com = pm->getCenterOfMass().get();
    const Vector dcom = pm->getCenterOfMassUncertainty().get();
    expectWithinFourSigma(com.x, Double(2000), dcom.x, "centre of mass x");
    expectWithinFourSigma(com.y, Double(2000), dcom.y, "centre of mass y");
    expectWithinFourSigma(com.z, Double(2000), dcom.z, "centre of mass z");

    // Inertia per unit mass of a homogeneous cube about its centre: a^2/6 on the diagonal,
    // zero off it.
    const std::vector<Double> I = elements(pm->getInertiaMoment().get());
    const std::vector<Double> dI = elements(pm->getInertiaMomentUncertainty().get());
    const Double diagonal = a * a / 6;
    for (int k = 0; k < 9; ++k) {
        const bool onDiagonal = k % 4 == 0;
        expectWithinFourSigma(I[k], onDiagonal ? diagonal : Double(0), dI[k],
                              "inertia element " + std::to_string(k));
    }
    // Symmetric by construction.
    EXPECT_EQ(I[1], I[3]);
    EXPECT_EQ(I[2], I[6]);
    EXPECT_EQ(I[5], I[7]);

    // Second moments of the cube: <x^2> = a^2/12, <xy> = 0.
    expectWithinFourSigma(pm->getM(2, 0, 0), a * a / 12, pm->getMUncertainty(2, 0, 0), "M200");
    expectWithinFourSigma(pm->getM(1, 1, 0), Double(0), pm->getMUncertainty(1, 1, 0), "M110");
}

// A ball of radius r = 1 km inscribed in its bounding box [-r, r]^3.
TEST(PaulMomentComputeTest, BallInscribedInItsBox) {
    const Double r(1000);
    const Double r2 = r * r;
    const Double r4 = r2 * r2;
    const osg::ref_ptr<PaulMoment> pm = new PaulMoment(4);
    pm->setShape(new velk::EllipsoidShape(r, r, r));
    bool ok = false;
    const std::string out = captureStderr([&] { ok = pm->computeUsingShape(kSamples, kSeed); });
    ASSERT_TRUE(ok) << out;

    // Inside fraction pi/6: the volume 4 pi r^3 / 3 = 4.18879 km^3 within its reported error.
    const VolumeReport volume = parseVolume(out);
    ASSERT_TRUE(volume.found) << out;
    expectWithinFourSigma(volume.volume_KM3, Double(4) * velk::pi() / 3, volume.error_KM3,
                          "volume");

    EXPECT_EQ(pm->getM(0, 0, 0), Double(1));
    const Double rounding = Double(kSamples) * r * Double("1e-18");
    EXPECT_LE(velk::abs(pm->getM(1, 0, 0)), rounding);
    EXPECT_LE(velk::abs(pm->getM(0, 1, 0)), rounding);
    EXPECT_LE(velk::abs(pm->getM(0, 0, 1)), rounding);

    // Inertia per unit mass of a homogeneous ball: 2 r^2 / 5 on the diagonal.
    const std::vector<Double> I = elements(pm->getInertiaMoment().get());
    const std::vector<Double> dI = elements(pm->getInertiaMomentUncertainty().get());
    for (int k = 0; k < 9; ++k) {
        const bool onDiagonal = k % 4 == 0;
        expectWithinFourSigma(I[k], onDiagonal ? Double(2 * r2 / 5) : Double(0), dI[k],
                              "inertia element " + std::to_string(k));
    }

    // Moments of the uniform ball: <x^2> = r^2/5, <x^4> = 3 r^4/35, <x^2 y^2> = r^4/35; odd
    // moments vanish.
    struct MomentCase {
        const char* name;
        unsigned l, m, n;
        Double expected;
    };
    const std::vector<MomentCase> moments = {
        {"M200", 2, 0, 0, r2 / 5     },
        {"M020", 0, 2, 0, r2 / 5     },
        {"M002", 0, 0, 2, r2 / 5     },
        {"M110", 1, 1, 0, Double(0)  },
        {"M400", 4, 0, 0, 3 * r4 / 35},
        {"M040", 0, 4, 0, 3 * r4 / 35},
        {"M004", 0, 0, 4, 3 * r4 / 35},
        {"M220", 2, 2, 0, r4 / 35    },
        {"M202", 2, 0, 2, r4 / 35    },
        {"M022", 0, 2, 2, r4 / 35    },
        {"M300", 3, 0, 0, Double(0)  },
        {"M211", 2, 1, 1, Double(0)  },
    };
    for (const MomentCase& c : moments) {
        expectWithinFourSigma(pm->getM(c.l, c.m, c.n), c.expected,
                              pm->getMUncertainty(c.l, c.m, c.n), c.name);
    }
    // Past the order: zero.
    EXPECT_EQ(pm->getM(5, 0, 0), Double(0));
}

// Density growing linearly along x across the cube [0, a]^3: rho = x / a.
class LinearDensity : public velk::MassDistribution {
public:
    explicit LinearDensity(const Double& a) : a_(a) {}
    Double density(const Vector& p) const override { return p.x / a_; }

private:
    const Double a_;
};

// With rho = x / a on [0, a]^3 (a = 1 km), mass-weighted means: <x> = 2a/3, <y> = <z> = a/2,
// <(x - 2a/3)^2> = a^2/18, <(y - a/2)^2> = a^2/12; so I_xx = a^2/6, I_yy = I_zz = 5a^2/36.
// A computation that ignored the density would give <x> = a/2 and I_yy = 7a^2/36.
TEST(PaulMomentComputeTest, DensityWeightsCentreOfMassMomentsAndInertia) {
    const Double a(1000);
    const osg::ref_ptr<PaulMoment> pm = new PaulMoment(2);
    pm->setShape(new velk::BoxShape(Box(point("0", "0", "0"), point("1000", "1000", "1000"))));
    ASSERT_TRUE(pm->setMassDistribution(new LinearDensity(a)));
    bool ok = false;
    const std::string out = captureStderr([&] { ok = pm->computeUsingShape(kSamples, kSeed); });
    ASSERT_TRUE(ok) << out;
    const Double sqrtN = velk::sqrt(Double(kSamples));

    // The estimate sum(rho x) / sum(rho) has the standard error
    // sqrt(E[rho^2 (x - <x>)^2]) / (E[rho] sqrt(N)); with E[rho] = 1/2 this is
    // sqrt(2/135) a / (sqrt(N) / 2) for x and sqrt(1/36) a / (sqrt(N) / 2) for y and z.
    const Vector com = pm->getCenterOfMass().get();
    expectWithinFourSigma(com.x, Double(2 * a / 3),
                          Double(2 * velk::sqrt(Double(2) / 135) * a / sqrtN), "centre of mass x");
    expectWithinFourSigma(com.y, Double(a / 2), Double(a / 3 / sqrtN), "centre of mass y");
    expectWithinFourSigma(com.z, Double(a / 2), Double(a / 3 / sqrtN), "centre of mass z");

    // About the weighted centre of mass the weighted first moments vanish up to rounding.
    EXPECT_EQ(pm->getM(0, 0, 0), Double(1));
    const Double rounding = Double(kSamples) * a * Double("1e-18");
    EXPECT_LE(velk::abs(pm->getM(1, 0, 0)), rounding);
    EXPECT_LE(velk::abs(pm->getM(0, 1, 0)), rounding);

    // Second moments and inertia are ratios of sums whose reported error is that of the
    // numerator's mean; dividing by the mean density 1/2 doubles it, so 8 reported errors
    // make the 4-sigma bound.
    const Double a2 = a * a;
    expectWithinFourSigma(pm->getM(2, 0, 0), Double(a2 / 18),
                          Double(2 * pm->getMUncertainty(2, 0, 0)), "M200");
    expectWithinFourSigma(pm->getM(0, 2, 0), Double(a2 / 12),
                          Double(2 * pm->getMUncertainty(0, 2, 0)), "M020");
    const std::vector<Double> I = elements(pm->getInertiaMoment().get());
    const std::vector<Double> dI = elements(pm->getInertiaMomentUncertainty().get());
    expectWithinFourSigma(I[0], Double(a2 / 6), Double(2 * dI[0]), "I_xx");
    expectWithinFourSigma(I[4], Double(5 * a2 / 36), Double(2 * dI[4]), "I_yy");
    expectWithinFourSigma(I[8], Double(5 * a2 / 36), Double(2 * dI[8]), "I_zz");
    // The inertia agrees with the second moments: I_yy = M200 + M002.
    EXPECT_LE(velk::abs(Double(I[4] - (pm->getM(2, 0, 0) + pm->getM(0, 0, 2)))),
              Double(a2 * Double("1e-15")));
}

// Everything computeUsingShape stores, for exact comparison.
struct Snapshot {
    bool nSet, comSet, inertiaSet;
    std::uint32_t N;
    std::vector<Double> values;
};

Snapshot snapshot(const PaulMoment& pm) {
    Snapshot s;
    s.nSet = pm.getN().isSet();
    s.comSet = pm.getCenterOfMass().isSet() && pm.getCenterOfMassUncertainty().isSet();
    s.inertiaSet = pm.getInertiaMoment().isSet() && pm.getInertiaMomentUncertainty().isSet();
    testing::internal::CaptureStderr();  // unset values report when read
    s.N = pm.getN().get();
    for (const Vector& v : {pm.getCenterOfMass().get(), pm.getCenterOfMassUncertainty().get()}) {
        s.values.insert(s.values.end(), {v.x, v.y, v.z});
    }
    for (const Matrix& m : {pm.getInertiaMoment().get(), pm.getInertiaMomentUncertainty().get()}) {
        const std::vector<Double> e = elements(m);
        s.values.insert(s.values.end(), e.begin(), e.end());
    }
    const std::uint32_t order = pm.getOrder().get();
    for (unsigned l = 0; l <= order; ++l) {
        for (unsigned m = 0; m + l <= order; ++m) {
            for (unsigned n = 0; n + m + l <= order; ++n) {
                s.values.push_back(pm.getM(l, m, n));
                s.values.push_back(pm.getMUncertainty(l, m, n));
            }
        }
    }
    testing::internal::GetCapturedStderr();
    return s;
}

void expectIdentical(const Snapshot& a, const Snapshot& b) {
    EXPECT_EQ(a.nSet, b.nSet);
    EXPECT_EQ(a.comSet, b.comSet);
    EXPECT_EQ(a.inertiaSet, b.inertiaSet);
    EXPECT_EQ(a.N, b.N);
    ASSERT_EQ(a.values.size(), b.values.size());
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        EXPECT_EQ(a.values[i], b.values[i]) << "value " << i;  // exact, every bit
    }
}

TEST(PaulMomentComputeTest, SameSeedGivesBitIdenticalResults) {
    const auto run = [](std::int32_t seed) {
        const osg::ref_ptr<PaulMoment> pm = new PaulMoment(3);
        pm->setShape(new velk::EllipsoidShape(Double(3), Double(2), Double(1)));
        captureStderr([&] { EXPECT_TRUE(pm->computeUsingShape(2000, seed)); });
        return snapshot(*pm);
    };
    const Snapshot first = run(kSeed);
    expectIdentical(first, run(kSeed));
    // And a repeated call on the same object gives the same again.
    const osg::ref_ptr<PaulMoment> pm = new PaulMoment(3);
    pm->setShape(new velk::EllipsoidShape(Double(3), Double(2), Double(1)));
    captureStderr([&] {
        pm->computeUsingShape(2000, kSeed);
        pm->computeUsingShape(2000, kSeed);
    });
    expectIdentical(first, snapshot(*pm));
    // A different seed draws other points.
    EXPECT_NE(first.values, run(kSeed + 1).values);
    // A negative seed is a valid seed too (widened with its sign).
    const Snapshot negative = run(-1);
    EXPECT_TRUE(negative.comSet);
}

// --- refusals: nothing changes ------------------------------------------------------------------

// A shape whose bounding box is inverted: no drawn point can be inside it.
class InvertedBoxShape : public velk::Shape {
public:
    bool isInside(const Vector& p) const override { return box_.isInside(p); }
    bool updateCache() override {
        cachedBoundingBox() = box_;
        return true;
    }

private:
    const Box box_{Double(1), Double(-1), Double(1), Double(-1), Double(1), Double(-1)};
};

// A distribution without mass.
class ZeroDensity : public velk::MassDistribution {
public:
    Double density(const Vector&) const override { return velk::zero(); }
};

struct RefusalCase {
    std::string name;
    bool dropShape;                                 // no shape at all
    bool withoutOrder;                              // a default-constructed object
    velk::Shape* (*makeShape)();                    // replaces the shape when given
    velk::MassDistribution* (*makeDistribution)();  // replaces the distribution when given
    std::uint32_t N;
    std::string message;
};

class PaulMomentRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// A refused computation reports, returns false and leaves every stored value as it was: here
// the values of an earlier successful computation.
TEST_P(PaulMomentRefusalTest, ReportsReturnsFalseAndChangesNothing) {
    const RefusalCase& c = GetParam();
    const osg::ref_ptr<velk::Shape> shape = c.makeShape ? c.makeShape() : nullptr;
    const osg::ref_ptr<velk::MassDistribution> distribution =
        c.makeDistribution ? c.makeDistribution() : nullptr;
    const osg::ref_ptr<PaulMoment> pm = c.withoutOrder ? new PaulMoment() : new PaulMoment(2);
    pm->setShape(new velk::EllipsoidShape(Double(1), Double(1), Double(1)));
    if (!c.withoutOrder) {
        captureStderr([&] { ASSERT_TRUE(pm->computeUsingShape(500, kSeed)); });
    }
    const Snapshot before = snapshot(*pm);

    if (c.dropShape) {
        pm->setShape(nullptr);
    }
    if (shape.valid()) {
        pm->setShape(shape.get());
    }
    if (distribution.valid()) {
        ASSERT_TRUE(pm->setMassDistribution(distribution.get()));
    }
    bool ok = true;
    const std::string out = captureStderr([&] { ok = pm->computeUsingShape(c.N, kSeed); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(contains(out, "error: " + c.message)) << out;
    expectIdentical(before, snapshot(*pm));
}

const std::vector<RefusalCase> kRefusalCases = {
    {"NoShape",          true,  false, nullptr,                                                  nullptr, 100, "unset Shape"                                        },
    {"NoOrder",          false, true,  nullptr,                                                  nullptr, 100, "unset order"                                        },
    {"NoBoundingBox",    false, false,
     []() -> velk::Shape* { return new velk::EllipsoidShape(Double(1), Double(0), Double(1)); },
     nullptr,                                                                                             100, "the shape's bounding box cannot be made"            },
    {"NoSamplePoints",   false, false, nullptr,                                                  nullptr, 0,   "no sample points asked for (N = 0)"                 },
    {"NoPointInside",    false, false, []() -> velk::Shape* { return new InvertedBoxShape(); },
     nullptr,                                                                                             100, "none of the 100 sample points lies inside the shape"},
    {"ZeroTotalDensity", false, false, nullptr,
     []() -> velk::MassDistribution* { return new ZeroDensity(); },                                       100,
     "the density sums to zero"                                                                                                                                     },
};

INSTANTIATE_TEST_SUITE_P(Refusals, PaulMomentRefusalTest, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& i) { return i.param.name; });

}  // namespace
