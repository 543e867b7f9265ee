#ifndef VELK_PAUL_H
#define VELK_PAUL_H

#include "velk/cache.h"
#include "velk/double.h"
#include "velk/matrix.h"
#include "velk/vector.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace velk {

class Attitude;
class PaulMoment;
class Time;

// The integer powers x^n of one base x, each computed once (by repeated multiplication or
// division from the nearest power already known) and kept for the life of the object.
// Not reference-counted: a value object local to one evaluation of a series.
class IntPowCache {
public:
    // Given:     x  Double  the base (copied with its precision)
    explicit IntPowCache(const Double& x);
    virtual ~IntPowCache();

    // The power x^n.
    // Given:     n  int32  exponent, any sign
    // Returned:  Double  x^n; x^0 is one for every x (zero included)
    // Notes:     a negative exponent of a zero base has no value: reported at error level,
    //            zero returned and nothing stored.
    Double get(std::int32_t n);

    const Double& base() const { return x_; }

private:
    Double x_;
    std::map<std::int32_t, Cache<Double>> powers_;
};

// Sorts three integers.
// Given:     a, b, c     int  the values
// Returned:  lo, mid, hi int  the same values in ascending order
void sortThree(int a, int b, int c, int& lo, int& mid, int& hi);

// The mutual gravitation of two extended bodies as a double series in their mass moments
// (velk::PaulMoment), after W. Paul, Celestial Mechanics 44, 49 (1988).
namespace Paul {

// The coefficients t(l,m,n,L,M,N) of the mixed partial derivatives of 1/R, R = |(X,Y,Z)|:
//     d^(l+m+n)(1/R) / dX^l dY^m dZ^n
//         = Sum_{L<=l, M<=m, N<=n} t(l,m,n,L,M,N) X^L Y^M Z^N / R^(l+m+n+L+M+N+1),
// memoised in a table that grows on demand and is filled by the recurrence
//     t(l,m,n,..) = Sum over the axes k in {l,m,n} of
//         (delta(k,0) - 1) [ (2k - C) t(k-1, K-1) + (k-1)(k - C) t(k-2, K) ],
// C = C_lmn(l,m,n), the other indices unchanged. Not reference-counted. One process-wide
// table serves the series (instance()); further tables may be made and destroyed freely,
// each keeps its own built order. A table may be used from several threads at once: each
// entry is computed once, under the table's lock. Its entries are computed at the default
// precision; after a change of it the table starts again empty and is refilled at the new one.
class t_lmnLMN {
public:
    // An empty table (nothing built).
    t_lmnLMN();
    t_lmnLMN(const t_lmnLMN&) = delete;
    t_lmnLMN& operator=(const t_lmnLMN&) = delete;
    // Forgets the process-wide instance when this table is it.
    virtual ~t_lmnLMN();

    // The process-wide table, created empty on the first call (by one thread, however many ask
    // at once) and kept for the rest of the run (or until it is destroyed, after which the next
    // call creates a new one).
    static t_lmnLMN* instance();

    // Grows the table so that it holds every entry with l + m + n <= order and
    // L + M + N <= order; entries already computed keep their values; never shrinks.
    // Given:     order  uint64  the largest l + m + n to be held
    // Notes:     an order not above this table's built order leaves it unchanged.
    void resize(std::uint64_t order);

    // The coefficient t(l,m,n,L,M,N), computed by the recurrence and stored when absent.
    // Given:     l, m, n, L, M, N  int32  indices with 0 <= L <= l, 0 <= M <= m, 0 <= N <= n
    // Returned:  Double  the coefficient
    // Notes:     meant to be called through velk::Paul::t, which answers the trivial and the
    //            vanishing cases itself. Indices outside the ranges above are reported at
    //            error level and give zero (nothing is read or stored).
    Double get(std::int32_t l, std::int32_t m, std::int32_t n, std::int32_t L, std::int32_t M,
               std::int32_t N);

    // Returned:  bool    whether anything has been built; builtOrder() the order built
    bool isBuilt() const {
        const std::lock_guard<std::recursive_mutex> lock(mutex_);
        return built_;
    }
    std::uint64_t builtOrder() const {
        const std::lock_guard<std::recursive_mutex> lock(mutex_);
        return builtOrder_;
    }
    // Returned:  size_t  bytes held by the table: the nested vectors' storage and the limbs
    //                    of every entry (an estimate that leaves out allocator overhead)
    std::size_t memoryBytes() const;

private:
    typedef std::vector<Cache<Double>> Level6;
    typedef std::vector<Level6> Level5;
    typedef std::vector<Level5> Level4;
    typedef std::vector<Level4> Level3;
    typedef std::vector<Level3> Level2;
    typedef std::vector<Level2> Level1;

