#include <benchmark/benchmark.h>

#include "velk/double.h"

namespace {

// A product of two 64-bit Doubles: the unit of cost of everything else.
void BM_DoubleProduct(benchmark::State& state) {
    const velk::Double a("1.2345678901234567");
    const velk::Double b("7.6543210987654321");
    for (auto _ : state) {
        velk::Double p = a * b;
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_DoubleProduct);

}  // namespace
