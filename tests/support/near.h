#ifndef TESTS_SUPPORT_NEAR_H
#define TESTS_SUPPORT_NEAR_H

// Comparisons of the library's numbers with a tolerance, printing both values at full
// precision on failure.

#include "velk/double.h"
#include "velk/matrix.h"
#include "velk/quaternion.h"
#include "velk/vector.h"

#include <gmp.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace test_support {

// A decimal literal as a Double at the default precision: "0.1"_d.
inline velk::Double operator""_d(const char* text, std::size_t) {
    return velk::Double(text);
}

// Decimal text of a Double for failure messages, 25 significant digits.
inline std::string text(const velk::Double& x) {
    char buffer[128];
    gmp_snprintf(buffer, sizeof buffer, "%.25Fe", x.get_mpf_t());
    return buffer;
}

namespace detail {

inline ::testing::AssertionResult within(const velk::Double& got, const velk::Double& want,
                                         const velk::Double& error, const velk::Double& bound) {
    if (error <= bound) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "want " << text(want) << " got " << text(got) << " (difference " << text(error)
           << ", allowed " << text(bound) << ")";
}

}  // namespace detail

// |got - want| <= tolerance.
inline ::testing::AssertionResult near(const velk::Double& got, const velk::Double& want,
                                       const velk::Double& tolerance) {
    return detail::within(got, want, velk::abs(velk::Double(got - want)), tolerance);
}

// Every component within the tolerance.
inline ::testing::AssertionResult near(const velk::Vector& got, const velk::Vector& want,
                                       const velk::Double& tolerance) {
    const velk::Double* g[3] = {&got.x, &got.y, &got.z};
    const velk::Double* w[3] = {&want.x, &want.y, &want.z};
    for (int i = 0; i < 3; ++i) {
        ::testing::AssertionResult r = near(*g[i], *w[i], tolerance);
        if (!r) {
            return r << " in component " << i;
        }
    }
    return ::testing::AssertionSuccess();
}

// Every element within the tolerance.
inline ::testing::AssertionResult near(const velk::Matrix& got, const velk::Matrix& want,
                                       const velk::Double& tolerance) {
    const velk::Double* g[9] = {&got.m11, &got.m12, &got.m13, &got.m21, &got.m22,
                                &got.m23, &got.m31, &got.m32, &got.m33};
    const velk::Double* w[9] = {&want.m11, &want.m12, &want.m13, &want.m21, &want.m22,
                                &want.m23, &want.m31, &want.m32, &want.m33};
    for (int i = 0; i < 9; ++i) {
        ::testing::AssertionResult r = near(*g[i], *w[i], tolerance);
        if (!r) {
            return r << " in element m" << (i / 3 + 1) << (i % 3 + 1);
        }
    }
    return ::testing::AssertionSuccess();
}

// The scalar part and every component of the vector part within the tolerance.
inline ::testing::AssertionResult near(const velk::Quaternion& got, const velk::Quaternion& want,
                                       const velk::Double& tolerance) {
    ::testing::AssertionResult r = near(got.s, want.s, tolerance);
    if (!r) {
        return r << " in the scalar part";
    }
    return near(got.v, want.v, tolerance);
}

// |got - want| <= tolerance |want|; a zero reference value fails (no relative error exists).
inline ::testing::AssertionResult relativelyNear(const velk::Double& got, const velk::Double& want,
                                                 const velk::Double& tolerance) {
    if (want == 0) {
        return ::testing::AssertionFailure() << "zero reference value";
    }
    return detail::within(got, want, velk::abs(velk::Double(got - want)),
                          tolerance * velk::abs(want));
}

// |got - want| <= tolerance max(1, |want|): relative for values above one, absolute below.
inline ::testing::AssertionResult nearInScale(const velk::Double& got, const velk::Double& want,
                                              const velk::Double& tolerance) {
    const velk::Double scale =
        velk::abs(want) > 1 ? velk::Double(velk::abs(want)) : velk::Double(1);
    return detail::within(got, want, velk::abs(velk::Double(got - want)), tolerance * scale);
}

}  // namespace test_support

#endif
