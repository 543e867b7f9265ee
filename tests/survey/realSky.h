#ifndef TESTS_SURVEY_REALSKY_H
#define TESTS_SURVEY_REALSKY_H

#include "solarSystem/calendar.h"
#include "spice/spice.h"
#include "support/testData.h"
#include "survey/Tarvic.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace survey_test {

// Makes `run` a run state with the real ephemeris kernel and observatory table ("obscode.dat"
// copied into the working directory) and no NEOs: threshold 0.5, NEO directions cached, the
// Sun, the Earth and the Moon built. The caller adds telescopes and sets the times.
inline void prepareRunWithRealSky(SurveyRun& run) {
    const velkTest::DataFile table = velkTest::dataFile("obscode.dat");
    ASSERT_TRUE(table) << table.missing;
    const velkTest::DataFile kernel = velkTest::dataFile("de405.bsp");
    ASSERT_TRUE(kernel) << kernel.missing;
    std::filesystem::copy_file(table.path, "obscode.dat",
                               std::filesystem::copy_options::overwrite_existing);
    velkSPICE::SPICE* spice = velkSPICE::SPICE::obj();
    spice->defaultObserver.set("SSB");
    spice->loadKernel(kernel.path);
    run.J2000 = velkSolarSystem::J2000();
    run.threshold = velk::Double("0.5");
    run.cacheNEOVector = true;
    buildBodies(run);
}

}  // namespace survey_test

#endif
