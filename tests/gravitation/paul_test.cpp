#include "velk/paul.h"

#include "support/captureStderr.h"
#include "support/text.h"
#include "velk/double.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_support::captureStderr;
using test_support::contains;
using velk::Double;
using velk::IntPowCache;
using velk::Paul::t_lmnLMN;

Double t(int l, int m, int n, int L, int M, int N) {
    return velk::Paul::t(*t_lmnLMN::instance(), l, m, n, L, M, N);
}

// The coefficients hold integers; the weight C = 1/2 or 1/3 of the recurrence is not exact in
// binary, so they carry a rounding error of a few units in the 64-bit mantissa times their
// size (at most ~10^4 up to order 6): 1e-13 absolute is ample and far below 1.
const Double kCoefficientTolerance("1e-13");

// --- independent symbolic oracle ------------------------------------------------------------
// A derivative of 1/R of order k written as Sum c(A,B,C) X^A Y^B Z^C / R^(A+B+C+k+1), the
// power of R fixed by (A,B,C) and k. Differentiating one term along X gives
//   A X^(A-1) ... / R^K  -  K X^(A+1) ... / R^(K+2),   K = A+B+C+k+1,
// which again has the fixed form at order k+1. Exact integer arithmetic.
typedef std::map<std::array<int, 3>, long> Polynomial;

Polynomial differentiate(const Polynomial& p, int order, int axis) {
    Polynomial out;
    for (const auto& term : p) {
        const std::array<int, 3>& e = term.first;
        const long c = term.second;
        const long K = e[0] + e[1] + e[2] + order + 1;
        if (e[axis] > 0) {
            std::array<int, 3> lower = e;
            --lower[axis];
            out[lower] += c * e[axis];
        }
        std::array<int, 3> higher = e;
        ++higher[axis];
        out[higher] -= c * K;
    }
    return out;
}

Polynomial derivativeOfInverseDistance(int l, int m, int n) {
    Polynomial p;
    p[{0, 0, 0}] = 1;
    int order = 0;
    const int counts[3] = {l, m, n};
    for (int axis = 0; axis < 3; ++axis) {
        for (int i = 0; i < counts[axis]; ++i) {
            p = differentiate(p, order++, axis);
        }
    }
    return p;
}

TEST(PaulCoefficientTest, MatchesSymbolicDerivativesOfInverseDistanceUpToOrderSix) {
    for (int l = 0; l <= 6; ++l) {
        for (int m = 0; l + m <= 6; ++m) {
            for (int n = 0; l + m + n <= 6; ++n) {
                const Polynomial oracle = derivativeOfInverseDistance(l, m, n);
                // Every (L,M,N) of the table's range, including those the oracle lacks (zero).
                for (int L = 0; L <= l; ++L) {
                    for (int M = 0; M <= m; ++M) {
                        for (int N = 0; N <= n; ++N) {
                            SCOPED_TRACE("t(" + std::to_string(l) + "," + std::to_string(m) + ","
                                         + std::to_string(n) + "," + std::to_string(L) + ","
                                         + std::to_string(M) + "," + std::to_string(N) + ")");
                            const auto it = oracle.find({L, M, N});
                            const long want = it == oracle.end() ? 0 : it->second;
                            EXPECT_LE(velk::abs(t(l, m, n, L, M, N) - Double(want)),
                                      kCoefficientTolerance)
                                << "want " << want << " got " << t(l, m, n, L, M, N).get_d();
                        }
                    }
                }
            }
        }
    }
}

// The identity itself at a few points: the sum over the coefficients against a central
// finite difference of the next-lower derivative (evaluated from the symbolic oracle), step
// h = 1e-6 in 64-bit arithmetic: truncation h^2 * (derivative ~ 10^3) ~ 1e-9, rounding
// 1e-19 / 1e-6 ~ 1e-13 relative.
TEST(PaulCoefficientTest, SeriesEqualsFiniteDifferenceDerivative) {
    const Double point[][3] = {
        {Double("0.3"), Double("-1.1"), Double("0.7")  },
        {Double("2.0"), Double("0.5"),  Double("-0.25")}
    };
    auto evaluate = [](int l, int m, int n, const Double& X, const Double& Y, const Double& Z,
                       bool fromTable, const Polynomial& poly) {
        const Double R = velk::sqrt(X * X + Y * Y + Z * Z);
        Double sum;
        for (int L = 0; L <= l; ++L)
            for (int M = 0; M <= m; ++M)
                for (int N = 0; N <= n; ++N) {
                    Double c;
                    if (fromTable) {
                        c = t(l, m, n, L, M, N);
                    } else {
                        const auto it = poly.find({L, M, N});
                        c = it == poly.end() ? 0 : it->second;
                    }
                    sum += c * velk::int_pow(X, L) * velk::int_pow(Y, M) * velk::int_pow(Z, N)
                           / velk::int_pow(R, l + m + n + L + M + N + 1);
                }
        return sum;
    };
    const Double h("1e-6");
    for (const auto& p : point) {
        for (int l = 1; l <= 4; ++l) {
            for (int m = 0; l + m <= 5; ++m) {
                for (int n = 0; l + m + n <= 5; ++n) {
                    SCOPED_TRACE(std::to_string(l) + std::to_string(m) + std::to_string(n));
                    const Polynomial lower = derivativeOfInverseDistance(l - 1, m, n);
                    const Double plus = evaluate(l - 1, m, n, p[0] + h, p[1], p[2], false, lower);
                    const Double minus = evaluate(l - 1, m, n, p[0] - h, p[1], p[2], false, lower);
                    const Double fd = (plus - minus) / (2 * h);
                    const Double series = evaluate(l, m, n, p[0], p[1], p[2], true, {});
                    ASSERT_NE(series, 0);
                    EXPECT_LT(velk::abs((fd - series) / series), Double("1e-7"))
                        << fd.get_d() << " vs " << series.get_d();
                }
            }
        }
    }
}

