#ifndef VELK_ROTATION_H
#define VELK_ROTATION_H

#include "velk/double.h"
#include "velk/matrix.h"
#include "velk/quaternion.h"

namespace velk {

// Conversions between the three forms of a rotation (unit quaternion, rotation matrix, z-x-z
// Euler angles in radians) and the principal axes of a symmetric matrix.

// The rotation matrix of a unit quaternion, turning column vectors by it.
// Given:     q       Quaternion  unit quaternion (w = s; x, y, z = v)
// Returned:  Matrix  [[2w²−1+2x²  2(xy−wz)  2(xz+wy)]
//                     [2(xy+wz)  2w²−1+2y²  2(yz−wx)]
//                     [2(xz−wy)  2(yz+wx)  2w²−1+2z²]]
Matrix quaternionToMatrix(const Quaternion& q);

// The quaternion of a rotation matrix, in the conjugate convention: for m =
// quaternionToMatrix(q) the result is conjugate(q), with its scalar part made non-negative.
// Given:     m           Matrix  rotation matrix
// Returned:  Quaternion  s = √(1 + trace)/2, v = ((m23 − m32), (m31 − m13), (m12 − m21))/(4s)
//                        when the trace is the largest of the trace and the diagonal elements;
//                        otherwise the same quaternion from the largest diagonal element
//                        (Shepperd's branch selection), so rotations by pi are converted too.
// Reference: S. W. Shepperd, "Quaternion from rotation matrix", J. Guidance and Control 1
//            (1978) 223.
Quaternion matrixToQuaternion(const Matrix& m);

// Rz(a)·Rx(b)·Rz(c): the identity rotated by rotZ(c), then rotX(b), then rotZ(a) (matrix.h).
Matrix eulerAnglesToMatrix(const Double& a_RAD, const Double& b_RAD, const Double& c_RAD);

// Euler angles (z, x, z) of a rotation matrix: eulerAnglesToMatrix(first, second, third)
// gives m back.
// Given:     m       Matrix  rotation matrix
// Returned:  first, second, third  Double  angles, radians
//            bool    true
// Notes:     When sin b vanishes (1 − m33² ≤ epsilon², or |m33| ≥ 1 − epsilon with m13, m23,
//            m31 and m32 all within epsilon of zero), the second angle is 0 (m33 > 0) or pi
//            (m33 < 0); the first is then 0 and the third carries the whole turn about z.
//            Otherwise first = atan2(−m13, m23), third = atan2(−m31, −m32) and the second
//            follows from m33 and the first of m23, m31, m13, m32 that exceeds epsilon in
//            magnitude; for Rz(a)·Rx(b)·Rz(c) with sin b > 0 this gives the equivalent triple
//            (a + pi, −b, c + pi) modulo 2 pi. When none does (not a rotation), reports
//            "problems..." at debug level and sets the second angle to 0.
bool matrixToEulerAngles(const Matrix& m, Double& first_RAD, Double& second_RAD, Double& third_RAD);

// Principal axes of a symmetric matrix (symmetric eigen decomposition, GSL, in C doubles).
// Given:     m            Matrix  symmetric matrix (only its lower triangle is read)
// Returned:  axes         Matrix  unit eigenvectors as columns
//            eigenvalues  Matrix  the eigenvalues on the diagonal, zeros elsewhere
// Notes:     both in increasing order of the eigenvalues' absolute values; the signs of the
//            eigenvectors are GSL's. Results have the default precision.
void principalAxis(const Matrix& m, Matrix& axes, Matrix& eigenvalues);

}  // namespace velk

#endif
