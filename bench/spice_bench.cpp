#include "solarSystem/calendar.h"
#include "spice/spice.h"
#include "support/testData.h"
#include "velk/time.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

// One state relative to the solar-system barycentre in ECLIPJ2000 through the ephemeris
// bridge: the mutex, the ephemeris-time conversion and the conversion of the six components
// from km and km/s into metres and metres per second. Times move by 1000.5 s a call.
void stateThroughBridge(benchmark::State& state, const char* body) {
    static const test_support::DataFile kernel = [] {
        test_support::DataFile found = test_support::dataFile("de405.bsp");
        if (found) {
            velkSPICE::SPICE::obj()->loadKernel(found.path);
        }
        return found;
    }();
    if (!kernel) {
        state.SkipWithError(kernel.missing.c_str());
        return;
    }
    const velk::Time step(velk::Z(0), velk::Z(0), velk::Z(0), velk::Z(1000), velk::Z(500000));
    velk::Time t = velkSolarSystem::J2000();
    velk::Vector r, v;
    for (auto _ : state) {
        velkSPICE::SPICE::obj()->getPosVel(body, t, "SSB", r, v);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(v);
        t += step;
    }
}

void BM_SpiceStateSun(benchmark::State& state) {
    stateThroughBridge(state, "SUN");
}
void BM_SpiceStateEarth(benchmark::State& state) {
    stateThroughBridge(state, "EARTH");
}
void BM_SpiceStateMoon(benchmark::State& state) {
    stateThroughBridge(state, "MOON");
}
BENCHMARK(BM_SpiceStateSun);
BENCHMARK(BM_SpiceStateEarth);
BENCHMARK(BM_SpiceStateMoon);

}  // namespace
