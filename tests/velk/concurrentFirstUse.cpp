// Helper program of the builtOnce and gmpAllocation tests: four workloads of the library
// (elementary functions, constants, vectors, times and orbits of every kind), each starting
// with a different function so that the library's constants, tables and kept values are first
// asked for by several threads at once. Run as
//     velk_concurrent_first_use one    the four workloads in turn, on the main thread
//     velk_concurrent_first_use four   each on its own thread, the four let go together
//     velk_concurrent_first_use plain  as one, with GMP's own allocation functions put back
//                                      first (the library's are installed before main)
// It prints every result, exactly (hexadecimal mantissa and exponent, and precision), in the
// order of the workloads, so that the outputs must be the same text. Each run is a fresh
// process: nothing is computed before the workloads start.

#include "solarSystem/calendar.h"
#include "velk/double.h"
#include "velk/orbit.h"
#include "velk/time.h"
#include "velk/vector.h"

#include <gmp.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using velk::Double;
using velk::Z;

// The exact text of a Double: its precision, sign, hexadecimal digits and exponent.
std::string exact(const Double& x) {
    mp_exp_t exponent = 0;
    char* digits = mpf_get_str(nullptr, &exponent, 16, 0, x.get_mpf_t());
    const std::string text = std::to_string(x.get_prec()) + ":" + digits + "@"
                             + std::to_string(static_cast<long>(exponent));
    void (*release)(void*, std::size_t) = nullptr;
    mp_get_memory_functions(nullptr, nullptr, &release);
    release(digits, std::strlen(digits) + 1);
    return text;
}

typedef std::vector<std::string> Results;

void add(Results& out, const Double& x) {
    out.push_back(exact(x));
}

void add(Results& out, const velk::Vector& v) {
    add(out, v.x);
    add(out, v.y);
    add(out, v.z);
}

void elementaryFunctions(Results& out, int seed) {
    const Double x = Double(seed + 1) / 7;
    add(out, velk::sin(x));
    add(out, velk::cos(Double(x * 3)));
    add(out, velk::exp(Double(x * 5)));
    add(out, velk::log(Double(x + 2)));
    add(out, velk::pow(Double(x + 1), Double("0.63")));
    add(out, velk::pow(Double(x + 1), Double(seed + 3)));
    add(out, velk::asin(Double(x / 2)));
    add(out, velk::atan2(x, Double(1 - seed)));
    add(out, velk::sinh(Double(x * 4)));
    add(out, velk::cosh(x));
    add(out, velk::cbrt(Double(x * 10)));
    add(out, Double(velk::factorial(Z(12 + seed))));
    add(out, Double(velk::double_factorial(Z(15 + seed))));
}

void constants(Results& out) {
    for (const Double* c : {&velk::pi(), &velk::twopi(), &velk::halfpi(), &velk::pisquared(),
                            &velk::degToRad(), &velk::radToDeg(), &velk::epsilon(), &velk::zero(),
                            &velk::one(), &velk::two(), &velk::three(), &velk::six()}) {
        add(out, *c);
    }
}

void vectorsAndTimes(Results& out, int seed) {
    velk::Vector v(Double(seed) / 3, Double("1e-20"), Double(-seed - 1));
    v.normalize();
    add(out, v);
    velk::Vector tiny(Double("1e-19"), Double(0), Double(0));
    tiny.normalize();  // below epsilon: the zero vector
    add(out, tiny);
    add(out, velk::Time(seed, 3, 4, 5, 6).get_d());
    add(out, velkSolarSystem::obleqJ2000());
}

// Elliptic orbits in both regimes of the Kepler solve, a tiny mean anomaly, a parabola and a
// hyperbola, each at several mean anomalies.
void orbits(Results& out, int seed) {
    const char* const eccentricities[] = {"0.05", "0.5", "0.85", "0.97", "1", "1.4"};
    for (const char* e : eccentricities) {
        velk::Orbit orbit;
        orbit.a = Double("1.7") + Double(seed) / 10;
        orbit.e = Double(e);
        orbit.i = Double("0.4") + Double(seed) / 20;
        orbit.node = Double(seed + 1);
        orbit.pericenter = Double("5.1") - Double(seed) / 3;
        orbit.mu = Double("2.959122082855911e-4");
        for (const char* M : {"0.3", "2.9", "-1.2", "8.4", "1e-25"}) {
            orbit.M = Double(M) + Double(seed) / 11;
            velk::Vector r, v;
            orbit.relativePosVel(r, v);
            add(out, r);
            add(out, v);
        }
        orbit.M = Double("1e-25");
        add(out, orbit.currentEccentricAnomaly());
        add(out, orbit.period());
    }
}

// Workload k begins with a different part of the library.
void workload(int k, Results& out) {
    switch (k) {
        case 0:
            elementaryFunctions(out, k);
            orbits(out, k);
            constants(out);
            vectorsAndTimes(out, k);
            break;
        case 1:
            orbits(out, k);
            elementaryFunctions(out, k);
            vectorsAndTimes(out, k);
            constants(out);
            break;
        case 2:
            constants(out);
            vectorsAndTimes(out, k);
            orbits(out, k);
            elementaryFunctions(out, k);
            break;
        default:
            vectorsAndTimes(out, k);
            constants(out);
            elementaryFunctions(out, k);
            orbits(out, k);
            break;
    }
}

const int kWorkloads = 4;

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode != "one" && mode != "four" && mode != "plain") {
        std::fprintf(stderr, "usage: %s one|four|plain\n", argv[0]);
        return 2;
    }
    if (mode == "plain") {
        // No GMP object exists yet: GMP's own functions may take over.
        mp_set_memory_functions(nullptr, nullptr, nullptr);
    }
    std::vector<Results> results(kWorkloads);
    if (mode != "four") {
        for (int k = 0; k < kWorkloads; ++k) {
            workload(k, results[k]);
        }
    } else {
        // The threads wait for one another and start together.
        std::atomic<int> ready(0);
        std::vector<std::thread> threads;
        for (int k = 0; k < kWorkloads; ++k) {
            threads.emplace_back([k, &ready, &results] {
                ready.fetch_add(1);
                while (ready.load() < kWorkloads) {
                    std::this_thread::yield();
                }
                workload(k, results[k]);
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
    }
    for (int k = 0; k < kWorkloads; ++k) {
        for (const std::string& line : results[k]) {
            std::printf("%d %s\n", k, line.c_str());
        }
    }
    return 0;
}
