/*
 * Creates the single Unit on demand and keeps it as the process-wide unit system. The constructor
 * fills the working SI constants from the parsed base values. recompute then derives G, MSun, c,
 * c2 and parsec in the current units from those copies. The scale getters map each unit code to SI
 * units per unit, and the length and mass scales read the stored constants. FromUnits converts a
 * quantity into the current units by raising the ratio of a unit's scale to the current unit's
 * scale to the given power.
 */
#include "velk/unit.h"

#include "velk/debug.h"

#include <mutex>

namespace velk {

// Stays null until obj() first runs. The destructor resets it only while it still points at the
// object being destroyed.
Unit* Unit::instance = nullptr;

Unit* Unit::obj() {
    // Created once, however many threads ask first.
    static std::mutex creation;
    // The lock covers both the null check and the creation, so two first callers cannot each build
    // an instance. Every later call takes the lock too.
    const std::lock_guard<std::mutex> lock(creation);
    if (instance == nullptr) {
        instance = new Unit();
    }
    return instance;
}

// SI values: G from CODATA 1986; masses and radii as used by the library's makers; the
// astronomical unit from the DE405 ephemeris; c exact by definition of the metre.
Unit::Unit()
    : timeUnit(SECOND),
      lengthUnit(M),
      massUnit(KG),
      baseG_SI_("6.67259e-11"),
      baseMSun_SI_("1.9889e30"),
      baseMJupiter_SI_("1.8989e27"),
      baseMEarth_SI_("5.9742e24"),
      baseMMoon_SI_("7.3483e22"),
      baseAU_SI_("1.49597870660e11"),
      baseC_SI_("299792458.0"),
      baseREarth_SI_("6378137.0"),
      baseRMoon_SI_("1737400.0") {
    // The working copies must be filled before recompute, because recompute reads G_SI, MSun_SI,
    // c_SI and AU_SI.
    copyBaseConstants();
    recompute();
}

Unit::~Unit() {
    // The static pointer is cleared only when it refers to this object, so destroying any other
    // Unit leaves the shared one reachable.
    if (instance == this) {
        instance = nullptr;
    }
}

void Unit::copyBaseConstants() {
    G_SI = baseG_SI_;
    MSun_SI = baseMSun_SI_;
    MJupiter_SI = baseMJupiter_SI_;
    MEarth_SI = baseMEarth_SI_;
    MMoon_SI = baseMMoon_SI_;
    AU_SI = baseAU_SI_;
    c_SI = baseC_SI_;
    REarth_SI = baseREarth_SI_;
    RMoon_SI = baseRMoon_SI_;
}

void Unit::recompute() {
    const Double T = getTimeScale();
    const Double L = getLengthScale();
    const Double Mass = getMassScale();
    // G [L^3 M^-1 T^-2] = G_SI T^2 L^-3 M, the scales being SI units per current unit.
    G = Double(G_SI * int_pow(T, 2)) * int_pow(L, -3) * int_pow(Mass, 1);
    MSun = MSun_SI / Mass;
    // Example: with kilometres and seconds, 299792458 / 1000 gives 299792.458 km per second.
    c = c_SI * T / L;
    c2 = c * c;
    // The distance at which one astronomical unit subtends one arcsecond.
    const Double arcsecond = (pi() / Double("180.0")) / Double("3600.0");
    // The arcsecond is split across the two halves of the baseline, giving parsec = AU / (2
    // sin(arcsecond / 2)). AU_SI is in metres, so parsec stays in metres whatever the current
    // units are.
    parsec = AU_SI / (Double("2.0") * sin(Double(arcsecond / Double("2.0"))));
}

Double Unit::getTimeScale(TimeUnit unit) const {
    switch (unit) {
        case YEAR:
            return Double("31557600.0");
        case DAY:
            return Double("86400.0");
        case HOUR:
            return Double("3600.0");
        case MINUTE:
            return Double("60.0");
        case SECOND:
            return Double("1.0");
        case MILLISECOND:
            return Double("1.0e-3");
        case MICROSECOND:
            return Double("1.0e-6");
    }
    // Reached only for a code outside the listed values, since every listed case returns.
    VELK_ERROR("returning dummy value");
    return Double("1.0");
}

Double Unit::getLengthScale(LengthUnit unit) const {
    // A code that no case matches leaves -1, which the check below reports and then returns.
    Double scale("-1.0");
    switch (unit) {
        case MPARSEC:
            scale = parsec * Double("1.0e6");
            break;
        case KPARSEC:
            scale = parsec * Double("1.0e3");
            break;
        case PARSEC:
            scale = parsec;
            break;
        case LY:
            // One Julian year of 31557600 s, the same seconds as the YEAR time scale.
            scale = c_SI * Double("31557600.0");
            break;
        case AU:
            scale = AU_SI;
            break;
        case EARTHMOON:
            scale = Double("3.844e8");
            break;
        case REARTH:
            scale = REarth_SI;
            break;
        case RMOON:
            scale = RMoon_SI;
            break;
        case KM:
            scale = Double("1000.0");
            break;
        case M:
            scale = Double("1.0");
            break;
        case CM:
            scale = Double("0.01");
            break;
    }
    if (scale < Double("0.0")) {
        VELK_ERROR("returning dummy value");
    }
    return scale;
}

Double Unit::getMassScale(MassUnit unit) const {
    Double scale("-1.0");
    switch (unit) {
        case MSUN:
            scale = MSun_SI;
            break;
        case MJUPITER:
            scale = MJupiter_SI;
            break;
        case MEARTH:
            scale = MEarth_SI;
            break;
        case MMOON:
            scale = MMoon_SI;
            break;
        case KG:
            scale = Double("1.0");
            break;
        case GRAM:
            scale = Double("0.001");
            break;
    }
    if (scale < Double("0.0")) {
        VELK_ERROR("returning dummy value");
    }
    return scale;
}

namespace {

// x (scale / current)^power, the ratio at the larger precision of the two scales.
Double scaled(const Double& x, const Double& scale, const Double& current, const Z& power) {
    // The ratio is formed at the finer of the two precisions, so neither scale loses digits before
    // the power is applied.
    const mp_bitcnt_t precision =
        scale.get_prec() > current.get_prec() ? scale.get_prec() : current.get_prec();
    const Double ratio(scale / current, precision);
    // Example: x = 2 given in KM with metres current gives a ratio of 1000. With power 1 the
    // result is 2000; with power -3 it is 2e-9.
    return Double(x * int_pow(ratio, power));
}

}  // namespace

Double FromUnits(const Double& x, Unit::LengthUnit unit, const Z& power) {
    // obj() creates the unit system on its first call, so these conversions work even before any
    // other code has touched Unit.
    const Unit* const units = Unit::obj();
    return scaled(x, units->getLengthScale(unit), units->getLengthScale(), power);
}

Double FromUnits(const Double& x, Unit::TimeUnit unit, const Z& power) {
    const Unit* const units = Unit::obj();
    return scaled(x, units->getTimeScale(unit), units->getTimeScale(), power);
}

Double FromUnits(const Double& x, Unit::MassUnit unit, const Z& power) {
    const Unit* const units = Unit::obj();
    return scaled(x, units->getMassScale(unit), units->getMassScale(), power);
}

}  // namespace velk