// Along z, d^n(1/R)/dZ^n = (-1)^n n! P_n(cos theta) / R^(n+1), so
// t(0,0,n,0,0,N) = (-1)^n n! [x^N] P_n(x). P_n from Bonnet's recursion in exact rationals.
TEST(PaulCoefficientTest, AxialCoefficientsAreLegendreCoefficients) {
    std::vector<std::vector<mpq_class>> P = {
        {1 },
        { 0, 1}
    };
    for (int n = 1; n < 8; ++n) {
        std::vector<mpq_class> next(n + 2, 0);
        for (int k = 0; k <= n; ++k) {
            next[k + 1] += mpq_class(2 * n + 1, n + 1) * P[n][k];
        }
        for (int k = 0; k < n; ++k) {
            next[k] -= mpq_class(n, n + 1) * P[n - 1][k];
        }
        P.push_back(next);
    }
    for (int n = 0; n <= 8; ++n) {
        mpz_class nFactorial = 1;
        for (int k = 2; k <= n; ++k)
            nFactorial *= k;
        for (int N = 0; N <= n; ++N) {
            SCOPED_TRACE("n=" + std::to_string(n) + " N=" + std::to_string(N));
            mpq_class want = P[n][N] * nFactorial;
            if (n % 2 != 0)
                want = -want;
            EXPECT_LE(velk::abs(t(0, 0, n, 0, 0, N) - Double(want)), kCoefficientTolerance);
        }
    }
}

struct CoefficientCase {
    std::string name;
    int l, m, n, L, M, N;
    int want;
};

class PaulCoefficientValueTest : public ::testing::TestWithParam<CoefficientCase> {};

TEST_P(PaulCoefficientValueTest, HasKnownValue) {
    const CoefficientCase& c = GetParam();
    EXPECT_LE(velk::abs(t(c.l, c.m, c.n, c.L, c.M, c.N) - Double(c.want)), kCoefficientTolerance);
}

// (3Z^2 - R^2)/R^5 is the second derivative along z; the others follow from it.
const std::vector<CoefficientCase> kCoefficientCases = {
    {"Origin",             0, 0, 0, 0,  0, 0, 1  },
    {"OriginOffDiagonal",  0, 0, 0, 1,  0, 0, 0  },
    {"FirstZ",             0, 0, 1, 0,  0, 1, -1 },
    {"SecondZZ",           0, 0, 2, 0,  0, 2, 3  },
    {"SecondZConstant",    0, 0, 2, 0,  0, 0, -1 },
    {"MixedXZ",            1, 0, 1, 1,  0, 1, 3  },
    {"MixedXY",            1, 1, 0, 1,  1, 0, 3  },
    {"ThirdXXY",           2, 1, 0, 2,  1, 0, -15},
    {"ThirdXXYLinear",     2, 1, 0, 0,  1, 0, 3  },
    {"OddParityIsZero",    2, 0, 0, 1,  0, 0, 0  },
    {"CapitalAboveIsZero", 1, 0, 0, 3,  0, 0, 0  },
    {"NegativeIsZero",     2, 0, 0, -2, 0, 0, 0  },
};

INSTANTIATE_TEST_SUITE_P(Values, PaulCoefficientValueTest, ::testing::ValuesIn(kCoefficientCases),
                         [](const auto& i) { return i.param.name; });

TEST(PaulCoefficientTest, VanishingCasesDoNotTouchTheTable) {
    t_lmnLMN table;
    EXPECT_EQ(velk::Paul::t(table, 3, 0, 0, 2, 0, 0), 0);  // odd l + L
    EXPECT_EQ(velk::Paul::t(table, 2, 0, 0, 4, 0, 0), 0);  // L > l
    EXPECT_EQ(velk::Paul::t(table, 0, 0, 0, 0, 0, 0), 1);
    EXPECT_FALSE(table.isBuilt());
}

