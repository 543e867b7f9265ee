// The mutual potential, force and torque series of two extended bodies. All three share one
// set-up (inverse distance, relative rotation, the powers of every base) and one pair
// expansion; they differ only in the inner value of a pair (a scalar derivative of 1/|rho| for
// the potential, its gradient for the force and the torque) and in how a pair is accumulated.
//
// With r1 in body-1 axes, r2 in body-2 axes, D = G2L1 G2L2^T turning body-2 axes into body-1
// axes and rho = G2L1 R, the Taylor expansion of 1/|rho + D r2 - r1| about rho gives
//     U = Sum_{lmn} Sum_{LMN} (-1)^(l+m+n) M1(l,m,n) M2(L,M,N) / (l! m! n! L! M! N!)
//         (d1 . grad)^L (d2 . grad)^M (d3 . grad)^N  d^(l+m+n)(1/|rho|) / drho_x^l ...,
// d_j the j-th column of D; each (d_j . grad)^K is expanded by the trinomial theorem and every
// derivative of 1/|rho| written with the coefficients t(l,m,n,L,M,N) of paul.h.
// Reference: W. Paul, Celestial Mechanics 44, 49 (1988).

#include "velk/attitude.h"
#include "velk/debug.h"
#include "velk/paul.h"
#include "velk/paulMoment.h"

#include <array>
#include <map>
#include <vector>

