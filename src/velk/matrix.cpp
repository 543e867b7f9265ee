/*
 * Implements a 3x3 matrix of Doubles stored row by row: element access, a column-ordered 4x4
 * output, conversion to the graphics library's matrix, element-wise arithmetic, products, the
 * determinant and Gauss-Jordan inversion. rotX, rotY and rotZ change the stored matrix in place by
 * mixing two of its rows through one plane-rotation helper. axisAngle builds a new matrix instead.
 * Copies go through set, so results land in elements at the default precision.
 */
#include "velk/matrix.h"

#include "velk/debug.h"
#include "velk/sumOfProducts.h"

namespace velk {

namespace {

// A plane rotation of two rows, one element pair at a time: (a, b) becomes
// (c a - s b, s a + c b).
void rotateRowPair(Double& a, Double& b, const Double& c, const Double& s) {
    // Computed into a temporary because the new b below needs the old a; updating a first would
    // rotate b with an already rotated value.
    const Double rotatedA = c * a - s * b;
    b = s * a + c * b;
    a = rotatedA;
}

}  // namespace

Matrix::Matrix() {}

Matrix::Matrix(const Double& v11, const Double& v12, const Double& v13,  //
               const Double& v21, const Double& v22, const Double& v23,  //
               const Double& v31, const Double& v32, const Double& v33) {
    set(v11, v12, v13, v21, v22, v23, v31, v32, v33);
}

// Not the Double copy constructor, which would keep the source's precision.
Matrix::Matrix(const Matrix& o) {
    set(o.m11, o.m12, o.m13, o.m21, o.m22, o.m23, o.m31, o.m32, o.m33);
}

Matrix Matrix::identity() {
    return Matrix(one(), zero(), zero(), zero(), one(), zero(), zero(), zero(), one());
}

void Matrix::get(Double& o11, Double& o12, Double& o13,  //
                 Double& o21, Double& o22, Double& o23,  //
                 Double& o31, Double& o32, Double& o33) const {
    o11 = m11;
    o12 = m12;
    o13 = m13;
    o21 = m21;
    o22 = m22;
    o23 = m23;
    o31 = m31;
    o32 = m32;
    o33 = m33;
}

void Matrix::set(const Double& v11, const Double& v12, const Double& v13,  //
                 const Double& v21, const Double& v22, const Double& v23,  //
                 const Double& v31, const Double& v32, const Double& v33) {
    m11 = v11;
    m12 = v12;
    m13 = v13;
    m21 = v21;
    m22 = v22;
    m23 = v23;
    m31 = v31;
    m32 = v32;
    m33 = v33;
}

void Matrix::getHomogeneous4x4(Double& c00, Double& c01, Double& c02, Double& c03,  //
                               Double& c04, Double& c05, Double& c06, Double& c07,  //
                               Double& c08, Double& c09, Double& c10, Double& c11,  //
                               Double& c12, Double& c13, Double& c14, Double& c15) const {
    // Column 1.
    c00 = m11;
    c01 = m21;
    c02 = m31;
    c03 = 0;
    // Column 2.
    c04 = m12;
    c05 = m22;
    c06 = m32;
    c07 = 0;
    // Column 3.
    c08 = m13;
    c09 = m23;
    c10 = m33;
    c11 = 0;
    // Column 4: no translation.
    c12 = 0;
    c13 = 0;
    c14 = 0;
    c15 = 1;
}

void Matrix::transposeTo(Matrix& target) const {
    // In-place case: set would read this matrix's own elements after overwriting them (m12 = m21,
    // then m21 = m12 leaves both equal), so the three off-diagonal pairs are swapped instead.
    if (&target == this) {
        swap(target.m12, target.m21);
        swap(target.m13, target.m31);
        swap(target.m23, target.m32);
        return;
    }
    target.set(m11, m21, m31, m12, m22, m32, m13, m23, m33);
}

osg::Matrixd Matrix::toMatrixd() const {
    return osg::Matrixd(m11.get_d(), m12.get_d(), m13.get_d(), 0.0,  //
                        m21.get_d(), m22.get_d(), m23.get_d(), 0.0,  //
                        m31.get_d(), m32.get_d(), m33.get_d(), 0.0,  //
                        0.0, 0.0, 0.0, 1.0);
}

Matrix Matrix::operator+() const {
    return *this;
}

Matrix Matrix::operator-() const {
    Matrix r;
    r.m11 = -m11;
    r.m12 = -m12;
    r.m13 = -m13;
    r.m21 = -m21;
    r.m22 = -m22;
    r.m23 = -m23;
    r.m31 = -m31;
    r.m32 = -m32;
    r.m33 = -m33;
    return r;
}

Matrix& Matrix::operator+=(const Matrix& o) {
    m11 += o.m11;
    m12 += o.m12;
    m13 += o.m13;
    m21 += o.m21;
    m22 += o.m22;
    m23 += o.m23;
    m31 += o.m31;
    m32 += o.m32;
    m33 += o.m33;
    return *this;
}

Matrix& Matrix::operator-=(const Matrix& o) {
    m11 -= o.m11;
    m12 -= o.m12;
    m13 -= o.m13;
    m21 -= o.m21;
    m22 -= o.m22;
    m23 -= o.m23;
    m31 -= o.m31;
    m32 -= o.m32;
    m33 -= o.m33;
    return *this;
}

Matrix& Matrix::operator*=(const Double& f) {
    m11 *= f;
    m12 *= f;
    m13 *= f;
    m21 *= f;
    m22 *= f;
    m23 *= f;
    m31 *= f;
    m32 *= f;
    m33 *= f;
    return *this;
}

Matrix& Matrix::operator/=(const Double& d) {
    m11 /= d;
    m12 /= d;
    m13 /= d;
    m21 /= d;
    m22 /= d;
    m23 /= d;
    m31 /= d;
    m32 /= d;
    m33 /= d;
    return *this;
}

Matrix operator+(const Matrix& a, const Matrix& b) {
    Matrix r(a);
    r += b;
    return r;
}

Matrix operator-(const Matrix& a, const Matrix& b) {
    Matrix r(a);
    r -= b;
    return r;
}

Matrix operator*(const Matrix& a, const Matrix& b) {
    // Filled in a fresh matrix, so a and b stay unchanged while it is built, even when either is
    // the object the product is assigned to; the parentheses fix the summation order.
    Matrix r;
    r.m11 = (a.m11 * b.m11 + a.m12 * b.m21) + a.m13 * b.m31;
    r.m12 = (a.m11 * b.m12 + a.m12 * b.m22) + a.m13 * b.m32;
    r.m13 = (a.m11 * b.m13 + a.m12 * b.m23) + a.m13 * b.m33;
    r.m21 = (a.m21 * b.m11 + a.m22 * b.m21) + a.m23 * b.m31;
    r.m22 = (a.m21 * b.m12 + a.m22 * b.m22) + a.m23 * b.m32;
    r.m23 = (a.m21 * b.m13 + a.m22 * b.m23) + a.m23 * b.m33;
    r.m31 = (a.m31 * b.m11 + a.m32 * b.m21) + a.m33 * b.m31;
    r.m32 = (a.m31 * b.m12 + a.m32 * b.m22) + a.m33 * b.m32;
    r.m33 = (a.m31 * b.m13 + a.m32 * b.m23) + a.m33 * b.m33;
    return r;
}

Double Matrix::determinant() const {
    // Cofactor expansion along the first row; e.g. the identity gives 1·(1·1 − 0·0) − 0 + 0 = 1.
    return m11 * (m22 * m33 - m23 * m32) - m12 * (m21 * m33 - m31 * m23)
           + m13 * (m21 * m32 - m31 * m22);
}

bool Matrix::invert(const Matrix& m, Matrix& inverse) {
    // Working arrays at the default precision: A starts as m, B as the identity; the row
    // operations that turn A into the identity turn B into the inverse.
    const Double* const source[3][3] = {
        {&m.m11, &m.m12, &m.m13},
        {&m.m21, &m.m22, &m.m23},
        {&m.m31, &m.m32, &m.m33}
    };
    Double a[3][3];
    Double b[3][3];
    // m is read only here; from then on all work is done on a and b, which is why inverse may be
    // the same object as m.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            a[i][j] = *source[i][j];
        }
        b[i][i] = 1;
    }
    for (int i = 0; i < 3; ++i) {
        // Pivot: the last row below i whose entry exceeds the diagonal entry of row i.
        int p = i;
        // Each later row is compared with the diagonal entry, not with the best row so far: for
        // column entries 1, 3, 2 in rows i, i+1, i+2, both 3 and 2 exceed 1, so p ends at i+2.
        for (int r = i + 1; r < 3; ++r) {
            if (abs(a[r][i]) > abs(a[i][i])) {
                p = r;
            }
        }
        // The same swap is applied to b, so b keeps recording every row operation done to a.
        if (p != i) {
            for (int j = 0; j < 3; ++j) {
                swap(a[p][j], a[i][j]);
                swap(b[p][j], b[i][j]);
            }
        }
        if (a[i][i] == 0) {
            VELK_ERROR("sorry, cannot invert this matrix");
            return false;
        }
        // Copied before scaling because the loop sets a[i][i] to one at j = i, and later columns
        // would then be divided by one.
        const Double pivot = a[i][i];
        for (int j = 0; j < 3; ++j) {
            a[i][j] /= pivot;
            b[i][j] /= pivot;
        }
        // Clears column i in every other row, above as well as below, so after the three passes a
        // is the identity and b is the inverse.
        for (int r = 0; r < 3; ++r) {
            if (r == i) {
                continue;
            }
            // Read once before the loop, because a[r][i] becomes zero at j = i.
            const Double f = a[r][i];
            for (int j = 0; j < 3; ++j) {
                a[r][j] -= f * a[i][j];
                b[r][j] -= f * b[i][j];
            }
        }
    }
    inverse.set(b[0][0], b[0][1], b[0][2], b[1][0], b[1][1], b[1][2], b[2][0], b[2][1], b[2][2]);
    return true;
}

