/*
 * Builds near-Earth-object candidates whose a, e and i come from histogram distributions over
 * built-in (value, weight) tables, restricted to the factory's limits, and whose three angles are
 * uniform. Each distribution keeps one restricted copy and reuses it while the limits repeat
 * exactly. A factory's generator and nextId are shared by all of its draws, so the NEOs produced
 * for a seed depend on the order of calls. The subclasses wrap the base draw in a rejection loop
 * that keeps only candidates with perihelion below 1.3 AU and aphelion above 0.983 AU.
 */
#include "survey/neoFactory.h"

#include "velk/debug.h"
#include "velk/unit.h"

#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// DiscreteDistributionUtility

DiscreteDistributionUtility::DiscreteDistributionUtility(const List& values_) : values(values_) {
    // On an empty list the constructor returns early, so totalWeight, minValue and maxValue keep
    // their defaults of 0.
    if (values.empty()) {
        VELK_DEBUG("problems...");
        return;
    }
    totalWeight = 0;
    minValue = values.front().first;
    // The loop stops before the last pair, so the closing pair's weight never enters totalWeight;
    // for the e table the weights sum to 1.0.
    for (std::size_t k = 0; k + 1 < values.size(); ++k) {
        if (values[k].first > values[k + 1].first) {
            VELK_ERROR("using unsorted list");
        }
        if (values[k].second < 0) {
            VELK_ERROR("list should contain only positive values or zero");
        }
        totalWeight += values[k].second;
    }
    maxValue = values.back().first;
    if (values.back().second != 0) {
        VELK_ERROR("the last value of the list must be zero");
    }
    if (minValue == maxValue) {
        VELK_DEBUG("dubiously singular distribution");
    }
}

double DiscreteDistributionUtility::sample(gsl_rng* rng) {
    // u lies in [0, totalWeight); the loop adds up bin weights until bin k holds u, then places
    // the draw linearly inside that bin. For example, with the e table and u = 0.4, the bins up to
    // 0.5 sum to 0.327, so bin [0.5, 0.6] with w = 0.205 gives 0.5 + 0.1 * 0.073 / 0.205 ≈ 0.536.
    const double u = gsl_rng_uniform(rng) * totalWeight;
    double cum = 0;
    for (std::size_t k = 0; k + 1 < values.size(); ++k) {
        const double w = values[k].second;
        // Requiring w > 0 skips empty bins, so the division below never divides by zero.
        if (w > 0 && cum <= u && u < cum + w) {
            const double x0 = values[k].first;
            const double x1 = values[k + 1].first;
            return x0 + (x1 - x0) * ((u - cum) / w);
        }
        cum += w;
    }
    // cum is summed in the same order as totalWeight, so this point is reached when no bin has
    // positive weight, for example when every weight is 0.
    VELK_ERROR("nothing found...");
    return 0;
}

double DiscreteDistributionUtility::sample(gsl_rng* rng, double min, double max) {
    // The bounds test runs before the swap below, so reversed limits are checked as well.
    if (min < minValue || max > maxValue) {
        VELK_ERROR("problem: out of boundaries");
        return 0;
    }
    // This path consumes no deviate, which shifts every later draw from the generator.
    if (min == max) {
        return min;
    }
    if (min > max) {
        VELK_DEBUG("inverting arguments...");
        return sample(rng, max, min);
    }
    // The cache is keyed on the exact limits; a factory passes the same limits on every call, so
    // each distribution builds its restricted list only once.
    if (lastSet && lastMin == min && lastMax == max && truncated.valid()) {
        return truncated->sample(rng);
    }
    List restricted;
    // Keeps each bin that overlaps (min, max), clips it and scales its weight by the fraction of
    // its width kept. For example, the e table with [0.25, 0.62] gives (0.25, 0.025), the
    // unchanged bins 0.3 to 0.5, then (0.6, 0.038) and the closing pair (0.62, 0).
    for (std::size_t k = 0; k + 1 < values.size(); ++k) {
        const double x0 = values[k].first;
        const double x1 = values[k + 1].first;
        const double w = values[k].second;
        if (!(x0 < max && x1 > min)) {
            continue;
        }
        const double lower = std::max(x0, min);
        // A zero-width bin keeps its weight unscaled, because dividing by x1 - x0 would divide by
        // zero.
        if (x0 == x1) {
            restricted.emplace_back(lower, w);
        } else {
            const double upper = std::min(x1, max);
            restricted.emplace_back(lower, ((upper - lower) * w) / (x1 - x0));
        }
        // The closing pair of weight 0 satisfies the constructor's rule for the last weight.
        if (x1 >= max) {
            restricted.emplace_back(max, 0.0);
            break;
        }
    }
    lastSet = true;
    lastMin = min;
    lastMax = max;
    // Assigning a new object to the ref_ptr releases the previously cached restricted
    // distribution.
    truncated = new DiscreteDistributionUtility(restricted);
    return truncated->sample(rng);
}

