// The start-up's cost per line of its inputs: request files of many requests that ask for no
// NEO, and earlier records replayed into the log of one NEO. Both should grow with the lines,
// not with their square or with work that the lines do not ask for.

#include "solarSystem/calendar.h"
#include "survey/startup.h"
#include "surveyBenchSupport.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// The example's survey parameters.
osg::ref_ptr<ParameterFile> exampleParameters() {
    osg::ref_ptr<ParameterFile> p = new ParameterFile;
    p->read(VELK_SOURCE_DIR "/examples/quickstart/param.conf");
    return p;
}

// Reads, checks and generates a "realNEO.gen" of state.range(0) requests of 0 NEOs, each with
// a seed of its own.
void BM_StartUpRequestsOfNoNEO(benchmark::State& state) {
    const bench_support::WorkingFolder folder("startup-bench");
    if (!folder.isMade()) {
        state.SkipWithError("cannot make a temporary directory");
        return;
    }
    {
        std::ofstream requests("realNEO.gen");
        for (int seed = 1; seed <= state.range(0); ++seed) {
            requests << "0 " << seed << "\n";
        }
    }
    const osg::ref_ptr<ParameterFile> parameters = exampleParameters();
    for (auto _ : state) {
        RequestList real;
        FileReports reports("realNEO.gen");
        readRequests("realNEO.gen", real, reports);
        checkRequests("realNEO.gen", real, reports, RequestList());
        RequestTable table;
        NEOList neos;
        generatePopulation(Population::Real, real, *parameters, velkSolarSystem::J2000(), table,
                           neos, reports);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StartUpRequestsOfNoNEO)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// Replays state.range(0) records of one real NEO, each at a time of its own, into a NEO with an
// empty log; the NEO's log file is written anew each time.
void BM_ReplayManyRecordsOfOneNEO(benchmark::State& state) {
    const bench_support::WorkingFolder folder("replay-bench");
    if (!folder.isMade()) {
        state.SkipWithError("cannot make a temporary directory");
        return;
    }
    const velk::Time j2000 = velkSolarSystem::J2000();
    {
        std::ofstream records("NEO.real.log");
        for (int k = 1; k <= state.range(0); ++k) {
            const velk::Time t = j2000 + velk::Time::fromMicroseconds(velk::Z(k) * 1000000);
            records << t.getZ().get_str() << "          5          3 0.500000000 A\r\n";
        }
    }
    const velk::Time stop = j2000 + velk::Time(10, 0, 0, 0, 0);
    for (auto _ : state) {
        state.PauseTiming();
        std::remove("NEO.5.3.log");
        NEOList neos{new RealNEO(3, 5)};
        state.ResumeTiming();
        replayRecords(Population::Real, "NEO.real.log", neos, j2000, stop);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReplayManyRecordsOfOneNEO)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
