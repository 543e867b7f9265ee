/*
 * Memoizes integer powers of one base in IntPowCache and the coefficients t(l, m, n, L, M, N) in
 * the process-wide t_lmnLMN table. Each coefficient is computed once by a recursion over smaller l
 * + m + n that calls back through t and C_lmn. resize grows the table before each lookup and
 * empties it whenever the GMP default precision changes. One recursive mutex guards the table
 * across nested get calls.
 */
#include "velk/paul.h"

#include "velk/debug.h"

#include <algorithm>

namespace velk {

// --- integer powers ---------------------------------------------------------------------------

IntPowCache::IntPowCache(const Double& x) : x_(x) {}

IntPowCache::~IntPowCache() {}

Double IntPowCache::get(std::int32_t n) {
    // operator[] creates an unset entry for a new n, so a power counts as known only when isSet
    // says so; the search below checks the same way.
    Cache<Double>& wanted = powers_[n];
    if (wanted.isSet()) {
        return wanted.get();
    }
    if (n == 0) {
        wanted.set(one());
        return wanted.get();
    }
    // Nothing is stored for this case, so every such call reports again.
    if (n < 0 && x_ == 0) {
        VELK_ERROR("negative power %i of a zero base: returning zero", static_cast<int>(n));
        return zero();
    }
    // Walk towards the exponent 0 to the nearest power already known, then multiply (n > 0)
    // or divide (n < 0) back out, storing every power on the way.
    const std::int32_t step = n > 0 ? -1 : 1;
    // With x^0 to x^2 known, get(5) stops the walk at 2 and multiplies up to x^3, x^4 and x^5.
    // get(-2) on an empty cache walks to 0 and divides down to x^-1 and x^-2. For n = 1 or -1,
    // known starts at 0 and the walk is skipped.
    std::int32_t known = n + step;
    while (known != 0) {
        const auto it = powers_.find(known);
        if (it != powers_.end() && it->second.isSet()) {
            break;
        }
        known += step;
    }
    Double value = known == 0 ? Double(one()) : powers_[known].get();
    if (known == 0) {
        powers_[0].set(value);
    }
    // The loop starts one step beyond known, away from zero, and stops on n, storing every
    // intermediate power.
    for (std::int32_t k = known - step;; k -= step) {
        if (n > 0) {
            value = value * x_;
        } else {
            value = value / x_;
        }
        powers_[k].set(value);
        if (k == n) {
            break;
        }
    }
    return powers_[n].get();
}

// The inputs are taken by value, so lo, mid and hi may be the very variables passed in.
void sortThree(int a, int b, int c, int& lo, int& mid, int& hi) {
    int v[3] = {a, b, c};
    std::sort(v, v + 3);
    lo = v[0];
    mid = v[1];
    hi = v[2];
}

namespace Paul {

// --- the coefficient table ----------------------------------------------------------------------

t_lmnLMN* t_lmnLMN::instance_ = nullptr;

t_lmnLMN::t_lmnLMN() : built_(false), builtOrder_(0), precision_(mpf_get_default_prec()) {}

t_lmnLMN::~t_lmnLMN() {
    if (instance_ == this) {
        instance_ = nullptr;
    }
}

t_lmnLMN* t_lmnLMN::instance() {
    static std::mutex creation;
    const std::lock_guard<std::mutex> lock(creation);
    // The lock makes concurrent first calls create a single table.
    if (instance_ == nullptr) {
        // Kept for the rest of the run: the coefficients are learnt once per process.
        instance_ = new t_lmnLMN();
    }
    return instance_;
}

namespace {

template <class V>
void growTo(V& v, std::size_t size) {
    if (v.size() < size) {
        v.resize(size);
    }
}

}  // namespace

// Entries computed at another precision are dropped rather than mixed with new ones, and the next
// resize regrows the table. This file calls it only from resize, under mutex_.
void t_lmnLMN::followDefaultPrecision() {
    if (precision_ == mpf_get_default_prec()) {
        return;
    }
    t_.clear();
    built_ = false;
    builtOrder_ = 0;
    precision_ = mpf_get_default_prec();
}

void t_lmnLMN::resize(std::uint64_t order) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    followDefaultPrecision();
    // growTo never shrinks a vector, so a smaller order leaves the table as it is.
    if (built_ && order <= builtOrder_) {
        return;
    }
    // The table is triangular. For order 2, K = 3: t_ has 3 entries, t_[1] has 2 and t_[1][1] has
    // 1, and L, M, N are cut the same way. So every index with l + m + n <= order and L + M + N <=
    // order exists.
    const std::size_t K = static_cast<std::size_t>(order) + 1;
    growTo(t_, K);
    for (std::size_t l = 0; l < K; ++l) {
        growTo(t_[l], K - l);
        for (std::size_t m = 0; m < K - l; ++m) {
            growTo(t_[l][m], K - l - m);
            for (std::size_t n = 0; n < K - l - m; ++n) {
                Level4& lmn = t_[l][m][n];
                growTo(lmn, K);
                for (std::size_t L = 0; L < K; ++L) {
                    growTo(lmn[L], K - L);
                    for (std::size_t M = 0; M < K - L; ++M) {
                        growTo(lmn[L][M], K - L - M);
                    }
                }
            }
        }
    }
    built_ = true;
    builtOrder_ = order;
}

// This is an estimate: the vector capacities times element sizes, plus a mantissa for every entry,
// set or not.
std::size_t t_lmnLMN::memoryBytes() const {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::size_t bytes = sizeof(*this) + t_.capacity() * sizeof(Level2);
    for (const Level2& l2 : t_) {
        bytes += l2.capacity() * sizeof(Level3);
        for (const Level3& l3 : l2) {
            bytes += l3.capacity() * sizeof(Level4);
            for (const Level4& l4 : l3) {
                bytes += l4.capacity() * sizeof(Level5);
                for (const Level5& l5 : l4) {
                    bytes += l5.capacity() * sizeof(Level6);
                    for (const Level6& l6 : l5) {
                        bytes += l6.capacity() * sizeof(Cache<Double>);
                        for (const Cache<Double>& e : l6) {
                            // The limbs of each entry's mantissa live on the heap: about
                            // its precision in limbs, and two more.
                            const mp_bitcnt_t bits = mpf_get_prec(e.getRef().get_mpf_t());
                            bytes += static_cast<std::size_t>(bits / GMP_NUMB_BITS + 2)
                                     * sizeof(mp_limb_t);
                        }
                    }
                }
            }
        }
    }
    return bytes;
}

Double t_lmnLMN::get(std::int32_t l, std::int32_t m, std::int32_t n, std::int32_t L, std::int32_t M,
                     std::int32_t N) {
    if (l < 0 || m < 0 || n < 0 || L < 0 || M < 0 || N < 0 || L > l || M > m || N > n) {
        VELK_ERROR("index out of range t(%i,%i,%i,%i,%i,%i): returning zero", l, m, n, L, M, N);
        return zero();
    }
    // The mutex is recursive because the recursion below re-enters get and resize through t on the
    // same thread.
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Order l + m + n is enough, since L <= l, M <= m and N <= n keep L + M + N within it.
    // Recursive calls ask for a smaller order and return from resize at once.
    resize(static_cast<std::uint64_t>(l) + static_cast<std::uint64_t>(m)
           + static_cast<std::uint64_t>(n));
    if (!t_[l][m][n][L][M][N].isSet()) {
        const Double C = C_lmn(l, m, n);
        // One part per axis: d/dX applied to the coefficients one order lower along that axis.
        // The recursion reaches only smaller l + m + n, so the table does not grow under it.
        Double part[3];  // x, y, z
        if (n != 0) {
            const Double t2 = t(*this, l, m, n - 2, L, M, N);
            const Double t1 = t(*this, l, m, n - 1, L, M, N - 1);
            part[2] = -((Double(2 * n) - C) * t1 + Double(n - 1) * (Double(n) - C) * t2);
        }
        if (m != 0) {
            const Double t2 = t(*this, l, m - 2, n, L, M, N);
            const Double t1 = t(*this, l, m - 1, n, L, M - 1, N);
            part[1] = -((Double(2 * m) - C) * t1 + Double(m - 1) * (Double(m) - C) * t2);
        }
        if (l != 0) {
            const Double t2 = t(*this, l - 2, m, n, L, M, N);
            const Double t1 = t(*this, l - 1, m, n, L - 1, M, N);
            // For example, t(1,0,0,1,0,0) has C = 1, t2 = t(-1,...) = 0 and t1 = t(0,0,0,0,0,0) =
            // 1, so part[0] = -((2 - 1) x 1) = -1, and -1 is stored.
            part[0] = -((Double(2 * l) - C) * t1 + Double(l - 1) * (Double(l) - C) * t2);
        }
        const Double value = part[0] + part[1] + part[2];
        t_[l][m][n][L][M][N].set(value);
    }
    return t_[l][m][n][L][M][N].get();
}

Double t(t_lmnLMN& table, std::int32_t l, std::int32_t m, std::int32_t n, std::int32_t L,
         std::int32_t M, std::int32_t N) {
    // This is the base case. Every recursion chain ends here or in one of the zero returns below,
    // none of which touch the table.
    if (l == 0 && m == 0 && n == 0) {
        return (L == 0 && M == 0 && N == 0) ? one() : zero();
    }
    if (l < 0 || m < 0 || n < 0 || L < 0 || M < 0 || N < 0) {
        return zero();
    }
    // Entries with an odd l + L, m + M or n + N are zero and are never stored; for example
    // t(1,0,0,0,0,0) is 0.
    if ((l + L) % 2 != 0 || (m + M) % 2 != 0 || (n + N) % 2 != 0) {
        return zero();
    }
    if (L > l || M > m || N > n) {
        return zero();
    }
    return table.get(l, m, n, L, M, N);
}

Double C_lmn(std::int32_t l, std::int32_t m, std::int32_t n) {
    if (l == 0 && m == 0 && n == 0) {
        VELK_ERROR("singular C value...");
        return zero();
    }
    // C is one over the number of nonzero indices: (2, 0, 1) gives 1/2 and (1, 1, 1) gives 1/3.
    const int nonZero = (l != 0 ? 1 : 0) + (m != 0 ? 1 : 0) + (n != 0 ? 1 : 0);
    return one() / Double(nonZero);
}

}  // namespace Paul
}  // namespace velk