    // Empties the table when the default precision is no longer the one its entries have.
    void followDefaultPrecision();

    Level1 t_;
    bool built_;
    std::uint64_t builtOrder_;
    mp_bitcnt_t precision_;  // the default precision of the entries
    // Taken by every member; recursive, as get() reaches itself through t().
    mutable std::recursive_mutex mutex_;

    static t_lmnLMN* instance_;
};

// The coefficient t(l,m,n,L,M,N) of the table.
// Given:     table             t_lmnLMN&  the memo table (normally t_lmnLMN::instance())
//            l, m, n, L, M, N  int32      indices
// Returned:  Double  one for t(0,0,0,0,0,0), zero for any other t(0,0,0,..), zero unless
//                    l+L, m+M, n+N are even, all indices are >= 0 and L <= l, M <= m, N <= n
//                    (without touching the table); otherwise table.get(...)
Double t(t_lmnLMN& table, std::int32_t l, std::int32_t m, std::int32_t n, std::int32_t L,
         std::int32_t M, std::int32_t N);

// The weight of the recurrence: one over the number of non-zero indices.
// Given:     l, m, n  int32  indices (a negative index counts as non-zero)
// Returned:  Double  1, 1/2 or 1/3
// Notes:     C_lmn(0,0,0) reports "singular C value..." at error level and returns zero.
Double C_lmn(std::int32_t l, std::int32_t m, std::int32_t n);

// The series below share their arguments:
// Given:     P1   PaulMoment  the first body's moments (body-1 axes, about its centre of mass)
//            G2L1 Matrix      rotation from global to body-1 axes (multiplies global columns)
//            P2   PaulMoment  the second body's moments (body-2 axes, about its centre of mass)
//            G2L2 Matrix      rotation from global to body-2 axes
//            R    Vector      the second body's centre of mass minus the first's, global
//                             axes, metre
// All three are normalised by G m1 m2 and truncated at the orders of the two moment sets
// (the torque reaches one degree less in body 1). An unset order is reported through its
// set-or-unset read and its stored value used.
// Notes:     R of zero length is reported at error level and gives zero (the zero vector).

// The mutual potential U = (1/(m1 m2)) Integral Integral dm1 dm2 / |r2 - r1|; 1/|R| for two
// point masses.
// Returned:  Double  U, 1/metre
Double mutualPotential(const PaulMoment& P1, const Matrix& G2L1, const PaulMoment& P2,
                       const Matrix& G2L2, const Vector& R);

// The force that body 2 exerts on body 1 per G m1 m2: minus the gradient of U with respect to
// R; R/|R|^3 for two point masses.
// Returned:  Vector  global axes, 1/metre^2 (lengths not cached)
Vector mutualForce(const PaulMoment& P1, const Matrix& G2L1, const PaulMoment& P2,
                   const Matrix& G2L2, const Vector& R);

// The torque that body 2 exerts on body 1 about body 1's centre of mass, per G m1 m2; zero
// when body 1 is a point mass (order 0).
// Returned:  Vector  global axes, 1/metre (lengths not cached)
Vector mutualTorque(const PaulMoment& P1, const Matrix& G2L1, const PaulMoment& P2,
                    const Matrix& G2L2, const Vector& R);

// The same three series with the bodies turned by their attitudes at time t.
// Given:     P1, P2  PaulMoment  as above
//            A1, A2  Attitude    the two bodies' attitudes; their globalToLocal(t) are used
//            R       Vector      as above, global axes, metre
//            t       Time        library time scale, the time of the attitudes
Double mutualPotential(const PaulMoment& P1, const Attitude& A1, const PaulMoment& P2,
                       const Attitude& A2, const Vector& R, const Time& t);
Vector mutualForce(const PaulMoment& P1, const Attitude& A1, const PaulMoment& P2,
                   const Attitude& A2, const Vector& R, const Time& t);
Vector mutualTorque(const PaulMoment& P1, const Attitude& A1, const PaulMoment& P2,
                    const Attitude& A2, const Vector& R, const Time& t);

}  // namespace Paul
}  // namespace velk

#endif