Matrix Matrix::rotX(const Double& angle_RAD) {
    Double s, c;
    sincos(angle_RAD, s, c);
    // Rows 2 and 3 mix; row 1 stays.
    rotateRowPair(m21, m31, c, s);
    rotateRowPair(m22, m32, c, s);
    rotateRowPair(m23, m33, c, s);
    return *this;
}

Matrix Matrix::rotY(const Double& angle_RAD) {
    Double s, c;
    // Rows are passed as (row 3, row 1), so rotateRowPair gives new row 1 = c·row1 + s·row3 and
    // new row 3 = c·row3 − s·row1, which are the signs of Ry.
    sincos(angle_RAD, s, c);
    // Rows 3 and 1 mix; row 2 stays.
    rotateRowPair(m31, m11, c, s);
    rotateRowPair(m32, m12, c, s);
    rotateRowPair(m33, m13, c, s);
    return *this;
}

Matrix Matrix::rotZ(const Double& angle_RAD) {
    Double s, c;
    // Example: on the identity with angle π/2, s = 1 and c = 0, so rows 1 and 2 become (0, −1, 0)
    // and (1, 0, 0), which gives m12 = −1 and m21 = 1 as in Rz.
    sincos(angle_RAD, s, c);
    // Rows 1 and 2 mix; row 3 stays.
    rotateRowPair(m11, m21, c, s);
    rotateRowPair(m12, m22, c, s);
    rotateRowPair(m13, m23, c, s);
    return *this;
}