// ---------------------------------------------------------------------------------------------
// NEOFactory

const DiscreteDistributionUtility::List& NEOFactory::aTable() {
    // Semi-major axis in AU, in bins 0.2 wide; the final pair of weight 0 closes the list.
    static const DiscreteDistributionUtility::List table = {
        {0.0, 0    },
        {0.2, 0    },
        {0.4, 0.003},
        {0.6, 0.019},
        {0.8, 0.042},
        {1.0, 0.062},
        {1.2, 0.085},
        {1.4, 0.095},
        {1.6, 0.107},
        {1.8, 0.088},
        {2.0, 0.112},
        {2.2, 0.128},
        {2.4, 0.108},
        {2.6, 0.063},
        {2.8, 0.05 },
        {3.0, 0.022},
        {3.2, 0.009},
        {3.4, 0.008},
        {3.6, 0.005},
        {3.8, 0.004},
        {4.0, 0.002},
        {4.2, 0.001},
        {4.4, 0    }
    };
    return table;
}

const DiscreteDistributionUtility::List& NEOFactory::eTable() {
    static const DiscreteDistributionUtility::List table = {
        {0.0, 0.005},
        {0.1, 0.02 },
        {0.2, 0.05 },
        {0.3, 0.084},
        {0.4, 0.168},
        {0.5, 0.205},
        {0.6, 0.19 },
        {0.7, 0.148},
        {0.8, 0.1  },
        {0.9, 0.03 },
        {1.0, 0    }
    };
    return table;
}

// Inclination in degrees, in bins 5 wide.
const DiscreteDistributionUtility::List& NEOFactory::iTable() {
    static const DiscreteDistributionUtility::List table = {
        {0,  0.08 },
        {5,  0.18 },
        {10, 0.162},
        {15, 0.128},
        {20, 0.095},
        {25, 0.076},
        {30, 0.06 },
        {35, 0.055},
        {40, 0.04 },
        {45, 0.035},
        {50, 0.03 },
        {55, 0.023},
        {60, 0.015},
        {65, 0.01 },
        {70, 0    }
    };
    return table;
}

namespace {

osg::ref_ptr<DiscreteDistributionUtility> makeDistribution(DiscreteDistributionUtility::List list) {
    // The sort compares values only, and each weight moves with its value; stability keeps pairs
    // with equal values in their given order.
    std::stable_sort(list.begin(), list.end(),
                     [](const std::pair<double, double>& x, const std::pair<double, double>& y) {
                         return x.first < y.first;
                     });
    return new DiscreteDistributionUtility(list);
}

// One element drawn inside [min, max]; a value outside the limits is reported and kept. The
// distributions work in C doubles, with the limits as converted to them (truncated): a draw at
// such a limit, as every draw of a one-point window, lies inside the limits as the
// distribution has them, and a report of it would only mislead.
velk::Double drawElement(DiscreteDistributionUtility& distribution, gsl_rng* rng,
                         const velk::Double& min, const velk::Double& max, const char* element) {
    const double lower = min.get_d();
    const double upper = max.get_d();
    const double drawn = distribution.sample(rng, lower, upper);
    const velk::Double x(drawn);
    if (drawn < lower || drawn > upper) {
        VELK_ERROR("problems: %s = %Fg outside [%Fg, %Fg]", element, x.get_mpf_t(), min.get_mpf_t(),
                   max.get_mpf_t());
    }
    return x;
}

}  // namespace

