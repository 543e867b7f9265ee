// One step of the sieve strategy (Telescope::sampleTP of the example's sieve telescope at Mount
// Lemmon) over 5,000 synthetic NEOs under the real DE405 sky: on the first night of a survey,
// with empty logs, and on its 30th night, with a month of sightings in every NEO's log (0 to
// 12, 6 on average: the rate of the example survey). Each iteration is the next observing
// step of the night, 300 s after the one before, so the NEOs' position caches and the
// telescope's past fields are those of a night in progress.

#include "support/testData.h"
#include "survey/neoFixtures.h"
#include "survey/sieveTelescope.h"
#include "survey/startup.h"
#include "survey/step.h"
#include "survey/telescopeList.h"
#include "surveyBenchSupport.h"

#include <gsl/gsl_rng.h>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

double threadCpuSeconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

const char* const kTelescopes[] = {"MaunaKea", "MtLemmon", "KittPeak"};
const char* const kLimitingMagnitudes[] = {"21.5", "21.0", "19.5"};

// A month of sightings before the night starting at day: 0 to 12 per NEO, at night k of the
// month by one of the example's telescopes, with the distances and phase angles of NEOs seen
// from the Earth (0.05 to 0.6 AU from the observer, 0.9 to 1.6 AU from the Sun, 10 to 90
// degrees).
void addMonthOfSightings(NEOList& neos, const velk::Time& J2000, int day) {
    gsl_rng* r = gsl_rng_alloc(gsl_rng_gfsr4);
    gsl_rng_set(r, 30);
    for (const osg::ref_ptr<NEO>& neo : neos) {
        SyntheticNEO& synthetic = static_cast<SyntheticNEO&>(*neo);
        const int count = static_cast<int>(gsl_rng_uniform_int(r, 13));
        for (int k = 0; k < count; ++k) {
            const int telescope = static_cast<int>(gsl_rng_uniform_int(r, 3));
            const velk::Time t = J2000 + velk::Time(day - 30 + k * 30 / (count + 1), 8, 0, 0, 0);
            synthetic.logEntries[NEOLogKey(t, kTelescopes[telescope])] =
                survey_test::syntheticEntry(velk::Double(0.05 + 0.55 * gsl_rng_uniform(r)),
                                            velk::Double(0.9 + 0.7 * gsl_rng_uniform(r)),
                                            velk::Double(10 + 80 * gsl_rng_uniform(r)),
                                            velk::Double(kLimitingMagnitudes[telescope]),
                                            kTelescopes[telescope]);
        }
    }
    gsl_rng_free(r);
}

void BM_SieveStep5000(benchmark::State& state) {
    const int night = static_cast<int>(state.range(0));
    const test_support::DataFile kernel = test_support::dataFile("de405.bsp");
    if (!kernel) {
        state.SkipWithError(kernel.missing.c_str());
        return;
    }
    const bench_support::WorkingFolder folder("sieve-bench");
    if (!folder.isMade()) {
        state.SkipWithError("cannot make a temporary directory");
        return;
    }
    for (const char* name : {"param.conf", "obscode.dat"}) {
        fs::copy_file(fs::path(VELK_SOURCE_DIR "/examples/quickstart") / name,
                      folder.path() / name);
    }
    std::ofstream(folder.path() / "syntheticNEO.gen") << "5000 101\n";
    const int firstDay = 3016;
    std::ofstream(folder.path() / "telescope.conf")
        << "2 3016 3046 22 21.0 2.5 60 30 40 1 60 5 G96 MtLemmon\n";

    SurveyRun run;
    bench_support::startRun(run, kernel.path);
    RequestList synthetic;
    FileReports reports("syntheticNEO.gen");
    readRequests("syntheticNEO.gen", synthetic, reports);
    RequestTable requests;
    generatePopulation(Population::Synthetic, synthetic, *run.parameters, run.J2000, requests,
                       run.syntheticNEOs, reports);
    buildBodies(run);
    readTelescope(run.telescopes, "telescope.conf");
    openPointingLogs(run.telescopes);
    Telescope& telescope = *run.telescopes.front();
    const int day = firstDay + night - 1;
    if (night > 1) {
        addMonthOfSightings(run.syntheticNEOs, run.J2000, day);
    }

    // The first observing step of the night: dark, with the Moon far enough from full.
    velk::Time t = run.J2000 + velk::Time(day, 0, 0, 0, 0);
    const velk::Time step(0, 0, 0, 300, 0);
    SiteSky sky = siteSky(run, telescope, t);
    while (!(passesDarknessGate(sky.sunAltitude_DEG)
             && passesMoonGate(sky.moonPhase_RAD, telescope.minMoonPhase_DEG))) {
        t += step;
        sky = siteSky(run, telescope, t);
    }

    // Each step timed by the CPU time of the thread; the median step is the figure to read.
    int found = 0;
    std::vector<double> steps_ms;
    for (auto _ : state) {
        TP pointing;
        const double start = threadCpuSeconds();
        const Sampling sampling = telescope.sampleTP(pointing, t, run.telescopes, run.syntheticNEOs,
                                                     run.threshold, sky, run.cacheNEOVector);
        const double elapsed = threadCpuSeconds() - start;
        state.SetIterationTime(elapsed);
        steps_ms.push_back(1e3 * elapsed);
        found += sampling == Sampling::Found ? 1 : 0;
        t += step;
        sky = siteSky(run, telescope, t);
    }
    state.counters["found"] = found;
    state.counters["first_ms"] = steps_ms.empty() ? 0 : steps_ms.front();
    std::sort(steps_ms.begin(), steps_ms.end());
    state.counters["median_ms"] = steps_ms.empty() ? 0 : steps_ms[steps_ms.size() / 2];
    state.counters["NEOs"] = static_cast<double>(run.syntheticNEOs.size());
}
BENCHMARK(BM_SieveStep5000)
    ->Arg(1)
    ->Arg(30)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(25);

}  // namespace
