/*
 * Provides a decimal literal for velk::Double, a printer that writes a Double in scientific
 * notation with 25 digits after the point, and tolerance checks that return gtest
 * AssertionResults, so EXPECT_TRUE can print why a check failed. The vector, matrix and quaternion
 * overloads walk their components in a fixed order and pass each one to the scalar check. They
 * stop at the first component that fails and add which one it was to the message.
 */
#ifndef VELK_TESTS_LINALG_EXPECT_H
#define VELK_TESTS_LINALG_EXPECT_H

#include "velk/matrix.h"
#include "velk/quaternion.h"
#include "velk/vector.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace velk_test {

// A decimal literal as a Double at the default precision: "0.1"_d.
inline velk::Double operator""_d(const char* text, std::size_t) {
    // The length argument is unused; the characters reach the Double constructor as text and never
    // as a C++ double.
    return velk::Double(text);
}

// Decimal text of a Double for failure messages.
inline std::string text(const velk::Double& x) {
    char buffer[128];
    // The %Fe conversion reads the underlying mpf_t directly, and gmp_snprintf cuts the output to
    // fit the 128-byte buffer.
    gmp_snprintf(buffer, sizeof buffer, "%.25Fe", x.get_mpf_t());
    return buffer;
}

inline ::testing::AssertionResult near(const velk::Double& got, const velk::Double& want,
                                       const velk::Double& tolerance) {
    // The bound is inclusive, so a tolerance of 0 requires exact equality.
    if (velk::abs(got - want) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "want " << text(want) << " got " << text(got)
                                         << " (tolerance " << text(tolerance) << ")";
}

inline ::testing::AssertionResult near(const velk::Vector& got, const velk::Vector& want,
                                       const velk::Double& tolerance) {
    const velk::Double* g[3] = {&got.x, &got.y, &got.z};
    const velk::Double* w[3] = {&want.x, &want.y, &want.z};
    for (int i = 0; i < 3; ++i) {
        ::testing::AssertionResult r = near(*g[i], *w[i], tolerance);
        if (!r) {
            // Example: if x and y match but z does not, the message ends with " in component 2".
            return r << " in component " << i;
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult near(const velk::Matrix& got, const velk::Matrix& want,
                                       const velk::Double& tolerance) {
    const velk::Double* g[9] = {&got.m11, &got.m12, &got.m13, &got.m21, &got.m22,
                                &got.m23, &got.m31, &got.m32, &got.m33};
    const velk::Double* w[9] = {&want.m11, &want.m12, &want.m13, &want.m21, &want.m22,
                                &want.m23, &want.m31, &want.m32, &want.m33};
    for (int i = 0; i < 9; ++i) {
        ::testing::AssertionResult r = near(*g[i], *w[i], tolerance);
        if (!r) {
            // Turns the flat index back into row and column: i = 5 gives 5/3+1 = 2 and 5%3+1 = 3,
            // so the message names m23.
            return r << " in element m" << (i / 3 + 1) << (i % 3 + 1);
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult near(const velk::Quaternion& got, const velk::Quaternion& want,
                                       const velk::Double& tolerance) {
    ::testing::AssertionResult r = near(got.s, want.s, tolerance);
    if (!r) {
        return r << " in the scalar part";
    }
    // The scalar part is checked first; if the vector part fails, its message names the x, y or z
    // component by index.
    return near(got.v, want.v, tolerance);
}

}  // namespace velk_test

#endif
