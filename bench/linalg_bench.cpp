#include "velk/matrix.h"
#include "velk/vector.h"

#include <benchmark/benchmark.h>

namespace {

// Components of the size of positions in AU and velocities in AU/day, at the default precision.
const velk::Vector& first() {
    static const velk::Vector v(velk::Double("0.9833018821716428"),
                                velk::Double("-0.1912340021238861"),
                                velk::Double("0.0000071332180095"));
    return v;
}

const velk::Vector& second() {
    static const velk::Vector v(velk::Double("1.2345678901234567"),
                                velk::Double("0.4567890123456789"),
                                velk::Double("-0.0312345678901234"));
    return v;
}

// a + b: a new vector of three sums.
void BM_VectorSum(benchmark::State& state) {
    const velk::Vector& a = first();
    const velk::Vector& b = second();
    for (auto _ : state) {
        velk::Vector s = a + b;
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_VectorSum);

// a · b: a Double.
void BM_DotProduct(benchmark::State& state) {
    const velk::Vector& a = first();
    const velk::Vector& b = second();
    for (auto _ : state) {
        velk::Double d = a * b;
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_DotProduct);

// normalized() of a vector whose lengths are not cached: squared length, root, reciprocal and
// three products.
void BM_Normalized(benchmark::State& state) {
    velk::Vector v(second());
    for (auto _ : state) {
        v.componentsChanged();  // drop the cached lengths (two flags)
        velk::Vector n = v.normalized();
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_Normalized);

// normalize() in place: the change unsets the caches, so each call recomputes the length.
void BM_NormalizeInPlace(benchmark::State& state) {
    velk::Vector v(second());
    for (auto _ : state) {
        v.normalize();
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_NormalizeInPlace);

// R · v with a general rotation.
void BM_MatrixVectorProduct(benchmark::State& state) {
    velk::Matrix r = velk::Matrix::identity();
    r.rotZ(velk::Double("0.7"));
    r.rotX(velk::Double("0.40909280422232897"));
    const velk::Vector& v = first();
    for (auto _ : state) {
        velk::Vector w = r * v;
        benchmark::DoNotOptimize(w);
    }
}
BENCHMARK(BM_MatrixVectorProduct);

}  // namespace