NEOFactory::NEOFactory(const velk::Double& a_min_, const velk::Double& a_max_,
                       const velk::Double& e_min_, const velk::Double& e_max_,
                       const velk::Double& i_min_, const velk::Double& i_max_, int randomSeed)
    : a_min(a_min_),
      a_max(a_max_),
      e_min(e_min_),
      e_max(e_max_),
      i_min(i_min_),
      i_max(i_max_),
      rng(new velk::RNG(randomSeed)),
      nextId(0) {
    // Each factory owns its three distributions, and with them their restriction caches.
    aDistribution = makeDistribution(aTable());
    eDistribution = makeDistribution(eTable());
    iDistribution = makeDistribution(iTable());
}

bool NEOFactory::checkLimits(const velk::Double& a_min, const velk::Double& a_max,
                             const velk::Double& e_min, const velk::Double& e_max,
                             const velk::Double& i_min, const velk::Double& i_max) {
    bool ok = true;
    struct Range {
        const char* name;
        const velk::Double& min;
        const velk::Double& max;
        const DiscreteDistributionUtility::List& table;
    };
    const Range ranges[] = {
        {"orbit_a_AU",  a_min, a_max, aTable()},
        {"orbit_e",     e_min, e_max, eTable()},
        {"orbit_i_DEG", i_min, i_max, iTable()}
    };
    // Every limit is compared, in C doubles, with its table's first and last value, and each
    // failure is reported rather than only the first.
    for (const Range& r : ranges) {
        const double low = r.table.front().first;
        const double high = r.table.back().first;
        for (const velk::Double* limit : {&r.min, &r.max}) {
            const double x = limit->get_d();
            if (x < low || x > high) {
                VELK_ERROR("%s limit %Fg outside the table [%g, %g]", r.name, limit->get_mpf_t(),
                           low, high);
                ok = false;
            }
        }
    }
    // The limits are put in order as sample() would swap them. The smallest perihelion comes from
    // the lowest a with the highest e, and the largest aphelion from the highest a with the
    // highest e. For example, a in [1.5, 3] with e at most 0.1 gives 1.5 * 0.9 = 1.35, which is
    // not below 1.3, so the check fails.
    const velk::Double aLow = a_min < a_max ? a_min : a_max;
    const velk::Double aHigh = a_min < a_max ? a_max : a_min;
    const velk::Double eHigh = e_min < e_max ? e_max : e_min;
    if (!(aLow * (1 - eHigh) < 1.3)) {
        VELK_ERROR("no orbit can pass: a_min (1 - e_max) = %Fg AU is not below 1.3 AU",
                   velk::Double(aLow * (1 - eHigh)).get_mpf_t());
        ok = false;
    }
    if (!(aHigh * (1 + eHigh) > 0.983)) {
        VELK_ERROR("no orbit can pass: a_max (1 + e_max) = %Fg AU is not above 0.983 AU",
                   velk::Double(aHigh * (1 + eHigh)).get_mpf_t());
        ok = false;
    }
    return ok;
}