namespace velk {
namespace Paul {
namespace {

// A vector of three Doubles without Vector's cached lengths, for the inner sums.
struct Triple {
    Double x, y, z;
};

// Everything the three series share for one call.
struct Setup {
    bool valid = false;
    Matrix A1;  // global to body-1 axes
    std::uint32_t o1 = 0, o2 = 0;
    int P = 0;                    // largest p + q + r of a derivative: o1 + o2
    std::vector<Double> Rinv;     // Rinv^k, k = 0 .. o1 + o2 + 2
    std::vector<Double> rho[3];   // rho_c^k, k = 0 .. o1 + o2 + 1
    std::vector<Double> D[3][3];  // D_ij^k, k = 0 .. o2
};

// Powers 0..maxExponent of one base, each taken once from its own memo.
std::vector<Double> powers(const Double& base, int maxExponent) {
    IntPowCache cache(base);
    std::vector<Double> p;
    p.reserve(static_cast<std::size_t>(maxExponent) + 1);
    for (int k = 0; k <= maxExponent; ++k) {
        p.push_back(cache.get(k));
    }
    return p;
}

Setup makeSetup(const PaulMoment& P1, const Matrix& G2L1, const PaulMoment& P2, const Matrix& G2L2,
                const Vector& R, const char* series) {
    Setup s;
    if (R.x == 0 && R.y == 0 && R.z == 0) {
        VELK_ERROR("zero separation of the two bodies: %s returns zero", series);
        return s;
    }
    s.valid = true;
    s.A1 = G2L1;
    s.o1 = P1.getOrder().get();
    s.o2 = P2.getOrder().get();
    s.P = static_cast<int>(s.o1 + s.o2);

    s.Rinv = powers(one() / R.length(), s.P + 2);

    // rho = A1 R: the second body's centre of mass seen in body-1 axes.
    const Vector rho = G2L1 * R;
    s.rho[0] = powers(rho.x, s.P + 1);
    s.rho[1] = powers(rho.y, s.P + 1);
    s.rho[2] = powers(rho.z, s.P + 1);

    // D = A1 A2^T: column j is body-2 axis j in body-1 axes.
    const Double a[3][3] = {
        {G2L1.m11, G2L1.m12, G2L1.m13},
        {G2L1.m21, G2L1.m22, G2L1.m23},
        {G2L1.m31, G2L1.m32, G2L1.m33}
    };
    const Double b[3][3] = {
        {G2L2.m11, G2L2.m12, G2L2.m13},
        {G2L2.m21, G2L2.m22, G2L2.m23},
        {G2L2.m31, G2L2.m32, G2L2.m33}
    };
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const Double Dij = a[i][0] * b[j][0] + a[i][1] * b[j][1] + a[i][2] * b[j][2];
            s.D[i][j] = powers(Dij, static_cast<int>(s.o2));
        }
    }
    return s;
}

// One monomial of body 2's rotated expansion: the derivative orders it adds along the body-1
// axes and its coefficient (binomials times powers of D).
struct Term {
    int dp, dq, dr;
    Double coef;
};

// A non-zero moment of body 2 with its rotated expansion, like monomials merged.
struct Body2Term {
    int L, M, N;
    Double M2;
    Z factorials;  // L! M! N!
    std::vector<Term> terms;
};

// A triple of body 1 that takes part: its moment (potential, force) or its three shifted
// moments (torque).
struct Body1Term {
    int l, m, n;
    Double W[3];
    Z factorials;  // l! m! n!
};

Z fact(int k) {
    return factorial(Z(k));
}
Z binom(int n, int k) {
    return binomial(Z(n), Z(k));
}

std::vector<Body2Term> body2Terms(const Setup& s, const PaulMoment& P2) {
    std::vector<Body2Term> out;
    const int o2 = static_cast<int>(s.o2);
    for (int L = 0; L <= o2; ++L) {
        for (int M = 0; M <= o2 - L; ++M) {
            for (int N = 0; N <= o2 - L - M; ++N) {
                const Double M2 = P2.getM(L, M, N);
                if (M2 == 0) {
                    continue;
                }
                Body2Term b{L, M, N, M2, fact(L) * fact(M) * fact(N), {}};
                std::map<std::array<int, 3>, Double> merged;
                for (int i1 = 0; i1 <= L; ++i1)
                    for (int i2 = 0; i2 <= M; ++i2)
                        for (int i3 = 0; i3 <= N; ++i3)
                            for (int j1 = 0; j1 <= i1; ++j1)
                                for (int j2 = 0; j2 <= i2; ++j2)
                                    for (int j3 = 0; j3 <= i3; ++j3) {
                                        const Z binomials = binom(L, i1) * binom(i1, j1)
                                                            * binom(M, i2) * binom(i2, j2)
                                                            * binom(N, i3) * binom(i3, j3);
                                        const Double coef =
                                            Double(binomials) * s.D[0][0][j1] * s.D[1][0][i1 - j1]
                                            * s.D[2][0][L - i1] * s.D[0][1][j2] * s.D[1][1][i2 - j2]
                                            * s.D[2][1][M - i2] * s.D[0][2][j3] * s.D[1][2][i3 - j3]
                                            * s.D[2][2][N - i3];
                                        const std::array<int, 3> key = {
                                            j1 + j2 + j3, (i1 - j1) + (i2 - j2) + (i3 - j3),
                                            (L - i1) + (M - i2) + (N - i3)};
                                        merged[key] += coef;
                                    }
                for (const auto& kv : merged) {
                    if (kv.second != 0) {
                        b.terms.push_back(Term{kv.first[0], kv.first[1], kv.first[2], kv.second});
                    }
                }
                out.push_back(b);
            }
        }
    }
    return out;
}

// Body 1's non-zero moments M(l,m,n), l + m + n <= o1.
std::vector<Body1Term> body1Moments(const Setup& s, const PaulMoment& P1) {
    std::vector<Body1Term> out;
    const int o1 = static_cast<int>(s.o1);
    for (int l = 0; l <= o1; ++l) {
        for (int m = 0; m <= o1 - l; ++m) {
            for (int n = 0; n <= o1 - l - m; ++n) {
                const Double M1 = P1.getM(l, m, n);
                if (M1 == 0) {
                    continue;
                }
                out.push_back(Body1Term{
                    l, m, n, {M1, Double(), Double()},
                       fact(l) * fact(m) * fact(n)
                });
            }
        }
    }
    return out;
}

// Body 1's lever-arm moments (M(l+1,m,n), M(l,m+1,n), M(l,m,n+1)), skipped when all vanish.
std::vector<Body1Term> body1ShiftedMoments(const Setup& s, const PaulMoment& P1) {
    std::vector<Body1Term> out;
    const int o1 = static_cast<int>(s.o1);
    for (int l = 0; l <= o1; ++l) {
        for (int m = 0; m <= o1 - l; ++m) {
            for (int n = 0; n <= o1 - l - m; ++n) {
                const Double Sx = P1.getM(l + 1, m, n);
                const Double Sy = P1.getM(l, m + 1, n);
                const Double Sz = P1.getM(l, m, n + 1);
                if (Sx == 0 && Sy == 0 && Sz == 0) {
                    continue;
                }
                out.push_back(Body1Term{
                    l, m, n, {Sx, Sy, Sz},
                       fact(l) * fact(m) * fact(n)
                });
            }
        }
    }
    return out;
}

// The inner values of the pairs, memoised by (p, q, r) for one call.
class InnerValues {
public:
    explicit InnerValues(const Setup& s)
        : s_(s),
          table_(t_lmnLMN::instance()),
          side_(s.P + 1),
          valueSet_(side_ * side_ * side_, false),
          value_(side_ * side_ * side_),
          gradientSet_(side_ * side_ * side_, false),
          gradient_(side_ * side_ * side_) {}