// --- growth and ownership of tables ------------------------------------------------------------

TEST(PaulTableTest, ResizeNotAboveBuiltOrderLeavesTableUnchanged) {
    t_lmnLMN table;
    table.resize(4);
    const Double before = velk::Paul::t(table, 2, 1, 1, 0, 1, 1);
    const std::size_t bytes = table.memoryBytes();
    table.resize(3);
    table.resize(4);
    EXPECT_EQ(table.builtOrder(), 4u);
    EXPECT_EQ(table.memoryBytes(), bytes);
    table.resize(6);
    EXPECT_EQ(table.builtOrder(), 6u);
    EXPECT_GT(table.memoryBytes(), bytes);
    EXPECT_EQ(velk::Paul::t(table, 2, 1, 1, 0, 1, 1), before);
}

// Each table keeps its own built order: a table made after a larger one was built and
// destroyed still grows before it is written (under AddressSanitizer an overrun would fail).
TEST(PaulTableTest, NewTableAfterLargerOneGrowsItself) {
    {
        t_lmnLMN big;
        big.resize(8);
        EXPECT_EQ(big.builtOrder(), 8u);
    }
    t_lmnLMN fresh;
    EXPECT_FALSE(fresh.isBuilt());
    EXPECT_EQ(fresh.memoryBytes(), sizeof(t_lmnLMN));
    EXPECT_LE(velk::abs(fresh.get(2, 1, 0, 2, 1, 0) - Double(-15)), kCoefficientTolerance);
    EXPECT_EQ(fresh.builtOrder(), 3u);
}

TEST(PaulTableTest, DestroyingAnotherTableKeepsTheInstance) {
    t_lmnLMN* const instance = t_lmnLMN::instance();
    instance->resize(2);
    { t_lmnLMN other; }
    EXPECT_EQ(t_lmnLMN::instance(), instance);
    EXPECT_TRUE(t_lmnLMN::instance()->isBuilt());
}

// The entries follow the default precision: at 256 bits the table starts again and gives the
// integer coefficients to 256 bits (the weight 1/3 of t(2,2,2,..) is rounded there), back at
// 64 bits it gives the 64-bit values again.
TEST(PaulTableTest, EntriesFollowTheDefaultPrecision) {
    const mp_bitcnt_t saved = mpf_get_default_prec();
    t_lmnLMN table;
    const Double at64 = velk::Paul::t(table, 2, 2, 2, 0, 0, 0);
    mpf_set_default_prec(256);
    const Double at256 = velk::Paul::t(table, 2, 2, 2, 0, 0, 0);
    const std::uint64_t orderAt256 = table.builtOrder();
    mpf_set_default_prec(saved);
    const Double again = velk::Paul::t(table, 2, 2, 2, 0, 0, 0);
    EXPECT_EQ(at256.get_prec(), 256u);
    EXPECT_EQ(orderAt256, 6u);
    mpz_class whole;
    mpz_set_f(whole.get_mpz_t(), Double(at256 + (at256 < 0 ? -0.5 : 0.5), 256).get_mpf_t());
    EXPECT_LE(velk::abs(Double(at256 - Double(whole, 256))), Double("1e-70", 256));
    EXPECT_LE(velk::abs(Double(at64 - Double(whole))), kCoefficientTolerance);
    EXPECT_EQ(again, at64);
}

