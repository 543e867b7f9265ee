#include "velk/double.h"
#include "velk/paulMoment.h"
#include "velk/shape.h"

#include <benchmark/benchmark.h>
#include <osg/ref_ptr>

namespace {

// Monte-Carlo moments of a homogeneous ball of radius 1 km to order 4 from 10^5 points of its
// bounding box (about 52 000 inside): four sampling passes, 35 moment statistics. Each call
// writes its debug lines (volume, notes) to standard error.
void BM_PaulMomentBallOrder4(benchmark::State& state) {
    const std::uint32_t N = static_cast<std::uint32_t>(state.range(0));
    const velk::Double r(1000);
    const osg::ref_ptr<velk::PaulMoment> pm = new velk::PaulMoment(4);
    pm->setShape(new velk::EllipsoidShape(r, r, r));
    for (auto _ : state) {
        const bool ok = pm->computeUsingShape(N, 12345);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_PaulMomentBallOrder4)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
