#include "velk/double.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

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

// The elementary functions at the default precision (64 bits), each at a typical argument:
// an angle of a few radians, a moderate exponent, a magnitude-like logarithm, a cosine-like
// argument of acos.
void BM_Function(benchmark::State& state, velk::Double (*f)(const velk::Double&),
                 const char* argument) {
    velk::pi();  // constants computed once, outside the timing
    velk::epsilon();
    const velk::Double x(argument);
    for (auto _ : state) {
        velk::Double y = f(x);
        benchmark::DoNotOptimize(y);
    }
}
BENCHMARK_CAPTURE(BM_Function, sin, velk::sin, "2.3");
BENCHMARK_CAPTURE(BM_Function, exp, velk::exp, "1.7");
BENCHMARK_CAPTURE(BM_Function, log10, velk::log10, "3.5");
BENCHMARK_CAPTURE(BM_Function, acos, velk::acos, "0.3");
BENCHMARK_CAPTURE(BM_Function, sqrt, velk::sqrt, "2.0");

// The real power: the phase law's exponents at a phase-angle-like base, and a whole and a
// fractional exponent in the tens of thousands.
void BM_Pow(benchmark::State& state, const char* base, const char* exponent) {
    velk::pi();
    velk::epsilon();
    const velk::Double x(base);
    const velk::Double y(exponent);
    for (auto _ : state) {
        velk::Double p = velk::pow(x, y);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK_CAPTURE(BM_Pow, phaseLaw063, "0.37", "0.63");
BENCHMARK_CAPTURE(BM_Pow, phaseLaw122, "0.37", "1.22");
BENCHMARK_CAPTURE(BM_Pow, wholeExponent20000, "2", "20000");
BENCHMARK_CAPTURE(BM_Pow, fractionalExponent20000, "2", "20000.5");
BENCHMARK_CAPTURE(BM_Pow, wholeExponent2To20, "1.0000001", "1048576");

// Standard error sent to /dev/null while it lives, and given back after.
class SilencedStderr {
public:
    SilencedStderr() : saved_(::dup(2)) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, 2);
            ::close(null);
        }
    }
    ~SilencedStderr() {
        if (saved_ >= 0) {
            ::dup2(saved_, 2);
            ::close(saved_);
        }
    }
    SilencedStderr(const SilencedStderr&) = delete;
    SilencedStderr& operator=(const SilencedStderr&) = delete;

private:
    int saved_;
};

// Arguments far beyond the range of a Double: the answer (an error line, silenced here, and
// zero) comes from binary exponents, whatever the argument's size.
void BM_FarBeyondTheRange(benchmark::State& state, bool power, unsigned long log2Argument) {
    velk::pi();
    velk::epsilon();
    velk::Double x(1);
    mpf_mul_2exp(x.get_mpf_t(), x.get_mpf_t(), log2Argument);
    const velk::Double base("1.5");
    const SilencedStderr silenced;
    for (auto _ : state) {
        velk::Double y = power ? velk::pow(base, x) : velk::exp(x);
        benchmark::DoNotOptimize(y);
    }
}
BENCHMARK_CAPTURE(BM_FarBeyondTheRange, exp2To300000, false, 300000);
BENCHMARK_CAPTURE(BM_FarBeyondTheRange, pow2To100000, true, 100000);

}  // namespace
