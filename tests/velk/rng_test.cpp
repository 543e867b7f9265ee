#include "velk/rng.h"

#include <gsl/gsl_randist.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <osg/ref_ptr>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using velk::RNG;

std::vector<double> draw(gsl_rng* r, int n) {
    std::vector<double> values;
    for (int i = 0; i < n; ++i) {
        values.push_back(gsl_rng_uniform(r));
    }
    return values;
}

TEST(RNGTest, IsAGfsr4GeneratorSeededFromItsSeed) {
    const osg::ref_ptr<RNG> rng = new RNG(42);
    EXPECT_EQ(rng->getSeed(), 42);
    EXPECT_STREQ(gsl_rng_name(rng->getRNG()), "gfsr4");

    // The same stream as a generator allocated and seeded by hand.
    std::unique_ptr<gsl_rng, decltype(&gsl_rng_free)> reference(gsl_rng_alloc(gsl_rng_gfsr4),
                                                                &gsl_rng_free);
    gsl_rng_set(reference.get(), 42);
    EXPECT_EQ(draw(rng->getRNG(), 100), draw(reference.get(), 100));
}

TEST(RNGTest, EqualSeedsGiveEqualStreamsAndOtherSeedsOtherStreams) {
    const osg::ref_ptr<RNG> a = new RNG(7);
    const osg::ref_ptr<RNG> b = new RNG(7);
    const osg::ref_ptr<RNG> c = new RNG(8);
    const std::vector<double> fromA = draw(a->getRNG(), 50);
    EXPECT_EQ(fromA, draw(b->getRNG(), 50));
    EXPECT_NE(fromA, draw(c->getRNG(), 50));
    for (const double u : fromA) {
        EXPECT_GE(u, 0.0);
        EXPECT_LT(u, 1.0);
    }
}

TEST(RNGTest, NegativeSeedIsPassedAsTheNegativeLong) {
    const osg::ref_ptr<RNG> rng = new RNG(-3);
    std::unique_ptr<gsl_rng, decltype(&gsl_rng_free)> reference(gsl_rng_alloc(gsl_rng_gfsr4),
                                                                &gsl_rng_free);
    gsl_rng_set(reference.get(), static_cast<unsigned long>(-3L));
    EXPECT_EQ(draw(rng->getRNG(), 20), draw(reference.get(), 20));
}

TEST(RNGTest, StateWrittenAndReadBackContinuesTheSameStream) {
    const osg::ref_ptr<RNG> original = new RNG(12345);
    draw(original->getRNG(), 37);  // advance past the start

    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::tmpfile(), &std::fclose);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(gsl_rng_fwrite(file.get(), original->getRNG()), 0);
    const std::vector<double> continuation = draw(original->getRNG(), 100);

    // A restarted holder, seeded differently, takes over the saved state.
    const osg::ref_ptr<RNG> restored = new RNG(1);
    std::rewind(file.get());
    ASSERT_EQ(gsl_rng_fread(file.get(), restored->getRNG()), 0);
    EXPECT_EQ(draw(restored->getRNG(), 100), continuation);
}

// Laplace deviates drawn through getRNG() are those of the held generator: the same as from a
// "gfsr4" generator allocated and seeded by hand, deviate after deviate, and each draw moves
// the held generator on (a getRNG() that handed out a fresh or copied generator would give the
// first deviate again and again).
TEST(RNGTest, LaplaceDeviatesDrawFromTheHeldGenerator) {
    const osg::ref_ptr<RNG> held = new RNG(99);
    std::unique_ptr<gsl_rng, decltype(&gsl_rng_free)> twin(gsl_rng_alloc(gsl_rng_gfsr4),
                                                           &gsl_rng_free);
    gsl_rng_set(twin.get(), 99);
    std::vector<double> deviates;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        deviates.push_back(gsl_ran_laplace(held->getRNG(), 0.5));
        EXPECT_EQ(deviates.back(), gsl_ran_laplace(twin.get(), 0.5));
    }
    std::sort(deviates.begin(), deviates.end());
    EXPECT_EQ(std::adjacent_find(deviates.begin(), deviates.end()), deviates.end());
    // The held generator has moved on with its deviates: the next uniform is the twin's.
    EXPECT_EQ(gsl_rng_uniform(held->getRNG()), gsl_rng_uniform(twin.get()));
}

TEST(RNGTest, IsReferenceCountedAndNotCopyable) {
    static_assert(std::is_base_of<osg::Referenced, RNG>::value, "");
    static_assert(!std::is_copy_constructible<RNG>::value, "");
    static_assert(!std::is_copy_assignable<RNG>::value, "");
    osg::ref_ptr<RNG> first = new RNG(5);
    osg::ref_ptr<RNG> second = first;
    EXPECT_EQ(first->referenceCount(), 2);
    first = nullptr;
    EXPECT_EQ(second->referenceCount(), 1);
    EXPECT_EQ(second->getSeed(), 5);
}

}  // namespace
