#include "velk/double.h"
#include "velk/matrix.h"
#include "velk/paul.h"
#include "velk/paulMoment.h"
#include "velk/shape.h"
#include "velk/vector.h"

#include <benchmark/benchmark.h>
#include <osg/ref_ptr>

namespace {

// Two triaxial ellipsoids (1000 x 700 x 500 m and 600 x 450 x 300 m) with Monte-Carlo moments
// to the order given (2, 4 or 6; 20 000 sample points each, made once before timing), turned
// against each other, 5 km apart. Each run reports the memory of a coefficient table built to
// the order the series need, twice the moment order ("table_bytes"; the entries are allocated
// when the table grows, computed or not).
struct Pair {
    osg::ref_ptr<velk::PaulMoment> p1, p2;
    velk::Matrix G2L1, G2L2;
    velk::Vector R;
};

Pair makePair(std::uint32_t order) {
    Pair pair;
    pair.p1 = new velk::PaulMoment(order);
    pair.p1->setShape(
        new velk::EllipsoidShape(velk::Double(1000), velk::Double(700), velk::Double(500)));
    pair.p1->computeUsingShape(20000, 11);
    pair.p2 = new velk::PaulMoment(order);
    pair.p2->setShape(
        new velk::EllipsoidShape(velk::Double(600), velk::Double(450), velk::Double(300)));
    pair.p2->computeUsingShape(20000, 23);
    pair.G2L1 = velk::Matrix::axisAngle(velk::Vector(1, 2, 3), velk::Double("0.7"));
    pair.G2L2 = velk::Matrix::axisAngle(velk::Vector(-0.4, 1, 0.2), velk::Double("2.1"));
    pair.R = velk::Vector(velk::Double(3000), velk::Double(-2500), velk::Double(3200));
    return pair;
}

// The memory of a coefficient table built to the order that a pair of the given order needs.
void reportTable(benchmark::State& state) {
    velk::Paul::t_lmnLMN table;
    table.resize(2 * static_cast<std::uint64_t>(state.range(0)));
    state.counters["table_bytes"] = static_cast<double>(table.memoryBytes());
}

void BM_PaulMutualPotential(benchmark::State& state) {
    const Pair pair = makePair(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        const velk::Double U =
            velk::Paul::mutualPotential(*pair.p1, pair.G2L1, *pair.p2, pair.G2L2, pair.R);
        benchmark::DoNotOptimize(U);
    }
    reportTable(state);
}
BENCHMARK(BM_PaulMutualPotential)->Arg(2)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_PaulMutualForce(benchmark::State& state) {
    const Pair pair = makePair(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        const velk::Vector F =
            velk::Paul::mutualForce(*pair.p1, pair.G2L1, *pair.p2, pair.G2L2, pair.R);
        benchmark::DoNotOptimize(F);
    }
    reportTable(state);
}
BENCHMARK(BM_PaulMutualForce)->Arg(2)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_PaulMutualTorque(benchmark::State& state) {
    const Pair pair = makePair(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        const velk::Vector T =
            velk::Paul::mutualTorque(*pair.p1, pair.G2L1, *pair.p2, pair.G2L2, pair.R);
        benchmark::DoNotOptimize(T);
    }
    reportTable(state);
}
BENCHMARK(BM_PaulMutualTorque)->Arg(2)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace
