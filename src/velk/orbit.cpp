#include "velk/orbit.h"

#include "velk/body.h"
#include "velk/bodygroup.h"
#include "velk/builtOnce.h"
#include "velk/debug.h"
#include "velk/time.h"

#include <vector>

namespace velk {

namespace {

// Iteration caps of the Kepler solvers.
const int kLowEccentricityMaxIterations = 1024;
const int kHighEccentricityMaxIterations = 128;
const int kHyperbolicMaxIterations = 256;

// Decimal literals of the solvers, each parsed once for each default precision it is used at.
#define VELK_ORBIT_LITERAL(name, text)                                                    \
    const Double& name() {                                                                \
        static BuiltOnce<mp_bitcnt_t, Double> values;                                     \
        return values.get(mpf_get_default_prec(),                                         \
                          [](mp_bitcnt_t precision) { return Double(text, precision); }); \
    }
VELK_ORBIT_LITERAL(literalHalf, "0.5")
VELK_ORBIT_LITERAL(literalOnePointFive, "1.5")
VELK_ORBIT_LITERAL(literalOnePointEight, "1.8")
VELK_ORBIT_LITERAL(literalFour, "4")
VELK_ORBIT_LITERAL(literalSix, "6.0")
VELK_ORBIT_LITERAL(literalNine, "9.0")
VELK_ORBIT_LITERAL(literalTen, "10")
VELK_ORBIT_LITERAL(literalHighRegime, "0.8")
VELK_ORBIT_LITERAL(literalParabolicSeries, "0.001")
VELK_ORBIT_LITERAL(literalThree, "3.0")
#undef VELK_ORBIT_LITERAL

// Angle of the point (x, y) in [0, 2 pi).
Double angleOf(const Double& y, const Double& x) {
    Double angle = atan2(y, x);
    if (angle < 0) {
        angle += twopi();
    }
    if (angle >= twopi()) {
        angle -= twopi();
    }
    return angle;
}

// Series stop rule without a division: a term is negligible when its binary exponent lies
// below the sum's by more than the bits of epsilon (|term| < 2^-60 |sum| at 64 bits, where
// epsilon = 1e-18 = 0.58 2^-59).
long negligibleBits() {
    static BuiltOnce<mp_bitcnt_t, long> values;
    return values.get(mpf_get_default_prec(), [](mp_bitcnt_t precision) {
        long exponent = 0;
        mpf_get_d_2exp(&exponent, epsilon(precision).get_mpf_t());
        return 2 - exponent;
    });
}

// Sine and cosine of a moderate angle (|x| up to about 1) by their Taylor series, both from the
// one chain of terms x^k / k!, each got from the last by one product and one division by k.
void sincosSeries(const Double& x, Double& sinX, Double& cosX) {
    const long bits = negligibleBits();
    sinX = x;
    cosX = one();
    if (x == 0) {
        return;
    }
    Double term = x;
    bool sinDone = false;
    bool cosDone = false;
    for (unsigned long k = 2; !(sinDone && cosDone); ++k) {
        term *= x;
        term /= k;
        // x^k / k! enters the cosine for even k, the sine for odd k, with signs + - - + + - ...
        const bool negative = (k % 4 == 2) || (k % 4 == 3);
        if (k % 2 == 0) {
            if (negative) {
                cosX -= term;
            } else {
                cosX += term;
            }
            cosDone = negligibleBeside(term, cosX, bits);
        } else {
            if (negative) {
                sinX -= term;
            } else {
                sinX += term;
            }
            sinDone = negligibleBeside(term, sinX, bits);
        }
    }
}

// Sines and cosines of the angles k 2 pi / kTableSteps, k = 0 .. kTableSteps - 1, computed once
// per default precision by the library's sincos, at that precision, and kept at the key's.
const long kTableSteps = 128;

struct AngleTable {
    Double step;         // 2 pi / kTableSteps
    Double stepsPerRad;  // kTableSteps / (2 pi)
    std::vector<Double> sines;
    std::vector<Double> cosines;
};

const AngleTable& angleTable() {
    static BuiltOnce<mp_bitcnt_t, AngleTable> tables;
    return tables.get(mpf_get_default_prec(), [](mp_bitcnt_t precision) {
        AngleTable table{Double(twopi(precision) / kTableSteps),
                         Double(kTableSteps / twopi(precision)),
                         std::vector<Double>(kTableSteps, Double(0, precision)),
                         std::vector<Double>(kTableSteps, Double(0, precision))};
        for (long k = 0; k < kTableSteps; ++k) {
            sincos(table.step * k, table.sines[k], table.cosines[k]);
        }
        return table;
    });
}

// Sine and cosine of any angle: the nearest table angle k 2 pi / 128 plus a remainder of at
// most pi / 128, whose series needs about eight terms, joined by the addition theorems. Same
// accuracy as sin and cos of the library (a relative epsilon), at a fraction of their cost;
// used where the propagation needs both of one angle.
void fastSincos(const Double& angle, Double& sinAngle, Double& cosAngle) {
    const AngleTable& table = angleTable();
    Double steps = angle * table.stepsPerRad;
    steps += literalHalf();
    mpf_floor(steps.get_mpf_t(), steps.get_mpf_t());
    if (!mpf_fits_slong_p(steps.get_mpf_t())) {
        // Far beyond any turn count the survey meets: the library's own reduction.
        sincos(angle, sinAngle, cosAngle);
        return;
    }
    const long n = mpf_get_si(steps.get_mpf_t());
    const Double remainder = angle - steps * table.step;
    Double s, c;
    sincosSeries(remainder, s, c);
    const long k = ((n % kTableSteps) + kTableSteps) % kTableSteps;
    const Double& sk = table.sines[k];
    const Double& ck = table.cosines[k];
    sinAngle = sk * c + ck * s;
    cosAngle = ck * c - sk * s;
}

// Moves the sine and cosine of an iterate to its new value angle = old angle + step: a rotation
// by the step (a few terms of its series) when the step is within the table's spacing, a fresh
// evaluation otherwise.
void advance(const Double& angle, const Double& step, Double& sinAngle, Double& cosAngle) {
    if (step == 0) {
        return;
    }
    long exponent = 0;
    mpf_get_d_2exp(&exponent, step.get_mpf_t());
    if (exponent > -5) {  // |step| >= 2^-5, beyond the table's remainder bound pi / 128
        fastSincos(angle, sinAngle, cosAngle);
        return;
    }
    Double sinStep, cosStep;
    sincosSeries(step, sinStep, cosStep);
    const Double s = sinAngle * cosStep + cosAngle * sinStep;
    cosAngle = cosAngle * cosStep - sinAngle * sinStep;
    sinAngle = s;
}

// The tails of the series of sinh F and cosh F, sinh F - F (odd) and cosh F - 1 (even), as sums
// over the powers p = 3, 5, ... or p = 2, 4, ... of F^p / p!; with alternating signs the tails
// F - sin F and 1 - cos F. For |F| < 1, where each is small beside F or one.
Double seriesTail(const Double& F, bool odd, bool alternating) {
    const long bits = negligibleBits();
    const Double F2 = F * F;
    unsigned long p = odd ? 3 : 2;
    Double term = odd ? Double(F * F2 / 6) : Double(F2 / 2);
    Double sum = term;
    while (!negligibleBeside(term, sum, bits)) {
        term *= F2;
        term /= (p + 1) * (p + 2);
        if (alternating) {
            mpf_neg(term.get_mpf_t(), term.get_mpf_t());
        }
        p += 2;
        sum += term;
    }
    return sum;
}

// Reduced anomalies M' below this many epsilons are solved by solveTinyAnomaly at every
// precision. The general iteration of the high regime keeps the sine of its iterate by rotations
// from its start cbrt(6 M'), so the rounding of that start stays in the sine: at p bits an
// absolute error of some 2^-p cbrt(6 M'), which gives E (at least M' / (1 - e cos E)) a relative
// error of up to 2^-p (6 / M'^2)^(1/3). At 64 bits, the library's own precision, the arithmetic
// carries well beyond the bits asked for, and from 1024 epsilons up the general iteration is
// within 0.06 epsilon of E. A negative M above -1024 epsilons keeps its sign (see solveKepler).
const long kTinyAnomalyEpsilons = 1024;

// Precisions up to this one take the bound of kTinyAnomalyEpsilons alone; above it only the
// bits asked for are counted on, and solveTinyAnomaly also takes every M' below the bound of
// generalIterationExponent.
const mp_bitcnt_t kMeasuredPrecision = 64;

// The binary exponent b such that from 2^b up the general iteration's relative error
// 2^-p (6 / M'^2)^(1/3) is within epsilon / 16, at the default precision of p bits: 2^b at or
// above sqrt(6) (16 2^-p / epsilon)^(3/2). With epsilon below 2^x (and at least 2^(x-1)), the
// ratio 16 2^-p / epsilon is at most 2^s, s = 5 - p - x, and sqrt(6) is below 2^2, so
// b = 2 + ceil(3 s / 2). At most -4: from 1/16 up the start is within a few bits of E. 2^-4 at
// 128 bits, 2^-10 at 192, 2^-16 at 256, 2^-41 at 512.
long generalIterationExponent() {
    long x = 0;
    mpf_get_d_2exp(&x, epsilon().get_mpf_t());
    const long s = 5 - static_cast<long>(mpf_get_default_prec()) - x;
    if (s >= 0) {
        return -4;
    }
    const long exponent = 2 + (3 * s) / 2;  // the quotient of a negative number rounds up
    return exponent < -4 ? exponent : -4;
}

// Whether a reduced anomaly M' lies below the general iteration's bound
// 2^generalIterationExponent at a default precision above kMeasuredPrecision.
bool belowGeneralIterationBound(const Double& reduced) {
    if (mpf_get_default_prec() <= kMeasuredPrecision) {
        return false;
    }
    long exponent = 0;
    mpf_get_d_2exp(&exponent, reduced.get_mpf_t());  // reduced < 2^exponent
    return exponent <= generalIterationExponent();
}

// Kepler's equation E - e sin E = M for 0 <= M < 1/16 (the largest bound the two above give),
// 0.8 <= e < 1, in the form (1 - e) E + e (E - sin E) = M, whose terms keep their relative
// precision however small E is (E - sin E and 1 - cos E from their series, never as
// differences). Newton's method from the smaller of M / (1 - e) and cbrt(6 M / e): on this
// increasing convex function every Newton step lands at or above the solution, so the iterates
// come down to it from the first step on (the start itself may lie below it only where
// 1 - e < e E^4 / 120, about). Stops when the step is within epsilon of E, relatively.
void solveTinyAnomaly(const Double& e, const Double& M, Double& E, Double& sinE, Double& cosE) {
    const Double& eps = epsilon();
    const Double oneMinusE = one() - e;
    const Double linear = M / oneMinusE;
    const Double cubic = cbrt(literalSix() * M / e);
    E = linear < cubic ? linear : cubic;
    Double tailSin = seriesTail(E, true, true);   // E - sin E
    Double tailCos = seriesTail(E, false, true);  // 1 - cos E
    int count = 0;
    Double f, f1, step;
    do {
        f = oneMinusE * E + e * tailSin - M;
        f1 = oneMinusE + e * tailCos;
        step = f / f1;
        E -= step;
        tailSin = seriesTail(E, true, true);
        tailCos = seriesTail(E, false, true);
        ++count;
    } while (abs(step) > eps * abs(E) && count < kHighEccentricityMaxIterations);
    sinE = E - tailSin;
    cosE = one() - tailCos;
    if (count >= kHighEccentricityMaxIterations) {
        VELK_WARNING("Orbit::eccentricAnomaly(...): max count reached...");
    }
}

// Kepler's equation E - e sin E = M for 0 <= e < 1, with the sine and cosine of the solution.
// Danby's quartically convergent correction in both regimes; the sine and cosine of the iterate
// are evaluated in full once and then carried along by rotation through each correction.
void solveKepler(const Double& e, const Double& M, Double& E, Double& sinE, Double& cosE) {
    const Double& eps = epsilon();
    if (e < literalHighRegime()) {
        // Low eccentricity: third-order series start, M not reduced.
        Double sinM, cosM;
        fastSincos(M, sinM, cosM);
        const Double esinM = e * sinM;
        E = M + esinM * (one() + e * (cosM + e * (one() - literalOnePointFive() * sinM * sinM)));
        fastSincos(E, sinE, cosE);

        const Double tolerance = literalTen() * eps;
        const Double absM = abs(M);
        int count = 0;
        // With g = -f and h = f2 / 2: d1 = g / f1, d2 = g / (f1 + d1 h),
        // d3 = g / (f1 + d2 (h + d2 f3 / 6)).
        Double f1, h, f3, g, denominator, d, step, bound;
        do {
            h = e * sinE;
            f3 = e * cosE;
            g = M + h;
            g -= E;
            f1 = one() - f3;
            mpf_div_2exp(h.get_mpf_t(), h.get_mpf_t(), 1);
            d = g / f1;
            denominator = d * h;
            denominator += f1;
            d = g / denominator;
            denominator = f3 / 6;
            denominator *= d;
            denominator += h;
            denominator *= d;
            denominator += f1;
            step = E;
            E += g / denominator;
            step = E - step;
            ++count;
            advance(E, step, sinE, cosE);
            bound = abs(E);
            bound += absM;
            bound *= tolerance;
        } while (abs(step) > bound && count < kLowEccentricityMaxIterations);
        if (count >= kLowEccentricityMaxIterations) {
            VELK_ERROR("Orbit::eccentricAnomaly(...): max count reached");
        }
        return;
    }

    // High eccentricity: solve for the offset x = E - M' from the reduced anomaly M' in
    // [0, pi], starting from E = cbrt(6 M'), the solution near pericentre. Kepler's equation is
    // odd in M and E, so |M| is reduced by whole turns alone (a small M keeps every digit) and
    // the solution for M' above pi is reflected from 2 pi - M', as is the one for M < 0.
    Double reduced = fmod(abs(M), twopi());
    bool reflected = reduced > pi();
    if (reflected) {
        reduced = twopi() - reduced;
    }
    const bool turnedBack = reflected;
    if (M < 0) {
        reflected = !reflected;
    }
    const bool tiny = reduced < eps * kTinyAnomalyEpsilons;
    if (tiny || belowGeneralIterationBound(reduced)) {
        solveTinyAnomaly(e, reduced, E, sinE, cosE);
        if (reflected) {
            // A tiny negative M taken back by its sign alone (not past half a turn) gives -E,
            // which keeps the sign of M and the relative precision of E, where 2 pi - E would
            // keep neither. Tiny means below 1024 epsilons at every precision, however far the
            // tiny solve reaches, so that the range of E does not otherwise follow the
            // precision.
            E = tiny && M < 0 && !turnedBack ? Double(-E) : Double(twopi() - E);
            sinE = -sinE;
        }
        return;
    }
    Double x = cbrt(literalSix() * reduced) - reduced;
    E = x;
    Double angle = x + reduced;  // x + M', the current eccentric anomaly
    Double s, c;
    fastSincos(angle, s, c);

    const Double tolerance = literalTen() * (abs(M) + twopi()) * eps;
    const Double tenEps = literalTen() * eps;
    const Double third = one() / literalThree();
    int count = 0;
    // With g = -f and h = e s / 2: d1 = g / f1, d2 = g / (f1 + d1 h),
    // d3 = g / (f1 + d2 (h + d2 e c / 6)).
    Double es, ec, g, f1, h, denominator, d, step, bound;
    do {
        es = e * s;
        ec = e * c;
        g = es - x;
        f1 = one() - ec;
        h = es;
        mpf_div_2exp(h.get_mpf_t(), h.get_mpf_t(), 1);
        d = g / f1;
        denominator = d * h;
        denominator += f1;
        d = g / denominator;
        denominator = third * ec;
        denominator *= d;
        denominator += es;
        denominator *= d;
        mpf_div_2exp(denominator.get_mpf_t(), denominator.get_mpf_t(), 1);
        denominator += f1;
        step = x;
        x += g / denominator;
        step = x - step;
        angle = x + reduced;
        advance(angle, step, s, c);
        step = E;
        E = angle;
        step = E - step;
        ++count;
        bound = abs(E);
        bound *= tenEps;
        bound += tolerance;
    } while (abs(step) > bound && count < kHighEccentricityMaxIterations);
    sinE = s;
    cosE = c;
    if (reflected) {
        E = twopi() - E;
        sinE = -sinE;
    }
    if (count >= kHighEccentricityMaxIterations) {
        VELK_WARNING("Orbit::eccentricAnomaly(...): max count reached...");
    }
}

// sinh F - F (odd) or cosh F - 1 (even) by their series; for |F| < 1, where both are small
// beside F and one.
Double hyperbolicTail(const Double& F, bool odd) {
    return seriesTail(F, odd, false);
}

// sinh F, sinh F - F and cosh F - 1: for |F| < 1 from the series of the last two, otherwise from
// one exponential.
void hyperbolicFunctions(const Double& F, Double& sinhF, Double& sinhMinusF, Double& coshMinusOne) {
    if (abs(F) < one()) {
        sinhMinusF = hyperbolicTail(F, true);
        coshMinusOne = hyperbolicTail(F, false);
        sinhF = F + sinhMinusF;
        return;
    }
    const Double expF = exp(F);
    sinhF = (expF - one() / expF) / 2;
    sinhMinusF = sinhF - F;
    coshMinusOne = (expF - sinhF) - one();
}

// Copies an angle's key, sine and cosine into a memo when the key differs from the angle.
void refreshAngleMemo(const Double& angle, Cache<Double>& key, Double& sinMemo, Double& cosMemo) {
    if (key.isSet() && key.getRef() == angle) {
        return;
    }
    key.set(angle);
    sincos(angle, sinMemo, cosMemo);
}

// Whether a memo key holds x: the same value at the same precision.
bool keyHolds(const Double& key, const Double& x) {
    return key.get_prec() == x.get_prec() && key == x;
}

// Sets a memo key to x, value and precision.
void setKey(Double& key, const Double& x) {
    mpf_set_prec(key.get_mpf_t(), x.get_prec());
    key = x;
}

// out = a b + c d, evaluated as the Double expression a * b + c * d assigned to out evaluates
// it (c d rounded to out's precision, then a b into out, then the sum), with a kept scratch
// value in place of the expression's temporary.
void assignSumOfProducts(Double& out, Double& scratch, const Double& a, const Double& b,
                         const Double& c, const Double& d) {
    if (scratch.get_prec() != out.get_prec()) {
        scratch.set_prec(out.get_prec());
    }
    mpf_mul(scratch.get_mpf_t(), c.get_mpf_t(), d.get_mpf_t());
    mpf_mul(out.get_mpf_t(), a.get_mpf_t(), b.get_mpf_t());
    mpf_add(out.get_mpf_t(), out.get_mpf_t(), scratch.get_mpf_t());
}

// Moves a value into a memo with its own precision.
void keepIn(Double& memo, Double value) {
    mpf_swap(memo.get_mpf_t(), value.get_mpf_t());
}

}  // namespace

Orbit::Orbit() = default;
Orbit::Orbit(const Orbit& other) = default;
Orbit& Orbit::operator=(const Orbit& other) = default;
Orbit::~Orbit() = default;

Double Orbit::period() const {
    // The memo holds while a and mu are what it was computed from, the default precision (that
    // of pi) is unchanged, and the value still has its own precision (an assignment from an
    // orbit of another precision truncates it).
    const bool held = memoPeriodDefaultPrecision == mpf_get_default_prec()
                      && memoPeriod.get_prec() == memoPeriodPrecision && keyHolds(memoPeriodA, a)
                      && keyHolds(memoPeriodMu, mu);
    if (!held) {
        const Double a3 = abs(a * a * a);
        Double computed = sqrt(literalFour() * pi() * pi() * a3 / mu);
        mpf_swap(memoPeriod.get_mpf_t(), computed.get_mpf_t());
        memoPeriodPrecision = memoPeriod.get_prec();
        memoPeriodDefaultPrecision = mpf_get_default_prec();
        setKey(memoPeriodA, a);
        setKey(memoPeriodMu, mu);
    }
    return memoPeriod;
}

bool Orbit::compute(const Vector& relativePosition, const Vector& relativeVelocity,
                    const Double& mu) {
    const Vector& r = relativePosition;
    const Vector& v = relativeVelocity;

    // Angular momentum per unit mass and the orientation of the orbital plane.
    const Vector h(r.y * v.z - r.z * v.y, r.z * v.x - r.x * v.z, r.x * v.y - r.y * v.x);
    const Double& h2 = h.length2();
    if (h2 == 0 || mu == 0) {
        VELK_ERROR(
            "no orbit from a state with zero angular momentum or a zero gravitational "
            "parameter; elements left unchanged");
        return false;
    }
    // The elements are formed at the precision of the members they go to and stored only
    // once all of them are known, so that a refused state leaves the orbit as it was.
    Double newA(0, a.get_prec());
    Double newE(0, e.get_prec());
    Double newI(0, i.get_prec());
    Double newNode(0, node.get_prec());
    Double newPericenter(0, pericenter.get_prec());
    Double newM(0, M.get_prec());

    const Double& hLength = h.length();
    const Double hxy = sqrt(h.x * h.x + h.y * h.y);
    // Dimensionless sine and cosine of the inclination; the angle from both keeps its full
    // relative precision near 0 and pi, where acos(cos i) would lose half of the digits.
    const Double sinI = hxy / hLength;
    const Double cosI = h.z / hLength;

    const Double& rr = r.length();
    Double u;  // argument of latitude (true longitude for an equatorial orbit)
    if (sinI < epsilon()) {
        // Equatorial: no line of nodes; angles from the x axis, clockwise when retrograde.
        newNode = 0;
        const bool retrograde = cosI < 0;
        newI = retrograde ? pi() : zero();
        u = angleOf(r.y / rr, r.x / rr);
        if (retrograde && u != 0) {
            u = twopi() - u;
        }
    } else {
        newI = angleOf(sinI, cosI);
        // Ascending node direction (-hy, hx) / hxy.
        newNode = angleOf(h.x / hxy, -h.y / hxy);
        // r sin u = rz / sin i, r cos u = r . node direction.
        const Double rhxy = rr * hxy;
        u = angleOf(r.z * hLength / rhxy, (r.y * h.x - r.x * h.y) / rhxy);
    }

    const Double vsq = v.length2();
    const Double rv = (r.x * v.x + r.y * v.y) + r.z * v.z;
    const Double energy = vsq / 2 - mu / rr;  // specific orbital energy

    Double nu;  // true anomaly
    if (abs(energy * rr / mu) < epsilon()) {
        // Parabola: a holds the pericentre distance h^2 / (2 mu). Barker's parameter
        // D = tan(nu/2) = r.v / |h|, since r dr/dt = sqrt(2 mu q) tan(nu/2).
        newA = literalHalf() * h2 / mu;
        newE = 1;
        const Double D = rv / hLength;
        const Double D2 = D * D;
        nu = angleOf(2 * D, one() - D2);
        newM = D * (one() + D2 / three());
    } else if (energy < 0) {
        // Ellipse. e sin E = r.v / sqrt(mu a), e cos E = 1 - r / a = r v^2 / mu - 1.
        newA = -mu / (2 * energy);
        const Double e2 = one() - h2 / (mu * newA);
        if (e2 <= epsilon()) {
            newE = 0;
            nu = u;
            newM = u;
        } else {
            const Double esinE = rv / sqrt(mu * newA);
            const Double ecosE = rr * vsq / mu - one();
            newE = sqrt(esinE * esinE + ecosE * ecosE);
            // E in [0, 2 pi) and M = E - e sin E are formed with the bits that keep a small
            // 2 pi - E whole: just before the pericentre of a nearly parabolic orbit the
            // position turns on the last digits of M.
            const mp_bitcnt_t wide = newM.get_prec() + 64;
            Double ecc(atan2(esinE, ecosE), wide);
            if (ecc < 0) {
                ecc += twopi();
            }
            if (ecc >= twopi()) {
                ecc -= twopi();
            }
            // tan(nu) = sqrt(1 - e^2) sin E / (cos E - e), both scaled by e.
            nu = angleOf(sqrt(one() - newE * newE) * esinE, ecosE - newE * newE);
            newM = Double(ecc - esinE, wide);
        }
    } else {
        // Hyperbola: a = mu / (2 energy) > 0, e^2 = 1 + h^2 / (mu a).
        newA = mu / (2 * energy);
        const Double x = h2 / (mu * newA);
        if (x <= epsilon()) {
            // A radial trajectory: no conic, no pericentre, no true anomaly.
            VELK_ERROR(
                "no conic elements for a radial trajectory (h^2 / (mu a) = %Fg); elements left "
                "unchanged",
                x.get_mpf_t());
            return false;
        }
        // e - 1 = x / (1 + sqrt(1 + x)) without a difference of nearly equal numbers, and e
        // formed from it with the bits that keep e - 1 whole near the parabola.
        const mp_bitcnt_t wide = newE.get_prec() + 64;
        const Double eMinusOne(x / (one() + sqrt(Double(one() + x, wide))), wide);
        newE = Double(one() + eMinusOne, wide);
        // e sinh F = r.v / sqrt(mu a); F = asinh(sinh F), odd in r.v.
        const Double sinhF = rv / (newE * sqrt(mu * newA));
        const Double F = asinh(sinhF);
        // tan(nu / 2) = sqrt((e + 1) / (e - 1)) tanh(F / 2), tanh(F / 2) = sinh F / (1 + cosh F):
        // no difference of nearly equal numbers, whatever e.
        const Double coshF = sqrt(one() + sinhF * sinhF);
        nu = 2 * atan2(sqrt(newE + one()) * sinhF, sqrt(eMinusOne) * (one() + coshF));
        if (nu < 0) {
            nu += twopi();
        }
        if (abs(F) < one()) {
            // e sinh F - F = (e - 1) sinh F + (sinh F - F): near the pericentre of a nearly
            // parabolic orbit a sum of two small terms, not a difference of two near F.
            newM = eMinusOne * sinhF + hyperbolicTail(F, true);
        } else {
            newM = newE * sinhF - F;
        }
    }

    newPericenter = u - nu;
    if (newPericenter < 0) {
        newPericenter += twopi();
    }
    newPericenter = fmod(newPericenter, twopi());

    a = newA;
    e = newE;
    i = newI;
    node = newNode;
    pericenter = newPericenter;
    M = newM;
    return true;
}

bool Orbit::compute(const Body* b, const Body* referenceBody, BodyGroup* bodyGroup, const Time& t) {
    if (b == referenceBody) {
        return false;
    }
    Vector rb, vb, rref, vref;
    if (bodyGroup == nullptr || !bodyGroup->getInterpolatedPosVel(rb, vb, b, t)
        || !bodyGroup->getInterpolatedPosVel(rref, vref, referenceBody, t)) {
        VELK_DEBUG("orbit problems");
        return false;
    }
    const Vector dr = rb - rref;
    const Vector dv = vb - vref;

    // Gravitational parameter of the pair, at the precision of the member it goes to;
    // radiation pressure (beta) weakens the attraction of the reference body it applies to by
    // lowering the body's own share. Stored only when the elements are.
    const Double& muReference = referenceBody->getMu();
    const Double& muBody = b->getMu();
    Double pairMu(0, mu.get_prec());
    if (referenceBody == b->betaReferenceBody.get()) {
        VELK_DEBUG("beta-orbit...");
        const Double& beta = b->beta.getRef();
        pairMu = (one() - beta) * muBody + muReference;
    } else {
        pairMu = muBody + muReference;
    }
    if (!compute(dr, dv, pairMu)) {
        return false;
    }
    mu = pairMu;
    return true;
}

Double Orbit::eccentricAnomaly(const Double& e, const Double& M) {
    if (e >= one()) {
        VELK_WARNING(
            "static velk::Orbit::eccentricAnomaly(e,M) called with eccentricity = %Fg (greater "
            "than 1.0); returning M.",
            e.get_mpf_t());
        return M;
    }
    Double E, sinE, cosE;
    solveKepler(e, M, E, sinE, cosE);
    return E;
}

Double Orbit::currentEccentricAnomaly() const {
    return eccentricAnomaly(e, M);
}

bool Orbit::relativeState(Vector& relativePosition, Vector* relativeVelocity) const {
    if (a == 0) {
        VELK_ERROR("no position on an orbit with a = 0; vectors left unchanged");
        return false;
    }
    refreshAngleMemo(pericenter, memoPericenter, memoSinPericenter, memoCosPericenter);
    refreshAngleMemo(node, memoNode, memoSinNode, memoCosNode);
    refreshAngleMemo(i, memoI, memoSinI, memoCosI);
    const Double& sw = memoSinPericenter;
    const Double& cw = memoCosPericenter;
    const Double& sn = memoSinNode;
    const Double& cn = memoCosNode;
    const Double& si = memoSinI;
    const Double& ci = memoCosI;

    // Unit vectors towards the pericentre (P) and 90 degrees ahead of it (Q), kept while the
    // six sines and cosines they are made of are (value and precision) what they were made of.
    OrientationMemo& pq = memoOrientation_;
    const bool held = pq.valid && keyHolds(pq.sw, sw) && keyHolds(pq.cw, cw) && keyHolds(pq.sn, sn)
                      && keyHolds(pq.cn, cn) && keyHolds(pq.si, si) && keyHolds(pq.ci, ci);
    if (!held) {
        const Double swci = sw * ci;
        const Double cwci = cw * ci;
        keepIn(pq.px, cw * cn - swci * sn);
        keepIn(pq.py, cw * sn + swci * cn);
        keepIn(pq.pz, sw * si);
        keepIn(pq.qx, -(sw * cn) - cwci * sn);
        keepIn(pq.qy, cwci * cn - sw * sn);
        keepIn(pq.qz, cw * si);
        setKey(pq.sw, sw);
        setKey(pq.cw, cw);
        setKey(pq.sn, sn);
        setKey(pq.cn, cn);
        setKey(pq.si, si);
        setKey(pq.ci, ci);
        pq.valid = true;
    }
    const Double& px = pq.px;
    const Double& py = pq.py;
    const Double& pz = pq.pz;
    const Double& qx = pq.qx;
    const Double& qy = pq.qy;
    const Double& qz = pq.qz;

    // Position (x, y) and velocity (vx, vy) in the orbital plane along P and Q.
    Double x, y, vx, vy;
    if (e < one()) {
        Double E, sinE, cosE;
        solveKepler(e, M, E, sinE, cosE);
        if (!(memoE.isSet() && memoE.getRef() == e)) {
            memoE.set(e);
            memoSqrtOneMinusE2 = sqrt(one() - e * e);
        }
        const Double& w = memoSqrtOneMinusE2;
        x = a * (cosE - e);
        const Double aw = a * w;
        y = aw * sinE;
        if (relativeVelocity != nullptr) {
            if (!(memoMu.isSet() && memoA.isSet() && memoMu.getRef() == mu
                  && memoA.getRef() == a)) {
                memoMu.set(mu);
                memoA.set(a);
                memoSqrtMuA = sqrt(abs(mu * a));
            }
            const Double& s = memoSqrtMuA;
            // k s = sqrt(mu a) / r, the speed scale at the current distance r = a (1 - e cos E).
            const Double ks = s / (a * (one() - e * cosE));
            vx = -ks * sinE;
            vy = ks * w * cosE;
        }
    } else if (e <= 1.0) {
        // Parabola, a = pericentre distance: Barker's equation D + D^3 / 3 = M for
        // D = tan(nu / 2), odd in M; solved on |M| so that large negative M keeps its digits.
        const Double absM = abs(M);
        Double D;
        if (absM < literalParabolicSeries()) {
            const Double M2 = M * M;
            D = M * (one() - (M2 / three()) * (one() - M2));
        } else {
            const Double B =
                cbrt(literalHalf() * (three() * absM + sqrt(literalNine() * absM * absM + 4)));
            D = B - one() / B;
            if (M < 0) {
                D = -D;
            }
        }
        const Double D2 = D * D;
        x = a * (one() - D2);
        y = 2 * a * D;
        if (relativeVelocity != nullptr) {
            const Double s = sqrt(abs(2 * mu * a));
            const Double ks = s / (a * (one() + D2));
            vx = -ks * D;
            vy = ks;
        }
    } else {
        // Hyperbola: e sinh F - F = M, F of the sign of M; the mean anomaly is not periodic.
        Double F;
        if (M >= 0) {
            F = log(2 * M / e + literalOnePointEight());
        } else {
            F = -log(-2 * M / e + literalOnePointEight());
        }
        // Near the pericentre of a nearly parabolic orbit e sinh F - F and e cosh F - 1 are small
        // differences of numbers near F and near one; they are formed as
        // (e - 1) sinh F + (sinh F - F) and (e - 1) + e (cosh F - 1) instead, with e - 1 exact
        // (it needs no more bits than e has) and the two tails from their series.
        const Double eMinusOne = e - one();
        Double sinhF, sinhMinusF, coshMinusOne, f, f1, f2, f3, d1, d2, d3;
        int count = 0;
        do {
            hyperbolicFunctions(F, sinhF, sinhMinusF, coshMinusOne);
            f = eMinusOne * sinhF + sinhMinusF - M;
            f1 = eMinusOne + e * coshMinusOne;
            f2 = e * sinhF;
            f3 = f1 + one();
            d1 = -f / f1;
            d2 = -f / (f1 + d1 * f2 / 2);
            d3 = -f / (f1 + d2 * f2 / 2 + d2 * d2 * f3 / literalSix());
            F += d3;
            ++count;
        } while (abs(d3) > epsilon() && count < kHyperbolicMaxIterations);
        hyperbolicFunctions(F, sinhF, sinhMinusF, coshMinusOne);
        const Double w = sqrt(eMinusOne * (e + one()));
        x = a * (eMinusOne - coshMinusOne);
        y = a * w * sinhF;
        if (relativeVelocity != nullptr) {
            const Double s = sqrt(abs(mu * abs(a)));
            const Double ks = s / (a * (eMinusOne + e * coshMinusOne));
            vx = -ks * sinhF;
            vy = ks * (coshMinusOne + one()) * w;
        }
    }

    // Written in place (each component truncated to the vector's precision), then the cached
    // lengths dropped.
    Double& scratch = pq.scratch;
    assignSumOfProducts(relativePosition.x, scratch, x, px, y, qx);
    assignSumOfProducts(relativePosition.y, scratch, x, py, y, qy);
    assignSumOfProducts(relativePosition.z, scratch, x, pz, y, qz);
    relativePosition.componentsChanged();
    if (relativeVelocity != nullptr) {
        assignSumOfProducts(relativeVelocity->x, scratch, vx, px, vy, qx);
        assignSumOfProducts(relativeVelocity->y, scratch, vx, py, vy, qy);
        assignSumOfProducts(relativeVelocity->z, scratch, vx, pz, vy, qz);
        relativeVelocity->componentsChanged();
    }
    return true;
}

bool Orbit::relativePosVel(Vector& relativePosition, Vector& relativeVelocity) const {
    return relativeState(relativePosition, &relativeVelocity);
}

bool Orbit::relativePosition(Vector& relativePosition) const {
    return relativeState(relativePosition, nullptr);
}

}  // namespace velk
