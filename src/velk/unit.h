#ifndef VELK_UNIT_H
#define VELK_UNIT_H

#include "velk/double.h"

namespace velk {

// The process-wide unit system: the current units of time, length and mass (by default the
// second, the metre and the kilogram), the scale of every supported unit, and the physical
// constants the library needs, in SI and in the current units.
//
// Access: read Unit::instance and, when it is null, create the object first (Unit::obj() does
// exactly that, under a lock, so that threads asking at once all get the one object). The
// object lives for the rest of the run; its fields are read directly.
class Unit {
public:
    // Unit codes. Each kind is its own type, so a length code can never be passed where a time
    // code is meant (AU and SECOND share the value 5). Codes outside a table are invalid.
    enum TimeUnit : int {
        YEAR = 1,  // Julian year, 31557600 s
        DAY = 2,
        HOUR = 3,
        MINUTE = 4,
        SECOND = 5,
        MILLISECOND = 6,
        MICROSECOND = 7,
    };
    enum LengthUnit : int {
        MPARSEC = 1,
        KPARSEC = 2,
        PARSEC = 3,
        LY = 4,  // light year: c times one Julian year
        AU = 5,
        EARTHMOON = 6,  // mean Earth-Moon distance, 3.844e8 m
        REARTH = 7,
        RMOON = 8,
        KM = 9,
        M = 10,
        CM = 11,
    };
    enum MassUnit : int {
        MSUN = 1,
        MJUPITER = 2,
        MEARTH = 3,
        MMOON = 4,
        KG = 5,
        GRAM = 6,
    };

    // The one instance; null until first use.
    static Unit* instance;
    // Unit::instance, created first when it is null.
    static Unit* obj();

    // Current units second, metre, kilogram; constants parsed from their SI values.
    Unit();
    virtual ~Unit();
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    // Assigns the SI base constants to their working copies.
    void copyBaseConstants();
    // Derives G, MSun, c, c2 and parsec from the working copies and the current units.
    void recompute();

    // Seconds per time unit.
    // Given:     unit  TimeUnit  the unit code
    // Returned:  Double  seconds per unit
    // Notes:     an invalid code reports "returning dummy value" at error level and gives 1.
    Double getTimeScale(TimeUnit unit) const;
    // Metres per length unit.
    // Notes:     an invalid code reports "returning dummy value" at error level and gives -1.
    Double getLengthScale(LengthUnit unit) const;
    // Kilograms per mass unit.
    // Notes:     an invalid code reports "returning dummy value" at error level and gives -1.
    Double getMassScale(MassUnit unit) const;
    // Scales of the current units.
    Double getTimeScale() const { return getTimeScale(timeUnit); }
    Double getLengthScale() const { return getLengthScale(lengthUnit); }
    Double getMassScale() const { return getMassScale(massUnit); }
    // Gravitational constant in SI units, m^3 kg^-1 s^-2.
    Double getG_SI() const { return G_SI; }

    // Current units.
    TimeUnit timeUnit;
    LengthUnit lengthUnit;
    MassUnit massUnit;

    // Derived values in current units (equal to the SI values with the default units).
    Double G;       // gravitational constant, L^3 M^-1 T^-2
    Double MSun;    // solar mass, M
    Double c;       // speed of light, L T^-1
    Double c2;      // c squared
    Double parsec;  // metres per parsec (always in metres)

    // Working copies of the SI constants.
    Double G_SI;         // m^3 kg^-1 s^-2
    Double MSun_SI;      // kg
    Double MJupiter_SI;  // kg
    Double MEarth_SI;    // kg
    Double MMoon_SI;     // kg
    Double AU_SI;        // m
    Double c_SI;         // m s^-1
    Double REarth_SI;    // m, equatorial
    Double RMoon_SI;     // m

private:
    // SI base values, parsed once at construction.
    const Double baseG_SI_;
    const Double baseMSun_SI_;
    const Double baseMJupiter_SI_;
    const Double baseMEarth_SI_;
    const Double baseMMoon_SI_;
    const Double baseAU_SI_;
    const Double baseC_SI_;
    const Double baseREarth_SI_;
    const Double baseRMoon_SI_;
};

// A quantity x given in unit^power, expressed in the current units:
// x (scale(unit) / scale(current unit))^power.
// Given:     x      Double      the quantity in unit^power
//            unit   LengthUnit / TimeUnit / MassUnit  the unit it is given in
//            power  Z           the power of the unit in the quantity's dimension
// Returned:  Double  the quantity in current units
// Notes:     creates the unit system on first use; an invalid length or mass code scales by -1
//            (time: by 1) after its error line.
Double FromUnits(const Double& x, Unit::LengthUnit unit, const Z& power = Z(1));
Double FromUnits(const Double& x, Unit::TimeUnit unit, const Z& power = Z(1));
Double FromUnits(const Double& x, Unit::MassUnit unit, const Z& power = Z(1));

}  // namespace velk

#endif
