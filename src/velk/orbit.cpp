#include "velk/orbit.h"

#include "velk/debug.h"

namespace velk {

namespace {

// Iteration caps of the Kepler solvers.
const int kLowEccentricityMaxIterations = 1024;
const int kHighEccentricityMaxIterations = 128;
const int kHyperbolicMaxIterations = 256;

// Decimal literals of the solvers, parsed once at the default precision.
const Double& literal(const char* text, Double& storage, bool& parsed) {
    if (!parsed) {
        storage = Double(text);
        parsed = true;
    }
    return storage;
}
#define VELK_ORBIT_LITERAL(name, text)       \
    const Double& name() {                   \
        static Double value;                 \
        static bool parsed = false;          \
        return literal(text, value, parsed); \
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
    static mp_bitcnt_t precision = 0;
    static long bits = 0;
    if (precision != mpf_get_default_prec()) {
        precision = mpf_get_default_prec();
        long exponent = 0;
        mpf_get_d_2exp(&exponent, epsilon().get_mpf_t());
        bits = 2 - exponent;
    }
    return bits;
}

bool negligible(const Double& term, const Double& sum, long bits) {
    if (term == 0) {
        return true;
    }
    if (sum == 0) {
        return false;
    }
    long termExponent = 0;
    long sumExponent = 0;
    mpf_get_d_2exp(&termExponent, term.get_mpf_t());
    mpf_get_d_2exp(&sumExponent, sum.get_mpf_t());
    return termExponent <= sumExponent - bits;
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
            cosDone = negligible(term, cosX, bits);
        } else {
            if (negative) {
                sinX -= term;
            } else {
                sinX += term;
            }
            sinDone = negligible(term, sinX, bits);
        }
    }
}

// Sine and cosine of any angle: reduced by whole quarter turns to within pi/4 of a multiple of
// pi/2, then summed by sincosSeries. Same accuracy as sin and cos of the library (a relative
// epsilon), at a fraction of their cost; used where the propagation needs both of one angle.
void fastSincos(const Double& angle, Double& sinAngle, Double& cosAngle) {
    Double quarters = angle / halfpi();
    quarters += literalHalf();
    mpf_floor(quarters.get_mpf_t(), quarters.get_mpf_t());
    if (!mpf_fits_slong_p(quarters.get_mpf_t())) {
        // Far beyond any turn count the survey meets: the library's own reduction.
        sincos(angle, sinAngle, cosAngle);
        return;
    }
    const long q = mpf_get_si(quarters.get_mpf_t());
    const Double reduced = angle - quarters * halfpi();
    Double s, c;
    sincosSeries(reduced, s, c);
    switch (((q % 4) + 4) % 4) {
        case 0:
            sinAngle = s;
            cosAngle = c;
            break;
        case 1:
            sinAngle = c;
            cosAngle = -s;
            break;
        case 2:
            sinAngle = -s;
            cosAngle = -c;
            break;
        default:
            sinAngle = -c;
            cosAngle = s;
            break;
    }
}

// Rotates the unit vector (cosAngle, sinAngle) by the angle step: on return it holds the cosine
// and sine of angle + step. Meant for the small corrections of an iteration, where a few terms
// of the series of the step replace a full evaluation at the new angle.
void rotate(const Double& step, Double& sinAngle, Double& cosAngle) {
    if (step == 0) {
        return;
    }
    Double sinStep, cosStep;
    sincosSeries(step, sinStep, cosStep);
    const Double s = sinAngle * cosStep + cosAngle * sinStep;
    cosAngle = cosAngle * cosStep - sinAngle * sinStep;
    sinAngle = s;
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
        int count = 0;
        Double f, f1, f2, f3, d1, d2, d3, Eprev;
        do {
            f2 = e * sinE;
            f3 = e * cosE;
            f = (E - f2) - M;
            f1 = one() - f3;
            d1 = -f / f1;
            d2 = -f / (f1 + d1 * f2 / 2);
            d3 = -f / (f1 + d2 * f2 / 2 + d2 * d2 * f3 / literalSix());
            Eprev = E;
            E += d3;
            ++count;
            rotate(E - Eprev, sinE, cosE);
        } while (abs(E - Eprev) > tolerance * (abs(E) + abs(M))
                 && count < kLowEccentricityMaxIterations);
        if (count >= kLowEccentricityMaxIterations) {
            VELK_ERROR("Orbit::eccentricAnomaly(...): max count reached");
        }
        return;
    }

    // High eccentricity: solve for the offset x = E - M' from the reduced anomaly M' in
    // [0, pi], starting from E = cbrt(6 M'), the solution near pericentre.
    Double reduced = fmod(literalTen() * twopi() + fmod(M, twopi()), twopi());
    const bool reflected = reduced > pi();
    if (reflected) {
        reduced = twopi() - reduced;
    }
    Double x = cbrt(literalSix() * reduced) - reduced;
    E = x;
    Double angle = x + reduced;  // x + M', the current eccentric anomaly
    Double s, c;
    fastSincos(angle, s, c);

    const Double tolerance = literalTen() * (abs(M) + twopi()) * eps;
    const Double third = one() / literalThree();
    int count = 0;
    Double es, ec, f, f1, d1, d2, d3, Eprev, xprev;
    do {
        es = e * s;
        ec = e * c;
        f = x - es;
        f1 = one() - ec;
        d1 = -f / f1;
        d2 = -f / (f1 + (literalHalf() * d1) * es);
        d3 = -f / (f1 + (literalHalf() * d2) * (es + third * ec * d2));
        xprev = x;
        x += d3;
        rotate(x - xprev, s, c);
        Eprev = E;
        E = x + reduced;
        ++count;
    } while (abs(E - Eprev) > tolerance + literalTen() * abs(E) * eps
             && count < kHighEccentricityMaxIterations);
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

