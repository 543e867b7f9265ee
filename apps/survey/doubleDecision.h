#ifndef SURVEY_DOUBLEDECISION_H
#define SURVEY_DOUBLEDECISION_H

#include <osg/Vec3d>

// Comparisons of Doubles decided first in C doubles. The survey's hot tests (is a NEO in a
// field, does a candidate field pass the sky test) compare values near one, where a C double
// carries about 16 significant digits and a Double at least 19: a comparison whose two sides
// differ by far more than the rounding error of their C double copies comes out the same in
// Doubles, and only the others need the Doubles. A Decision of Unsure sends the caller to the
// exact comparison, which then decides as it always has.

enum class Decision { True, False, Unsure };

// value > bound, in C doubles.
// Given:     value, bound  double  C double copies of the two sides of an exact comparison
//            margin        double  a bound on |copy - Double| of value plus that of bound
// Returned:  Decision  True or False when value and bound differ by more than margin; Unsure
//                      otherwise, and for a NaN on either side
inline Decision greaterThan(double value, double bound, double margin) {
    if (value > bound + margin) {
        return Decision::True;
    }
    if (value < bound - margin) {
        return Decision::False;
    }
    return Decision::Unsure;
}

// The margin for comparing the scalar product of two Double vectors with a bound of at most 1
// in size (a cosine), both sides in C double copies (velk::Vector::toVec3d, get_d). Each
// copied component is within a relative 2^-52 of its Double (the copy truncates); in the C
// double sum a_x b_x + a_y b_y + a_z b_z each term goes through at most three roundings of a
// relative 2^-53 (its product and two sums). With its two copies that is 7 x 2^-53 of each
// |a_k b_k|, and sum |a_k b_k| <= |a| |b|, so the C double product is within 8e-16 |a| |b| of
// the exact one; the copied bound is within 2.3e-16 of its Double; the Doubles, with at least
// 64 bits in every operation, are within 1e-18 |a| |b| of the exact product.
// The margin returned, 1e-12 (|a| |b| + 1), is more than a thousand times the sum of these.
// Given:     lengthA, lengthB  double  |a| and |b|, in C doubles
// Returned:  double  the margin for greaterThan
inline double scalarProductMargin(double lengthA, double lengthB) {
    return 1e-12 * (lengthA * lengthB + 1);
}

#endif
