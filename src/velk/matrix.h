#ifndef VELK_MATRIX_H
#define VELK_MATRIX_H

#include "velk/double.h"
#include "velk/vector.h"

#include <osg/Matrixd>

namespace velk {

// A 3x3 matrix of Doubles, held row by row (m_ij in row i, column j): rotations between
// frames, inertia-like tensors and general linear maps. Vectors are columns, so a matrix acts
// on a vector from the left (operator*(const Matrix&, const Vector&), below).
//
// Precision: every element has the default precision. The constructors create the nine
// elements at the default precision and assign the given values into them (values of higher
// precision are truncated); in-place operations assign into these elements.
class Matrix {
public:
    // Nine zeros.
    Matrix();
    // Given: m11 ... m33  Double  the elements in row order.
    Matrix(const Double& m11, const Double& m12, const Double& m13,  //
           const Double& m21, const Double& m22, const Double& m23,  //
           const Double& m31, const Double& m32, const Double& m33);
    // Element-wise copy at the default precision.
    Matrix(const Matrix& other);
    Matrix& operator=(const Matrix& other) = default;
    ~Matrix() = default;

    // The identity matrix.
    static Matrix identity();

    // Assigns the nine elements, row by row, to the outputs.
    void get(Double& o11, Double& o12, Double& o13,  //
             Double& o21, Double& o22, Double& o23,  //
             Double& o31, Double& o32, Double& o33) const;
    // Assigns nine values, row by row, to the elements.
    void set(const Double& v11, const Double& v12, const Double& v13,  //
             const Double& v21, const Double& v22, const Double& v23,  //
             const Double& v31, const Double& v32, const Double& v33);

    // The 4x4 homogeneous matrix [[m11 m12 m13 0] [m21 m22 m23 0] [m31 m32 m33 0] [0 0 0 1]]
    // written column by column to sixteen outputs:
    // m11, m21, m31, 0, m12, m22, m32, 0, m13, m23, m33, 0, 0, 0, 0, 1.
    void getHomogeneous4x4(Double& c00, Double& c01, Double& c02, Double& c03,  //
                           Double& c04, Double& c05, Double& c06, Double& c07,  //
                           Double& c08, Double& c09, Double& c10, Double& c11,  //
                           Double& c12, Double& c13, Double& c14, Double& c15) const;

    // Assigns the transpose to target (target(i, j) = m_ji). target may be this matrix.
    void transposeTo(Matrix& target) const;

    // The graphics library's 4x4 matrix, built from sixteen C doubles in row order:
    // m11, m12, m13, 0, m21, m22, m23, 0, m31, m32, m33, 0, 0, 0, 0, 1 (elements truncated).
    osg::Matrixd toMatrixd() const;

    // A copy, and a copy with every element negated.
    Matrix operator+() const;
    Matrix operator-() const;
    // Element-wise sum and difference, in place.
    Matrix& operator+=(const Matrix& other);
    Matrix& operator-=(const Matrix& other);
    // Every element multiplied, or divided (nine divisions, no reciprocal), by the scalar.
    Matrix& operator*=(const Double& factor);
    Matrix& operator/=(const Double& divisor);

    // m11(m22·m33 − m23·m32) − m12(m21·m33 − m31·m23) + m13(m21·m32 − m31·m22).
    Double determinant() const;

    // Inverse by Gauss-Jordan elimination with row exchanges.
    // Given:     m        Matrix   the matrix to invert
    // Returned:  inverse  Matrix   its inverse (only when the result is true)
    //            bool              true on success
    // Notes:     the pivot of column i is the last row below i whose entry exceeds the
    //            diagonal entry of row i in magnitude (strictly), or row i itself. An exactly
    //            zero pivot reports "sorry, cannot invert this matrix" at error level and
    //            returns false with inverse untouched; nearly singular matrices are inverted
    //            without a message. inverse may be the same object as m.
    static bool invert(const Matrix& m, Matrix& inverse);

    // Elementary active rotations, angle in radians: each premultiplies this matrix by the
    // rotation (this = R · this) and returns a copy of the result, so successive calls apply
    // the rotations in call order: identity().rotZ(a) then rotX(b) gives Rx(b)·Rz(a).
    // Rx = [[1 0 0] [0 c −s] [0 s c]]
    Matrix rotX(const Double& angle_RAD);
    // Ry = [[c 0 s] [0 1 0] [−s 0 c]]
    Matrix rotY(const Double& angle_RAD);
    // Rz = [[c −s 0] [s c 0] [0 0 1]]
    Matrix rotZ(const Double& angle_RAD);

    // Right-handed rotation by an angle about an axis (Rodrigues' formula).
    // Given:     axis       Vector  rotation axis, any length
    //            angle_RAD  Double  rotation angle, radians
    // Returned:  Matrix     P + c(I − P) + sS with u the unit axis, P = u·uᵀ and S the
    //                       cross-product matrix of u
    // Notes:     a zero axis gives cos(angle)·I.
    static Matrix axisAngle(const Vector& axis, const Double& angle_RAD);

    Double m11, m12, m13;
    Double m21, m22, m23;
    Double m31, m32, m33;
};

// Element-wise sum and difference.
Matrix operator+(const Matrix& a, const Matrix& b);
Matrix operator-(const Matrix& a, const Matrix& b);
// The matrix product A·B: element (i, j) is (a_i1·b_1j + a_i2·b_2j) + a_i3·b_3j.
Matrix operator*(const Matrix& a, const Matrix& b);
// The matrix times the vector taken as a column: component i is (m_i1·x + m_i2·y) + m_i3·z.
Vector operator*(const Matrix& m, const Vector& v);

}  // namespace velk

#endif