// Copies an angle's key, sine and cosine into a memo when the key differs from the angle.
void refreshAngleMemo(const Double& angle, Cache<Double>& key, Double& sinMemo, Double& cosMemo) {
    if (key.isSet() && key.getRef() == angle) {
        return;
    }
    key.set(angle);
    sincos(angle, sinMemo, cosMemo);
}

}  // namespace

Orbit::Orbit() = default;
Orbit::Orbit(const Orbit& other) = default;
Orbit& Orbit::operator=(const Orbit& other) = default;
Orbit::~Orbit() = default;

Double Orbit::period() const {
    const Double a3 = abs(a * a * a);
    return sqrt(literalFour() * pi() * pi() * a3 / mu);
}

bool Orbit::compute(const Vector& relativePosition, const Vector& relativeVelocity,
                    const Double& mu) {
    const Vector& r = relativePosition;
    const Vector& v = relativeVelocity;

    // Angular momentum per unit mass and the orientation of the orbital plane.
    const Vector h(r.y * v.z - r.z * v.y, r.z * v.x - r.x * v.z, r.x * v.y - r.y * v.x);
    const Double& h2 = h.length2();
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
        node = 0;
        const bool retrograde = cosI < 0;
        i = retrograde ? pi() : zero();
        u = angleOf(r.y / rr, r.x / rr);
        if (retrograde && u != 0) {
            u = twopi() - u;
        }
    } else {
        i = angleOf(sinI, cosI);
        // Ascending node direction (-hy, hx) / hxy.
        node = angleOf(h.x / hxy, -h.y / hxy);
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
        a = literalHalf() * h2 / mu;
        e = 1;
        const Double D = rv / hLength;
        const Double D2 = D * D;
        nu = angleOf(2 * D, one() - D2);
        M = D * (one() + D2 / three());
    } else if (energy < 0) {
        // Ellipse. e sin E = r.v / sqrt(mu a), e cos E = 1 - r / a = r v^2 / mu - 1.
        a = -mu / (2 * energy);
        const Double e2 = one() - h2 / (mu * a);
        if (e2 <= epsilon()) {
            e = 0;
            nu = u;
            M = u;
        } else {
            const Double esinE = rv / sqrt(mu * a);
            const Double ecosE = rr * vsq / mu - one();
            e = sqrt(esinE * esinE + ecosE * ecosE);
            const Double ecc = angleOf(esinE, ecosE);
            // tan(nu) = sqrt(1 - e^2) sin E / (cos E - e), both scaled by e.
            nu = angleOf(sqrt(one() - e * e) * esinE, ecosE - e * e);
            M = ecc - esinE;
        }
    } else {
        // Hyperbola: a = mu / (2 energy) > 0, e^2 = 1 + h^2 / (mu a).
        a = mu / (2 * energy);
        const Double x = h2 / (mu * a);
        if (x <= epsilon()) {
            // Nearly radial: e taken as 1.
            e = 1;
            const Double q = h2 / (2 * mu);
            nu = acos(2 * q / rr - one());
            if (rv < 0) {
                nu = twopi() - nu;
            }
            Double c = (a + rr) / (a * e);
            if (c < 1) {
                c = 1;
            }
            const Double F = log(c + sqrt(c * c - one()));
            M = e * sinh(F) - F;
        } else {
            e = sqrt(one() + x);
            // e sinh F = r.v / sqrt(mu a); F = asinh(sinh F), odd in r.v.
            const Double sinhF = rv / (e * sqrt(mu * a));
            const Double coshF = sqrt(one() + sinhF * sinhF);
            Double F = log(abs(sinhF) + coshF);
            if (sinhF < 0) {
                F = -F;
            }
            // tan(nu) = sqrt(e^2 - 1) sinh F / (e - cosh F).
            nu = angleOf(sqrt(x) * sinhF, e - coshF);
            M = e * sinhF - F;
        }
    }

    pericenter = u - nu;
    if (pericenter < 0) {
        pericenter += twopi();
    }
    pericenter = fmod(pericenter, twopi());
    return true;
}