    // V(p,q,r) = Sum t(p,q,r,A,B,C) rho_x^A rho_y^B rho_z^C Rinv^(A+B+C); times
    // Rinv^(p+q+r+1) it is d^(p+q+r)(1/|rho|)/drho_x^p drho_y^q drho_z^r.
    const Double& value(int p, int q, int r) {
        const std::size_t k = index(p, q, r);
        if (!valueSet_[k]) {
            Double v;
            // t vanishes unless A has the parity of p (and B of q, C of r).
            for (int A = p % 2; A <= p; A += 2)
                for (int B = q % 2; B <= q; B += 2)
                    for (int C = r % 2; C <= r; C += 2) {
                        const Double c = t(*table_, p, q, r, A, B, C);
                        if (c == 0) {
                            continue;
                        }
                        v += c * s_.rho[0][A] * s_.rho[1][B] * s_.rho[2][C] * s_.Rinv[A + B + C];
                    }
            value_[k] = v;
            valueSet_[k] = true;
        }
        return value_[k];
    }

    // G(p,q,r): the gradient with respect to rho of V(p,q,r) Rinv^(p+q+r+1), divided by
    // Rinv^(p+q+r+1). Differentiating rho^A / |rho|^K, K = A+B+C+p+q+r+1, gives
    // A rho^(A-1) / |rho|^K - K rho^(A+1) / |rho|^(K+2) per axis.
    const Triple& gradient(int p, int q, int r) {
        const std::size_t k = index(p, q, r);
        if (!gradientSet_[k]) {
            Triple first, second;
            const std::vector<Double>* rho = s_.rho;
            for (int A = p % 2; A <= p; A += 2)
                for (int B = q % 2; B <= q; B += 2)
                    for (int C = r % 2; C <= r; C += 2) {
                        const Double c = t(*table_, p, q, r, A, B, C);
                        if (c == 0) {
                            continue;
                        }
                        const Double w = c * s_.Rinv[A + B + C];
                        if (A != 0) {
                            first.x += w * A * rho[0][A - 1] * rho[1][B] * rho[2][C];
                        }
                        if (B != 0) {
                            first.y += w * B * rho[0][A] * rho[1][B - 1] * rho[2][C];
                        }
                        if (C != 0) {
                            first.z += w * C * rho[0][A] * rho[1][B] * rho[2][C - 1];
                        }
                        const unsigned K = static_cast<unsigned>(A + B + C + p + q + r + 1);
                        const Double w2 = c * K * s_.Rinv[A + B + C + 2];
                        second.x += w2 * rho[0][A + 1] * rho[1][B] * rho[2][C];
                        second.y += w2 * rho[0][A] * rho[1][B + 1] * rho[2][C];
                        second.z += w2 * rho[0][A] * rho[1][B] * rho[2][C + 1];
                    }
            Triple& g = gradient_[k];
            g.x = first.x - second.x;
            g.y = first.y - second.y;
            g.z = first.z - second.z;
            gradientSet_[k] = true;
        }
        return gradient_[k];
    }

private:
    std::size_t index(int p, int q, int r) const {
        return (static_cast<std::size_t>(p) * side_ + static_cast<std::size_t>(q)) * side_
               + static_cast<std::size_t>(r);
    }

    const Setup& s_;
    t_lmnLMN* table_;
    std::size_t side_;
    std::vector<bool> valueSet_;
    std::vector<Double> value_;
    std::vector<bool> gradientSet_;
    std::vector<Triple> gradient_;
};

// The pair expansion: for every body-1 term a and body-2 term b, the pair's factor without
// body 1's weight, (-1)^(l+m+n) M2 Rinv^(l+m+n+L+M+N+1) / (l! m! n! L! M! N!), and the inner
// sum Sum coef x inner(p, q, r) over b's rotated monomials, are handed to accumulate.
template <class Inner, class Add, class Accumulate>
void expandPairs(const Setup& s, const std::vector<Body1Term>& body1,
                 const std::vector<Body2Term>& body2, Inner inner, Add add, Accumulate accumulate) {
    for (const Body1Term& a : body1) {
        const int degree1 = a.l + a.m + a.n;
        for (const Body2Term& b : body2) {
            typename std::decay<decltype(inner(0, 0, 0))>::type sum{};
            for (const Term& term : b.terms) {
                add(sum, term.coef, inner(a.l + term.dp, a.m + term.dq, a.n + term.dr));
            }
            Double factor =
                b.M2 * s.Rinv[degree1 + b.L + b.M + b.N + 1] / Double(a.factorials * b.factorials);
            if (degree1 % 2 != 0) {
                factor = -factor;
            }
            accumulate(a, factor, sum);
        }
    }
}

void addScalar(Double& sum, const Double& coef, const Double& v) {
    sum += coef * v;
}

void addVector(Triple& sum, const Double& coef, const Triple& g) {
    sum.x += coef * g.x;
    sum.y += coef * g.y;
    sum.z += coef * g.z;
}

// -(A1^T v): a body-1 vector of the expansion back to global axes, with the sign of the
// gradient taken.
Vector minusToGlobal(const Matrix& A1, const Triple& v) {
    return Vector(-(A1.m11 * v.x + A1.m21 * v.y + A1.m31 * v.z),
                  -(A1.m12 * v.x + A1.m22 * v.y + A1.m32 * v.z),
                  -(A1.m13 * v.x + A1.m23 * v.y + A1.m33 * v.z));
}

}  // namespace

