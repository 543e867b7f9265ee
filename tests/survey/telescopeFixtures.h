#ifndef TESTS_SURVEY_TELESCOPEFIXTURES_H
#define TESTS_SURVEY_TELESCOPEFIXTURES_H

// What the tests of the telescopes and their strategies share: times, opposition telescopes
// built directly and the deviates of a fresh generator.

#include "survey/oppositionTelescope.h"
#include "velk/rng.h"

#include <gsl/gsl_rng.h>

#include <string>

namespace survey_test {

inline velk::Time seconds(long s) {
    return velk::Time(0, 0, 0, s, 0);
}

inline velk::Time microseconds(long us) {
    return velk::Time(0, 0, 0, 0, us);
}

// A telescope with its pointing log open, as the start-up leaves every telescope before the
// first step (openPointingLogs).
template <class T>
osg::ref_ptr<T> opened(T* telescope) {
    osg::ref_ptr<T> held(telescope);
    held->openPointingLog();
    return held;
}

// An opposition telescope built directly, its pointing log open: limiting magnitude 20.5, field 2 degrees, zenith limit
// 60, Moon distance 30, Moon phase 90 degrees.
inline osg::ref_ptr<OppositionTelescope> makeTelescope(
    const std::string& name, const velk::Time& tStart, const velk::Time& tStop,
    int recycleTime_DAY = 1, int dutyCycle_SEC = 30, int dutyCycleMultiplicity = 4,
    const std::string& obscode = "568", int randomSeed = 1) {
    return opened(new OppositionTelescope(tStart, tStop, velk::Double("20.5"), velk::Double("2"),
                                          velk::Double("60"), velk::Double("30"),
                                          velk::Double("90"), recycleTime_DAY, dutyCycle_SEC,
                                          dutyCycleMultiplicity, obscode, name, randomSeed));
}

// An opposition telescope: window 1000 s to 100000 s, field 2 degrees, zenith limit 60, Moon
// distance 30, Moon phase 90 degrees, duty-cycle step 30 s x 4 = 120 s; its pointing log open.
inline osg::ref_ptr<OppositionTelescope> makeOpposition(const std::string& name,
                                                        const char* limitingMagnitude = "20.5",
                                                        int randomSeed = 1) {
    return opened(new OppositionTelescope(seconds(1000), seconds(100000),
                                          velk::Double(limitingMagnitude), velk::Double("2"),
                                          velk::Double("60"), velk::Double("30"),
                                          velk::Double("90"), 1, 30, 4, "568", name, randomSeed));
}

// The k-th uniform deviate (1-based) of a fresh gfsr4 generator with the given seed.
inline double deviate(int seed, int k) {
    osg::ref_ptr<velk::RNG> reference = new velk::RNG(seed);
    double value = 0;
    for (int i = 0; i < k; ++i) {
        value = gsl_rng_uniform(reference->getRNG());
    }
    return value;
}

}  // namespace survey_test

#endif
