#ifndef SURVEY_NEOFACTORY_H
#define SURVEY_NEOFACTORY_H

#include "survey/neo.h"
#include "velk/double.h"
#include "velk/rng.h"
#include "velk/time.h"

#include <osg/Referenced>
#include <osg/ref_ptr>
#include <utility>
#include <vector>

// A histogram distribution over (value, weight) pairs: pair k and pair k+1 delimit bin k, of
// relative weight weight_k, inside which draws are uniform; the last pair's weight closes the
// list and must be 0. It can be drawn as a whole or restricted to a sub-range; the restricted
// distribution is built once and reused while the limits stay exactly the same.
// All arithmetic is in C doubles.
class DiscreteDistributionUtility : public osg::Referenced {
public:
    typedef std::vector<std::pair<double, double>> List;  // (value, weight), ascending values

    // Reports at debug level an empty list ("problems...") and a first value equal to the last
    // ("dubiously singular distribution"), at error level a value below its predecessor, a
    // negative weight or a last weight other than 0; the distribution is used as built.
    explicit DiscreteDistributionUtility(const List& values);

    // One draw from the whole distribution (one uniform deviate of rng).
    // Returned:  double  the value; 0 after "nothing found..." when no bin has weight
    double sample(gsl_rng* rng);
    // One draw restricted to [min, max] (one uniform deviate, none when min == max or the
    // limits reach beyond the table).
    // Returned:  double  the value; min when min == max; 0 after "problem: out of boundaries"
    double sample(gsl_rng* rng, double min, double max);

    const List& getValues() const { return values; }
    double getTotalWeight() const { return totalWeight; }
    double getMinValue() const { return minValue; }
    double getMaxValue() const { return maxValue; }

protected:
    ~DiscreteDistributionUtility() override {}

private:
    List values;
    double totalWeight = 0;
    double minValue = 0;
    double maxValue = 0;
    bool lastSet = false;
    double lastMin = 0;
    double lastMax = 0;
    osg::ref_ptr<DiscreteDistributionUtility> truncated;
};

// Turns one population request (random seed) into a reproducible sequence of new NEOs: each
// NEO's a, e and i are drawn from built-in tables restricted to the survey's limits, its three
// angles uniformly, in the fixed order a, e, i, node, pericentre, mean anomaly from one gfsr4
// generator seeded with the request's seed; ids count the candidates from 0.
class NEOFactory : public osg::Referenced {
public:
    // Given:     a_min, a_max  Double  semi-major axis limits, AU
    //            e_min, e_max  Double  eccentricity limits
    //            i_min, i_max  Double  inclination limits, degrees
    //            randomSeed    int     the request's seed
    NEOFactory(const velk::Double& a_min, const velk::Double& a_max, const velk::Double& e_min,
               const velk::Double& e_max, const velk::Double& i_min, const velk::Double& i_max,
               int randomSeed);

    // Checks, for start-up, that the limits lie inside the built-in tables (a in [0, 4.4] AU,
    // e in [0, 1], i in [0, 70] degrees) and admit an orbit that passes the acceptance test:
    // a_min (1 - e_max) < 1.3 AU and a_max (1 + e_max) > 0.983 AU. Each failure is reported
    // at error level.
    // Returned:  bool  true when the limits are usable
    static bool checkLimits(const velk::Double& a_min, const velk::Double& a_max,
                            const velk::Double& e_min, const velk::Double& e_max,
                            const velk::Double& i_min, const velk::Double& i_max);

    // The number of rejected candidates in a row after which a sampling loop gives up.
    static constexpr int defaultRejectionLimit = 1000000;

    // A new NEO with freshly drawn elements and epoch t (six uniform deviates).
    virtual osg::ref_ptr<NEO> sampleNEO(const velk::Time& t);
    // A new NEO of the factory's population.
    virtual osg::ref_ptr<NEO> createNEO(int id, int randomSeed) = 0;

    // True when q = a(1 - e) < 1.3 AU and Q = a(1 + e) > 0.983 AU (both strict).
    static bool accepted(const NEO& neo);

    velk::Double a_min, a_max, e_min, e_max, i_min, i_max;
    osg::ref_ptr<velk::RNG> rng;
    osg::ref_ptr<DiscreteDistributionUtility> aDistribution;
    osg::ref_ptr<DiscreteDistributionUtility> eDistribution;
    osg::ref_ptr<DiscreteDistributionUtility> iDistribution;
    int nextId;
    // Rejected candidates in a row after which sampleRealNEO / SyntheticNEO's sampleNEO give
    // up; defaultRejectionLimit unless changed.
    int rejectionLimit = defaultRejectionLimit;

    // The built-in tables (value, weight): a in AU, e, i in degrees.
    static const DiscreteDistributionUtility::List& aTable();
    static const DiscreteDistributionUtility::List& eTable();
    static const DiscreteDistributionUtility::List& iTable();

protected:
    ~NEOFactory() override {}
};

class RealNEO::NEOFactory : public ::NEOFactory {
public:
    using ::NEOFactory::NEOFactory;

    osg::ref_ptr<NEO> createNEO(int id, int randomSeed) override;
    // Draws candidates until one passes the acceptance test; every candidate gets
    // H = Hmax - |L|, L one Laplace deviate of width |Ha| drawn after its six orbit deviates
    // (so Ha and -Ha give the same NEOs).
    // Returned:  the accepted RealNEO; null after rejectionLimit rejected candidates
    //            in a row (reported at error level)
    osg::ref_ptr<NEO> sampleRealNEO(const velk::Time& t, const velk::Double& Hmax,
                                    const velk::Double& Ha);

protected:
    ~NEOFactory() override {}
};

class SyntheticNEO::NEOFactory : public ::NEOFactory {
public:
    using ::NEOFactory::NEOFactory;

    osg::ref_ptr<NEO> createNEO(int id, int randomSeed) override;
    // Draws candidates until one passes the acceptance test.
    // Returned:  the accepted SyntheticNEO; null after rejectionLimit rejected
    //            candidates in a row (reported at error level)
    osg::ref_ptr<NEO> sampleNEO(const velk::Time& t) override;

protected:
    ~NEOFactory() override {}
};

#endif