// Threads filling one table at once, each in its own order, get what one thread gets.
TEST(PaulTableTest, ThreadsFillingOneTableAtOnceGetTheSameCoefficients) {
    std::vector<std::array<int, 6>> indices;
    for (int l = 0; l <= 4; ++l) {
        for (int m = 0; m + l <= 4; ++m) {
            for (int n = 0; n + m + l <= 4; ++n) {
                for (int L = l % 2; L <= l; L += 2) {
                    indices.push_back({l, m, n, L, m % 2, n % 2});
                }
            }
        }
    }
    t_lmnLMN alone;
    std::vector<Double> want;
    for (const auto& i : indices) {
        want.push_back(velk::Paul::t(alone, i[0], i[1], i[2], i[3], i[4], i[5]));
    }
    t_lmnLMN shared;
    const int kThreads = 4;
    std::vector<std::vector<Double>> got(kThreads, std::vector<Double>(indices.size()));
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k) {
        threads.emplace_back([&, k] {
            for (std::size_t n = 0; n < indices.size(); ++n) {
                // Thread k walks the list from its own end and offset.
                const std::size_t at = k % 2 == 0 ? (n + k) % indices.size()
                                                  : indices.size() - 1 - (n + k) % indices.size();
                const auto& i = indices[at];
                got[k][at] = velk::Paul::t(shared, i[0], i[1], i[2], i[3], i[4], i[5]);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int k = 0; k < kThreads; ++k) {
        for (std::size_t n = 0; n < indices.size(); ++n) {
            EXPECT_EQ(got[k][n], want[n]) << "thread " << k << " entry " << n;
        }
    }
}

TEST(PaulTableTest, DestroyingTheInstanceForgetsIt) {
    t_lmnLMN::instance()->resize(2);
    delete t_lmnLMN::instance();
    t_lmnLMN* const renewed = t_lmnLMN::instance();
    ASSERT_NE(renewed, nullptr);
    EXPECT_FALSE(renewed->isBuilt());
    EXPECT_LE(velk::abs(t(0, 0, 2, 0, 0, 2) - Double(3)), kCoefficientTolerance);
}

TEST(PaulTableTest, GetOutsideItsRangeIsReportedAndZero) {
    t_lmnLMN table;
    Double value = 1;
    const std::string out = captureStderr([&] { value = table.get(1, 0, 0, 2, 0, 0); });
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(contains(out, "error: index out of range t(1,0,0,2,0,0)")) << out;
    EXPECT_FALSE(table.isBuilt());
}

// --- weights and powers ----------------------------------------------------------------------

TEST(PaulWeightTest, IsOneOverNumberOfNonZeroIndices) {
    EXPECT_EQ(velk::Paul::C_lmn(0, 2, 0), 1);
    EXPECT_EQ(velk::Paul::C_lmn(1, 0, 3), Double(1) / 2);
    EXPECT_EQ(velk::Paul::C_lmn(1, 1, 1), Double(1) / 3);
    EXPECT_EQ(velk::Paul::C_lmn(-1, 0, 0), 1);
}

TEST(PaulWeightTest, AllZeroIndicesAreSingular) {
    Double value = 1;
    const std::string out = captureStderr([&] { value = velk::Paul::C_lmn(0, 0, 0); });
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(contains(out, "error: singular C value...")) << out;
}

TEST(IntPowCacheTest, PowersOfTwo) {
    IntPowCache two(Double(2));
    EXPECT_EQ(two.get(3), 8);
    EXPECT_EQ(two.get(-2), Double(1) / 4);
    EXPECT_EQ(two.get(0), 1);
    EXPECT_EQ(two.get(10), 1024);  // continues from the stored 2^3
    EXPECT_EQ(two.get(-5), Double(1) / 32);
    EXPECT_EQ(two.get(1), 2);
}

TEST(IntPowCacheTest, ZeroBase) {
    IntPowCache zeroBase(Double(0));
    EXPECT_EQ(zeroBase.get(0), 1);
    EXPECT_EQ(zeroBase.get(4), 0);
    Double value = 1;
    const std::string out = captureStderr([&] { value = zeroBase.get(-1); });
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(contains(out, "error: negative power -1 of a zero base")) << out;
}

TEST(IntPowCacheTest, AgreesWithIntPowForNonTrivialBase) {
    const Double x("-1.37");
    IntPowCache cache(x);
    for (int n = -6; n <= 12; ++n) {
        SCOPED_TRACE(n);
        const Double want = velk::int_pow(x, n);
        // n multiplications or divisions, each within one unit of 2^-64.
        EXPECT_LE(velk::abs(cache.get(n) - want), velk::abs(want) * Double("1e-17"));
    }
}

TEST(SortThreeTest, SortsAscending) {
    struct Case {
        std::string name;
        int in[3];
        int sorted[3];
    };
    const std::vector<Case> cases = {
        {"ascending",        {1, 2, 3},             {1, 2, 3}            },
        {"descending",       {3, 2, 1},             {1, 2, 3}            },
        {"largestFirst",     {3, 1, 2},             {1, 2, 3}            },
        {"smallestLast",     {2, 3, 1},             {1, 2, 3}            },
        {"middleFirst",      {2, 1, 3},             {1, 2, 3}            },
        {"middleLast",       {1, 3, 2},             {1, 2, 3}            },
        {"twoEqualSmallest", {-1, 5, -1},           {-1, -1, 5}          },
        {"twoEqualLargest",  {7, 0, 7},             {0, 7, 7}            },
        {"allEqual",         {4, 4, 4},             {4, 4, 4}            },
        {"uneven",           {10, -3, 0},           {-3, 0, 10}          },
        {"extremes",         {INT_MAX, 0, INT_MIN}, {INT_MIN, 0, INT_MAX}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int lo = 99, mid = 99, hi = 99;
        velk::sortThree(c.in[0], c.in[1], c.in[2], lo, mid, hi);
        EXPECT_EQ(lo, c.sorted[0]);
        EXPECT_EQ(mid, c.sorted[1]);
        EXPECT_EQ(hi, c.sorted[2]);
    }
}

}  // namespace