Double mutualPotential(const PaulMoment& P1, const Matrix& G2L1, const PaulMoment& P2,
                       const Matrix& G2L2, const Vector& R) {
    const Setup s = makeSetup(P1, G2L1, P2, G2L2, R, "mutualPotential");
    if (!s.valid) {
        return zero();
    }
    InnerValues inner(s);
    Double U;
    expandPairs(
        s, body1Moments(s, P1), body2Terms(s, P2),
        [&inner](int p, int q, int r) -> const Double& { return inner.value(p, q, r); }, addScalar,
        [&U](const Body1Term& a, const Double& factor, const Double& I) {
            U += factor * a.W[0] * I;
        });
    return U;
}

Vector mutualForce(const PaulMoment& P1, const Matrix& G2L1, const PaulMoment& P2,
                   const Matrix& G2L2, const Vector& R) {
    const Setup s = makeSetup(P1, G2L1, P2, G2L2, R, "mutualForce");
    if (!s.valid) {
        return Vector();
    }
    InnerValues inner(s);
    Triple F;
    expandPairs(
        s, body1Moments(s, P1), body2Terms(s, P2),
        [&inner](int p, int q, int r) -> const Triple& { return inner.gradient(p, q, r); },
        addVector,
        [&F](const Body1Term& a, const Double& factor, const Triple& H) {
            const Double f = factor * a.W[0];
            F.x += f * H.x;
            F.y += f * H.y;
            F.z += f * H.z;
        });
    return minusToGlobal(s.A1, F);
}

Vector mutualTorque(const PaulMoment& P1, const Matrix& G2L1, const PaulMoment& P2,
                    const Matrix& G2L2, const Vector& R) {
    const Setup s = makeSetup(P1, G2L1, P2, G2L2, R, "mutualTorque");
    if (!s.valid) {
        return Vector();
    }
    InnerValues inner(s);
    Triple T;
    expandPairs(
        s, body1ShiftedMoments(s, P1), body2Terms(s, P2),
        [&inner](int p, int q, int r) -> const Triple& { return inner.gradient(p, q, r); },
        addVector,
        [&T](const Body1Term& a, const Double& factor, const Triple& H) {
            // The lever arm (shifted moments S) crossed with the force-like inner sum.
            const Double& Sx = a.W[0];
            const Double& Sy = a.W[1];
            const Double& Sz = a.W[2];
            T.x += factor * (Sy * H.z - Sz * H.y);
            T.y += factor * (Sz * H.x - Sx * H.z);
            T.z += factor * (Sx * H.y - Sy * H.x);
        });
    return minusToGlobal(s.A1, T);
}

Double mutualPotential(const PaulMoment& P1, const Attitude& A1, const PaulMoment& P2,
                       const Attitude& A2, const Vector& R, const Time& t) {
    return mutualPotential(P1, A1.globalToLocal(t), P2, A2.globalToLocal(t), R);
}

Vector mutualForce(const PaulMoment& P1, const Attitude& A1, const PaulMoment& P2,
                   const Attitude& A2, const Vector& R, const Time& t) {
    return mutualForce(P1, A1.globalToLocal(t), P2, A2.globalToLocal(t), R);
}

Vector mutualTorque(const PaulMoment& P1, const Attitude& A1, const PaulMoment& P2,
                    const Attitude& A2, const Vector& R, const Time& t) {
    return mutualTorque(P1, A1.globalToLocal(t), P2, A2.globalToLocal(t), R);
}

}  // namespace Paul
}  // namespace velk
