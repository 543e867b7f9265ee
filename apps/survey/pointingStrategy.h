#ifndef SURVEY_POINTINGSTRATEGY_H
#define SURVEY_POINTINGSTRATEGY_H

#include "survey/doubleDecision.h"
#include "survey/telescope.h"
#include "velk/double.h"
#include "velk/time.h"
#include "velk/vector.h"

#include <osg/Vec3d>
#include <vector>

// What both pointing strategies (OppositionTelescope, SieveTelescope) share, once
// Telescope::sampleTP has admitted the telescope (Telescope::admitted): the sky test of a
// candidate direction and the recording of a chosen pointing.
namespace pointing {

// Depth margin of the overlap rule, magnitudes: a past field of a telescope at least this much
// shallower than the choosing one never blocks it.
// Returned:  Double  1.05, the decimal parsed at the default precision
const velk::Double& depthMargin_MAG();

// The sky test of a candidate direction c for a telescope:
//   Z . c > cosMaxZenithDistanceAngle (strict: exactly at the zenith limit fails),
//   unit(L - O) . c < cosMinMoonDistanceAngle (strict: exactly at the Moon limit fails),
//   and no past pointing p of a telescope T of the list (the choosing one included) with
//   T.limitingMagnitude + 1.05 > this.limitingMagnitude (strict) lies inside the candidate's
//   field: p.u . c > this.cosFieldRadius rejects c.
// Given:     telescope   the choosing telescope
//            telescopes  the whole list, whose past pointings may block the field
//            c           candidate unit direction, ecliptic frame
//            Z           zenith unit vector, ecliptic frame
//            moonDirection  unit(L - O), the Moon seen from the observer
// Returned:  bool        true when the candidate passes
bool passesSkyTest(const Telescope& telescope, const TelescopeList& telescopes,
                   const velk::Vector& c, const velk::Vector& Z, const velk::Vector& moonDirection);

// The sky test of one telescope at one time, for a search that tests many candidates: the
// zenith, the Moon's direction and the blocking past pointings (those of the telescopes that
// may block this one) are found once and copied into C doubles, and each comparison of a
// candidate is decided in C doubles when its two sides are far apart (doubleDecision.h), in
// Doubles otherwise. It passes exactly the candidates that passesSkyTest passes. It reads the
// telescopes' past pointings, which must not change while it is in use.
class SkyTest {
public:
    // Given:     as for passesSkyTest
    SkyTest(const Telescope& telescope, const TelescopeList& telescopes, const velk::Vector& Z,
            const velk::Vector& moonDirection);

    // Returned:  bool  passesSkyTest(telescope, telescopes, c, Z, moonDirection)
    bool passes(const velk::Vector& c) const;
    // The same, with the candidate's C double copy (velk::Vector::toVec3d) and its length.
    bool passes(const velk::Vector& c, const osg::Vec3d& cCopy, double cLength) const;

    // The sky test of a candidate known only in C doubles, such as one computed in C doubles
    // beside its Double computation.
    // Given:     c      Vec3d   the candidate in C doubles
    //            error  double  a bound on |c - the Double candidate| (Euclidean)
    // Returned:  Decision  False when the Double candidate surely fails the test, True when it
    //                      surely passes, Unsure when only the Doubles can tell
    Decision decide(const osg::Vec3d& c, double error) const;

private:
    // A direction of the test with its C double copy.
    struct Direction {
        const velk::Vector* exact;
        osg::Vec3d copy;
        double length;
    };
    static Direction direction(const velk::Vector& v);

    const Telescope& telescope;
    Direction zenith, moon;
    std::vector<Direction> blocking;  // list order of the telescopes, then history order
    double cosMaxZenithDistanceAngle, cosMinMoonDistanceAngle, cosFieldRadius;
};

// Records a chosen pointing: direction c at the pointing's time (already set to the step's
// time), a copy in the telescope's history, that time as its latest observing step, and a line
// of its pointing log.
// Given:     sky  what the site sees (the Sun and the observer go into the log line)
void recordSuccess(Telescope& telescope, TP& pointing, const velk::Vector& c, const SiteSky& sky);

}  // namespace pointing

#endif
