#include "velk/double.h"
#include "velk/limbArithmetic.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

typedef void (*Operation)(mpf_ptr, mpf_srcptr, mpf_srcptr);

// Operands at the default precision (64 bits) as a series or an orbit evaluation has them:
// results of earlier operations, so of full three-limb width, of both signs, and magnitudes
// spread over a few limbs' worth of exponents.
const int kOperands = 64;
std::vector<velk::Double> operands() {
    std::vector<velk::Double> values;
    for (int k = 0; k < kOperands; ++k) {
        velk::Double x = velk::sqrt(velk::Double(k + 2)) / velk::pi();
        mpf_mul_2exp(x.get_mpf_t(), x.get_mpf_t(), (k * 37) % 150);
        values.push_back(k % 3 == 0 ? velk::Double(-x) : x);
    }
    return values;
}

// r = u op v, the operation inlined where it can be, over successive pairs of operands, r a distinct value of the default precision.
template <Operation operation>
void BM_Operation(benchmark::State& state) {
    const std::vector<velk::Double> values = operands();
    velk::Double r;
    int k = 0;
    for (auto _ : state) {
        operation(r.get_mpf_t(), values[k].get_mpf_t(),
                  values[(k * 7 + 3) % kOperands].get_mpf_t());
        benchmark::DoNotOptimize(r.get_mpf_t()->_mp_d[0]);
        k = (k + 1) % kOperands;
    }
}
// The loop alone, for the cost the figures below share.
void leaveUnchanged(mpf_ptr, mpf_srcptr, mpf_srcptr) {}
BENCHMARK_TEMPLATE(BM_Operation, leaveUnchanged);
BENCHMARK_TEMPLATE(BM_Operation, velk::multiplyInto);
BENCHMARK_TEMPLATE(BM_Operation, mpf_mul);
BENCHMARK_TEMPLATE(BM_Operation, velk::addInto);
BENCHMARK_TEMPLATE(BM_Operation, mpf_add);
BENCHMARK_TEMPLATE(BM_Operation, velk::subtractInto);
BENCHMARK_TEMPLATE(BM_Operation, mpf_sub);
BENCHMARK_TEMPLATE(BM_Operation, velk::divideInto);
BENCHMARK_TEMPLATE(BM_Operation, mpf_div);

// sum += term * x, the step of a series accumulated in place (r aliases an operand).
template <Operation multiply, Operation add>
void BM_MultiplyAccumulate(benchmark::State& state) {
    const std::vector<velk::Double> values = operands();
    velk::Double sum(0);
    velk::Double product;
    int k = 0;
    for (auto _ : state) {
        multiply(product.get_mpf_t(), values[k].get_mpf_t(),
                 values[(k + 5) % kOperands].get_mpf_t());
        add(sum.get_mpf_t(), sum.get_mpf_t(), product.get_mpf_t());
        benchmark::DoNotOptimize(sum.get_mpf_t()->_mp_d[0]);
        k = (k + 1) % kOperands;
    }
}
BENCHMARK_TEMPLATE(BM_MultiplyAccumulate, velk::multiplyInto, velk::addInto);
BENCHMARK_TEMPLATE(BM_MultiplyAccumulate, mpf_mul, mpf_add);

}  // namespace