Double Orbit::eccentricAnomaly(const Double& e, const Double& M) {
    if (e >= one()) {
        // Formatted here: the channel's printf-format checking does not know GMP's %Fg.
        char text[64];
        gmp_snprintf(text, sizeof text, "%Fg", e.get_mpf_t());
        VELK_WARNING(
            "static velk::Orbit::eccentricAnomaly(e,M) called with eccentricity = %s (greater "
            "than 1.0); returning M.",
            text);
        return M;
    }
    Double E, sinE, cosE;
    solveKepler(e, M, E, sinE, cosE);
    return E;
}

Double Orbit::currentEccentricAnomaly() const {
    return eccentricAnomaly(e, M);
}

bool Orbit::relativePosVel(Vector& relativePosition, Vector& relativeVelocity) const {
    refreshAngleMemo(pericenter, memoPericenter, memoSinPericenter, memoCosPericenter);
    refreshAngleMemo(node, memoNode, memoSinNode, memoCosNode);
    refreshAngleMemo(i, memoI, memoSinI, memoCosI);
    const Double& sw = memoSinPericenter;
    const Double& cw = memoCosPericenter;
    const Double& sn = memoSinNode;
    const Double& cn = memoCosNode;
    const Double& si = memoSinI;
    const Double& ci = memoCosI;

    // Unit vectors towards the pericentre (P) and 90 degrees ahead of it (Q).
    const Double swci = sw * ci;
    const Double cwci = cw * ci;
    const Double px = cw * cn - swci * sn;
    const Double py = cw * sn + swci * cn;
    const Double pz = sw * si;
    const Double qx = -(sw * cn) - cwci * sn;
    const Double qy = cwci * cn - sw * sn;
    const Double qz = cw * si;

    // Position (x, y) and velocity (vx, vy) in the orbital plane along P and Q.
    Double x, y, vx, vy;
    if (e < one()) {
        Double E, sinE, cosE;
        solveKepler(e, M, E, sinE, cosE);
        if (!(memoE.isSet() && memoE.getRef() == e)) {
            memoE.set(e);
            memoSqrtOneMinusE2 = sqrt(one() - e * e);
        }
        if (!(memoMu.isSet() && memoA.isSet() && memoMu.getRef() == mu && memoA.getRef() == a)) {
            memoMu.set(mu);
            memoA.set(a);
            memoSqrtMuA = sqrt(abs(mu * a));
        }
        const Double& w = memoSqrtOneMinusE2;
        const Double& s = memoSqrtMuA;
        x = a * (cosE - e);
        const Double aw = a * w;
        y = aw * sinE;
        // k s = sqrt(mu a) / r, the speed scale at the current distance r = a (1 - e cos E).
        const Double ks = s / (a * (one() - e * cosE));
        vx = -ks * sinE;
        vy = ks * w * cosE;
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
        const Double s = sqrt(abs(2 * mu * a));
        const Double D2 = D * D;
        x = a * (one() - D2);
        y = 2 * a * D;
        const Double ks = s / (a * (one() + D2));
        vx = -ks * D;
        vy = ks;
    } else {
        // Hyperbola: e sinh F - F = M, F of the sign of M; the mean anomaly is not periodic.
        Double F;
        if (M >= 0) {
            F = log(2 * M / e + literalOnePointEight());
        } else {
            F = -log(-2 * M / e + literalOnePointEight());
        }
        Double expF, sinhF, coshF, f, f1, f2, f3, d1, d2, d3;
        int count = 0;
        do {
            expF = exp(F);
            sinhF = (expF - one() / expF) / 2;
            coshF = expF - sinhF;
            f2 = e * sinhF;
            f3 = e * coshF;
            f = f2 - F - M;
            f1 = f3 - one();
            d1 = -f / f1;
            d2 = -f / (f1 + d1 * f2 / 2);
            d3 = -f / (f1 + d2 * f2 / 2 + d2 * d2 * f3 / literalSix());
            F += d3;
            ++count;
        } while (abs(d3) > epsilon() && count < kHyperbolicMaxIterations);
        expF = exp(F);
        sinhF = (expF - one() / expF) / 2;
        coshF = expF - sinhF;
        const Double w = sqrt(e * e - one());
        const Double s = sqrt(abs(mu * abs(a)));
        x = a * (e - coshF);
        y = a * w * sinhF;
        const Double ks = s / (a * (e * coshF - one()));
        vx = -ks * sinhF;
        vy = ks * coshF * w;
    }

    relativePosition.set(x * px + y * qx, x * py + y * qy, x * pz + y * qz);
    relativeVelocity.set(vx * px + vy * qx, vx * py + vy * qy, vx * pz + vy * qz);
    return true;
}

}  // namespace velk