Matrix Matrix::axisAngle(const Vector& axis, const Double& angle_RAD) {
    // With axis (0, 0, 2), u = (0, 0, 1), so only p33 = 1 is non-zero, and the result is [[c −s 0]
    // [s c 0] [0 0 1]], which is Rz.
    const Vector u = axis.normalized();
    Double s, c;
    sincos(angle_RAD, s, c);
    // Projector onto the axis, P = u·uᵀ (symmetric).
    const Double p11 = u.x * u.x, p12 = u.x * u.y, p13 = u.x * u.z;
    const Double p22 = u.y * u.y, p23 = u.y * u.z, p33 = u.z * u.z;
    // P + c(I − P) + sS, S = [[0 −uz uy] [uz 0 −ux] [−uy ux 0]].
    Matrix r;
    r.m11 = p11 + c * (1 - p11);
    r.m12 = (p12 + c * (-p12)) + s * (-u.z);
    r.m13 = (p13 + c * (-p13)) + s * u.y;
    r.m21 = (p12 + c * (-p12)) + s * u.z;
    r.m22 = p22 + c * (1 - p22);
    r.m23 = (p23 + c * (-p23)) + s * (-u.x);
    r.m31 = (p13 + c * (-p13)) + s * (-u.y);
    r.m32 = (p23 + c * (-p23)) + s * u.x;
    r.m33 = p33 + c * (1 - p33);
    return r;
}

Vector operator*(const Matrix& m, const Vector& v) {
    Vector r;
    // scratch is passed to every sumOfProducts call and never read here; each component goes
    // straight into r.
    Double scratch;
    sumOfProducts(r.x, scratch, m.m11, v.x, m.m12, v.y, m.m13, v.z);
    sumOfProducts(r.y, scratch, m.m21, v.x, m.m22, v.y, m.m23, v.z);
    sumOfProducts(r.z, scratch, m.m31, v.x, m.m32, v.y, m.m33, v.z);
    return r;
}

}  // namespace velk
