// One simulated night (day 3016 after J2000, 2008-04-05/06) of the example survey's three
// telescopes over its NEO populations (examples/quickstart/), with the real DE405 kernel.

#include "support/testData.h"
#include "survey/Tarvic.h"
#include "survey/startup.h"
#include "survey/telescopeList.h"
#include "surveyBenchSupport.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

void BM_SurveyExampleOneNight(benchmark::State& state) {
    const test_support::DataFile kernel = test_support::dataFile("de405.bsp");
    if (!kernel) {
        state.SkipWithError(kernel.missing.c_str());
        return;
    }
    const bench_support::WorkingFolder folder("survey-bench");
    if (!folder.isMade()) {
        state.SkipWithError("cannot make a temporary directory");
        return;
    }
    for (const fs::directory_entry& entry :
         fs::directory_iterator(VELK_SOURCE_DIR "/examples/quickstart")) {
        fs::copy_file(entry.path(), folder.path() / entry.path().filename());
    }

    SurveyRun run;
    // startRun reads param.conf from the working folder, so the example's files must be copied in
    // before it.
    bench_support::startRun(run, kernel.path);
    RequestList real, synthetic;
    FileReports realReports("realNEO.gen"), syntheticReports("syntheticNEO.gen");
    readRequests("realNEO.gen", real, realReports);
    readRequests("syntheticNEO.gen", synthetic, syntheticReports);
    RequestTable requests;
    generatePopulation(Population::Real, real, *run.parameters, run.J2000, requests, run.realNEOs,
                       realReports);
    generatePopulation(Population::Synthetic, synthetic, *run.parameters, run.J2000, requests,
                       run.syntheticNEOs, syntheticReports);
    // Both populations and the bodies are built once, outside the timed loop; only the telescopes
    // and the clock are reset per iteration.
    buildBodies(run);

    int steps = 0;
    for (auto _ : state) {
        // Telescopes are rebuilt from telescope.conf and their pointing logs reopened each
        // iteration, so every timed night starts from the same telescope state; this setup is
        // excluded from the timing.
        state.PauseTiming();
        run.telescopes.clear();
        readTelescope(run.telescopes, "telescope.conf");
        openPointingLogs(run.telescopes);
        // The run spans one whole day, from day 3016 after J2000 to day 3017.
        run.t = run.J2000 + velk::Time(3016, 0, 0, 0, 0);
        run.stopTime = run.J2000 + velk::Time(3017, 0, 0, 0, 0);
        state.ResumeTiming();
        // steps keeps only the last iteration's count; with Iterations(1) there is exactly one.
        steps = runMainLoop(run);
    }
    state.counters["steps"] = steps;
    // The counter adds the real and synthetic populations.
    state.counters["NEOs"] = static_cast<double>(run.realNEOs.size() + run.syntheticNEOs.size());
}
BENCHMARK(BM_SurveyExampleOneNight)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
