#include "velk/rotation.h"

#include "velk/debug.h"

#include <gsl/gsl_eigen.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_vector.h>

#include <memory>

namespace velk {

Matrix quaternionToMatrix(const Quaternion& q) {
    const Double& w = q.s;
    const Double& x = q.v.x;
    const Double& y = q.v.y;
    const Double& z = q.v.z;
    const Double diagonal = 2 * w * w - 1;
    return Matrix(diagonal + 2 * x * x, 2 * (x * y - w * z), 2 * (x * z + w * y),  //
                  2 * (x * y + w * z), diagonal + 2 * y * y, 2 * (y * z - w * x),  //
                  2 * (x * z - w * y), 2 * (y * z + w * x), diagonal + 2 * z * z);
}

Quaternion matrixToQuaternion(const Matrix& m) {
    // Shepperd's method: of the four squared components 4w² = 1 + trace, 4x² = 1 + 2 m11 −
    // trace, ... the largest is at least 1/4, so taking the root of that one and dividing the
    // others' sums and differences by it is well conditioned for every rotation, including
    // rotations by pi, where the trace is −1 and w vanishes.
    // The quaternion found is the q of m = quaternionToMatrix(q); the result is its conjugate
    // with a non-negative scalar part.
    const Double trace = (m.m11 + m.m22) + m.m33;
    Double w, x, y, z;
    if (trace >= m.m11 && trace >= m.m22 && trace >= m.m33) {
        w = sqrt(trace + 1) / 2;
        const Double d = 4 * w;
        x = (m.m32 - m.m23) / d;
        y = (m.m13 - m.m31) / d;
        z = (m.m21 - m.m12) / d;
    } else if (m.m11 >= m.m22 && m.m11 >= m.m33) {
        x = sqrt(((m.m11 - m.m22) - m.m33) + 1) / 2;
        const Double d = 4 * x;
        w = (m.m32 - m.m23) / d;
        y = (m.m12 + m.m21) / d;
        z = (m.m13 + m.m31) / d;
    } else if (m.m22 >= m.m33) {
        y = sqrt(((m.m22 - m.m11) - m.m33) + 1) / 2;
        const Double d = 4 * y;
        w = (m.m13 - m.m31) / d;
        x = (m.m12 + m.m21) / d;
        z = (m.m23 + m.m32) / d;
    } else {
        z = sqrt(((m.m33 - m.m11) - m.m22) + 1) / 2;
        const Double d = 4 * z;
        w = (m.m21 - m.m12) / d;
        x = (m.m13 + m.m31) / d;
        y = (m.m23 + m.m32) / d;
    }
    // q and −q are the same rotation: keep the scalar part non-negative.
    if (w < 0) {
        return Quaternion(-w, x, y, z);
    }
    return Quaternion(w, -x, -y, -z);
}

Matrix eulerAnglesToMatrix(const Double& a_RAD, const Double& b_RAD, const Double& c_RAD) {
    Matrix m = Matrix::identity();
    m.rotZ(c_RAD);
    m.rotX(b_RAD);
    m.rotZ(a_RAD);
    return m;
}

namespace {

// True when the second Euler angle of m is 0 or pi to within the library tolerance.
// The test 1 − m33² ≤ epsilon² alone misses rotation matrices whose m33 is rounded a little
// away from ±1 (1 − m33² then measures the rounding, about 1e-19, not sin² b); the elements
// m13, m23, m31, m32, each sin b times a sine or cosine, show a vanishing sin b directly.
bool secondAngleIsZeroOrPi(const Matrix& m) {
    if (1 - m.m33 * m.m33 <= epsilon() * epsilon()) {
        return true;
    }
    const Double& e = epsilon();
    return abs(m.m33) >= 1 - e && abs(m.m13) <= e && abs(m.m23) <= e && abs(m.m31) <= e
           && abs(m.m32) <= e;
}

}  // namespace

bool matrixToEulerAngles(const Matrix& m, Double& first_RAD, Double& second_RAD,
                         Double& third_RAD) {
    // For m = Rz(a)·Rx(b)·Rz(c): m13 = sin a sin b, m23 = −cos a sin b, m31 = sin b sin c,
    // m32 = sin b cos c, m33 = cos b.
    if (secondAngleIsZeroOrPi(m)) {
        // sin b = 0: only a ± c is defined; put the whole turn into the third angle.
        // b = 0: m11 = cos(a + c), m21 = sin(a + c). b = pi: m11 = cos(a − c), m21 = sin(a − c),
        // so with a = 0 the third angle is atan2(−m21, m11).
        first_RAD = 0;
        if (m.m33 > 0) {
            second_RAD = 0;
            third_RAD = atan2(m.m21, m.m11);
        } else {
            second_RAD = pi();
            third_RAD = atan2(-m.m21, m.m11);
        }
        return true;
    }
    first_RAD = atan2(-m.m13, m.m23);
    third_RAD = atan2(-m.m31, -m.m32);
    // sin b of the triple found (sign included) from whichever element is not too small:
    // m23 = −cos(first) sin b, m31 = sin b sin(third), m13 = sin(first) sin b,
    // m32 = sin b cos(third).
    if (abs(m.m23) > epsilon()) {
        second_RAD = atan2(-m.m23 / cos(first_RAD), m.m33);
    } else if (abs(m.m31) > epsilon()) {
        second_RAD = atan2(m.m31 / sin(third_RAD), m.m33);
    } else if (abs(m.m13) > epsilon()) {
        second_RAD = atan2(m.m13 / sin(first_RAD), m.m33);
    } else if (abs(m.m32) > epsilon()) {
        second_RAD = atan2(m.m32 / cos(third_RAD), m.m33);
    } else {
        VELK_DEBUG("problems...");
        second_RAD = 0;
    }
    return true;
}

namespace {

struct GslMatrixFree {
    void operator()(gsl_matrix* p) const { gsl_matrix_free(p); }
};
struct GslVectorFree {
    void operator()(gsl_vector* p) const { gsl_vector_free(p); }
};
struct GslEigenSymmvFree {
    void operator()(gsl_eigen_symmv_workspace* p) const { gsl_eigen_symmv_free(p); }
};

}  // namespace

void principalAxis(const Matrix& m, Matrix& axes, Matrix& eigenvalues) {
    double elements[9] = {m.m11.get_d(), m.m12.get_d(), m.m13.get_d(),  //
                          m.m21.get_d(), m.m22.get_d(), m.m23.get_d(),  //
                          m.m31.get_d(), m.m32.get_d(), m.m33.get_d()};
    gsl_matrix_view view = gsl_matrix_view_array(elements, 3, 3);
    const std::unique_ptr<gsl_vector, GslVectorFree> values(gsl_vector_alloc(3));
    const std::unique_ptr<gsl_matrix, GslMatrixFree> vectors(gsl_matrix_alloc(3, 3));
    const std::unique_ptr<gsl_eigen_symmv_workspace, GslEigenSymmvFree> workspace(
        gsl_eigen_symmv_alloc(3));
    gsl_eigen_symmv(&view.matrix, values.get(), vectors.get(), workspace.get());
    gsl_eigen_symmv_sort(values.get(), vectors.get(), GSL_EIGEN_SORT_ABS_ASC);

    const auto v = [&vectors](size_t i, size_t j) {
        return Double(gsl_matrix_get(vectors.get(), i, j));
    };
    axes.set(v(0, 0), v(0, 1), v(0, 2), v(1, 0), v(1, 1), v(1, 2), v(2, 0), v(2, 1), v(2, 2));
    eigenvalues.set(gsl_vector_get(values.get(), 0), 0, 0,  //
                    0, gsl_vector_get(values.get(), 1), 0,  //
                    0, 0, gsl_vector_get(values.get(), 2));
}

}  // namespace velk
