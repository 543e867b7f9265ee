#include "velk/double.h"
#include "velk/orbit.h"
#include "velk/vector.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

// A heliocentric orbit of eccentricity e (AU, AU/day), as the survey evaluates a NEO: the
// elements stay fixed and only the mean anomaly moves from call to call.
velk::Orbit neoOrbit(const char* e) {
    velk::Orbit orbit;
    orbit.a = velk::Double("1.7");
    orbit.e = velk::Double(e);
    orbit.i = velk::Double("0.35");
    orbit.node = velk::Double("2.1");
    orbit.pericenter = velk::Double("4.4");
    orbit.mu = velk::Double("2.959122082855911e-4");
    return orbit;
}

// Mean anomalies spread over a turn, as successive pointings see them.
const int kAnomalies = 64;
velk::Double anomaly(int k) {
    return velk::twopi() * (k % kAnomalies) / kAnomalies;
}

// Position and velocity of an elliptic orbit at a new mean anomaly per call, memo warm.
void BM_RelativePosVelElliptic(benchmark::State& state, const char* e) {
    velk::Orbit orbit = neoOrbit(e);
    std::vector<velk::Double> anomalies;
    for (int k = 0; k < kAnomalies; ++k) {
        anomalies.push_back(anomaly(k));
    }
    velk::Vector r, v;
    int k = 0;
    for (auto _ : state) {
        orbit.M = anomalies[k];
        orbit.relativePosVel(r, v);
        benchmark::DoNotOptimize(r);
        k = (k + 1) % kAnomalies;
    }
}
BENCHMARK_CAPTURE(BM_RelativePosVelElliptic, e_0_1, "0.1");
BENCHMARK_CAPTURE(BM_RelativePosVelElliptic, e_0_5, "0.5");
BENCHMARK_CAPTURE(BM_RelativePosVelElliptic, e_0_95, "0.95");

// Kepler's equation alone, both regimes.
void BM_EccentricAnomaly(benchmark::State& state, const char* text) {
    const velk::Double e(text);
    std::vector<velk::Double> anomalies;
    for (int k = 0; k < kAnomalies; ++k) {
        anomalies.push_back(anomaly(k));
    }
    int k = 0;
    for (auto _ : state) {
        velk::Double E = velk::Orbit::eccentricAnomaly(e, anomalies[k]);
        benchmark::DoNotOptimize(E);
        k = (k + 1) % kAnomalies;
    }
}
BENCHMARK_CAPTURE(BM_EccentricAnomaly, e_0_1, "0.1");
BENCHMARK_CAPTURE(BM_EccentricAnomaly, e_0_5, "0.5");
BENCHMARK_CAPTURE(BM_EccentricAnomaly, e_0_95, "0.95");

}  // namespace
