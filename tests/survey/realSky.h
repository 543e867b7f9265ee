#ifndef TESTS_SURVEY_REALSKY_H
#define TESTS_SURVEY_REALSKY_H

#include "solarSystem/calendar.h"
#include "spice/spice.h"
#include "survey/Tarvic.h"

#include <filesystem>

namespace survey_test {

// Makes `run` a run state with the real ephemeris kernel and observatory table ("obscode.dat"
// copied into the working directory) and no NEOs: threshold 0.5, NEO directions cached, the
// Sun, the Earth and the Moon built. The caller adds telescopes and sets the times.
inline void prepareRunWithRealSky(SurveyRun& run) {
    std::filesystem::copy_file(VELK_SHARED_DATA_DIR "/obscode.dat", "obscode.dat",
                               std::filesystem::copy_options::overwrite_existing);
    velkSPICE::SPICE* spice = velkSPICE::SPICE::obj();
    spice->defaultObserver.set("SSB");
    spice->loadKernel(VELK_SHARED_DATA_DIR "/de405.bsp");
    run.J2000 = velkSolarSystem::J2000();
    run.threshold = velk::Double("0.5");
    run.cacheNEOVector = true;
    buildBodies(run);
}

}  // namespace survey_test

#endif
