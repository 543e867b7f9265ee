#include "spk/ephemeris.h"
#include "support/testData.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

// One state relative to the solar-system barycentre in ECLIPJ2000 through the SPK reader, with
// the real DE405 kernel, at times that move by 1000.5 s a call (so every record is reached).
void stateThroughReader(benchmark::State& state, const char* body) {
    const test_support::DataFile kernel = test_support::dataFile("de405.bsp");
    if (!kernel) {
        state.SkipWithError(kernel.missing.c_str());
        return;
    }
    velkSPK::Ephemeris ephemeris;
    ephemeris.load(kernel.path);
    double et_s = 0.0;
    for (auto _ : state) {
        const velkSPK::State s = ephemeris.state(body, et_s, "ECLIPJ2000", "NONE", "SSB");
        benchmark::DoNotOptimize(s);
        et_s += 1000.5;
        if (et_s > 1.5e9) {
            et_s = 0.0;
        }
    }
}

void BM_SpkStateSun(benchmark::State& state) {
    stateThroughReader(state, "SUN");
}
void BM_SpkStateEarth(benchmark::State& state) {
    stateThroughReader(state, "EARTH");
}
void BM_SpkStateMoon(benchmark::State& state) {
    stateThroughReader(state, "MOON");
}
BENCHMARK(BM_SpkStateSun);
BENCHMARK(BM_SpkStateEarth);
BENCHMARK(BM_SpkStateMoon);

}  // namespace