osg::ref_ptr<NEO> NEOFactory::sampleNEO(const velk::Time& t) {
    // Rejected candidates also take ids, so the ids of accepted NEOs can have gaps.
    const int id = nextId;
    ++nextId;
    osg::ref_ptr<NEO> neo = createNEO(id, rng->getSeed());
    gsl_rng* r = rng->getRNG();
    // The fixed order of draws (a, e, i, then three angles) defines each NEO for a given seed;
    // reordering them changes every NEO that follows.
    const velk::Double A = drawElement(*aDistribution, r, a_min, a_max, "a");
    // a is stored in the internal length unit, which is why accepted() converts its AU limits in
    // the same way.
    neo->orbit.a = velk::FromUnits(A, velk::Unit::AU, 1);
    const velk::Double E = drawElement(*eDistribution, r, e_min, e_max, "e");
    neo->orbit.e = E;
    const velk::Double I = drawElement(*iDistribution, r, i_min, i_max, "i");
    neo->orbit.i = I * velk::degToRad();
    const double u1 = gsl_rng_uniform(r);
    const double u2 = gsl_rng_uniform(r);
    const double u3 = gsl_rng_uniform(r);
    neo->orbit.node = velk::twopi() * u1;
    neo->orbit.pericenter = velk::twopi() * u2;
    neo->orbit.M = velk::twopi() * u3;
    velk::Unit* units = velk::Unit::obj();
    neo->orbit.mu = units->G * units->getMassScale(velk::Unit::MSUN) / units->getMassScale();
    neo->epoch = t;
    return neo;
}

bool NEOFactory::accepted(const NEO& neo) {
    // Both bounds are strict; for example, a = 1.2 AU with e = 0.1 gives q = 1.08 and Q = 1.32, so
    // the candidate is accepted.
    const velk::Double q = neo.orbit.a * (1 - neo.orbit.e);
    const velk::Double Q = neo.orbit.a * (1 + neo.orbit.e);
    return q < velk::FromUnits(velk::Double(1.3), velk::Unit::AU, 1)
           && Q > velk::FromUnits(velk::Double(0.983), velk::Unit::AU, 1);
}

osg::ref_ptr<NEO> RealNEO::NEOFactory::createNEO(int id, int randomSeed) {
    return new RealNEO(id, randomSeed);
}

osg::ref_ptr<NEO> RealNEO::NEOFactory::sampleRealNEO(const velk::Time& t, const velk::Double& Hmax,
                                                     const velk::Double& Ha) {
    // The deviate's width is a scale, positive; the sign of Ha is not used.
    const double width = velk::abs(Ha).get_d();
    // A rejected candidate still consumes its six orbit deviates and its Laplace deviate.
    for (int rejected = 0; rejected < rejectionLimit; ++rejected) {
        osg::ref_ptr<NEO> neo = ::NEOFactory::sampleNEO(t);
        const double L = gsl_ran_laplace(rng->getRNG(), width);
        // Because |L| >= 0, H never exceeds Hmax; for example, Hmax = 22 with L = -0.7 gives H =
        // 21.3.
        neo->setH(velk::Double(Hmax - velk::abs(velk::Double(L))));
        if (accepted(*neo)) {
            return neo;
        }
    }
    VELK_ERROR(
        "%i candidates in a row failed the test perihelion < 1.3 AU and aphelion > "
        "0.983 AU: check the orbit limits; no NEO returned",
        rejectionLimit);
    // Callers receive a null ref_ptr here and must check for it.
    return nullptr;
}

osg::ref_ptr<NEO> SyntheticNEO::NEOFactory::createNEO(int id, int randomSeed) {
    return new SyntheticNEO(id, randomSeed);
}

osg::ref_ptr<NEO> SyntheticNEO::NEOFactory::sampleNEO(const velk::Time& t) {
    for (int rejected = 0; rejected < rejectionLimit; ++rejected) {
        // The call is qualified because an unqualified sampleNEO would recurse into this override.
        osg::ref_ptr<NEO> neo = ::NEOFactory::sampleNEO(t);
        if (accepted(*neo)) {
            return neo;
        }
    }
    VELK_ERROR(
        "%i candidates in a row failed the test perihelion < 1.3 AU and aphelion > "
        "0.983 AU: check the orbit limits; no NEO returned",
        rejectionLimit);
    return nullptr;
}
