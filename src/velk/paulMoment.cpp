#include "velk/paulMoment.h"

#include "velk/box.h"
#include "velk/debug.h"
#include "velk/statistic.h"
#include "velk/unit.h"

#include <gsl/gsl_rng.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unistd.h>

namespace velk {

namespace {

struct GslRngDeleter {
    void operator()(gsl_rng* rng) const { gsl_rng_free(rng); }
};
typedef std::unique_ptr<gsl_rng, GslRngDeleter> GslRng;

// A fresh "gfsr4" generator for one sampling pass. The signed seed is widened with its sign to
// GSL's unsigned long seed (so -1 becomes the largest seed).
GslRng makeGenerator(std::int32_t seed) {
    GslRng rng(gsl_rng_alloc(gsl_rng_gfsr4));
    gsl_rng_set(rng.get(), static_cast<unsigned long>(static_cast<long>(seed)));
    return rng;
}

// A table holding M[l][m][n] for every l + m + n <= order, every entry zero.
PaulMoment::Table tetrahedralTable(std::uint32_t order) {
    PaulMoment::Table table(order + 1);
    for (std::uint32_t l = 0; l <= order; ++l) {
        table[l].resize(order + 1 - l);
        for (std::uint32_t m = 0; m <= order - l; ++m) {
            table[l][m].assign(order + 1 - l - m, zero());
        }
    }
    return table;
}

// Bytes of memory of this machine (0 when it cannot be told).
double physicalMemory_B() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? static_cast<double>(pages) * pageSize : 0.0;
}

// The entries of one tetrahedral table of an order, (order + 1)(order + 2)(order + 3) / 6, and
// the bytes that the two tables of a PaulMoment take at the default precision: each entry a
// Double and its limbs (the precision's limbs and one more, as GMP allocates them), each row a
// vector. As doubles: for the largest orders the counts pass every integer type.
double tableEntries(std::uint32_t order) {
    const double n = static_cast<double>(order) + 1;
    return n * (n + 1) * (n + 2) / 6;
}

double tablesBytes(std::uint32_t order) {
    const double limbBits = 8.0 * sizeof(mp_limb_t);
    const double limbs = std::ceil(static_cast<double>(mpf_get_default_prec()) / limbBits) + 2;
    const double n = static_cast<double>(order) + 1;
    const double rows = n * (n + 1) / 2 + n + 1;
    const double entry = sizeof(Double) + limbs * sizeof(mp_limb_t);
    return 2 * (tableEntries(order) * entry + rows * sizeof(std::vector<Double>));
}

// True when l + m + n <= order and the table holds M[l][m][n]. Each index is checked on its own
// so that no sum can wrap; the table check covers an object whose order was never set (its
// tables are empty).
bool withinOrder(std::uint32_t order, const PaulMoment::Table& table, unsigned int l,
                 unsigned int m, unsigned int n) {
    if (l > order || m > order - l || n > order - l - m) {
        return false;
    }
    return l < table.size() && m < table[l].size() && n < table[l][m].size();
}

typedef osg::ref_ptr<Statistic<Double>> StatisticRef;

StatisticRef newStatistic() {
    return StatisticRef(new Statistic<Double>());
}

}  // namespace

PaulMoment::PaulMoment() : massDistribution_(new UniformMassDistribution()) {}

PaulMoment::PaulMoment(std::uint32_t order) : PaulMoment() {
    const double memory_B = physicalMemory_B();
    if (tablesBytes(order) > memory_B) {
        VELK_ERROR(
            "order %u: its two moment tables of %.3g entries each (%.3g bytes) do not fit "
            "in the memory of this machine (%.3g bytes); the object has no order",
            order, tableEntries(order), tablesBytes(order), memory_B);
        return;
    }
    order_.set(order);
    M_ = tetrahedralTable(order);
    M_uncertainty_ = tetrahedralTable(order);
}

PaulMoment::~PaulMoment() {}

bool PaulMoment::setMassDistribution(MassDistribution* massDistribution) {
    if (massDistribution == nullptr) {
        VELK_ERROR("null mass distribution: the current one is kept");
        return false;
    }
    massDistribution_ = massDistribution;
    return true;
}

void PaulMoment::setM(const Double& value, unsigned int l, unsigned int m, unsigned int n) {
    const std::uint32_t order = order_.get();
    if (!withinOrder(order, M_, l, m, n)) {
        VELK_ERROR("index (%u, %u, %u) past the order %u: nothing stored", l, m, n, order);
        return;
    }
    M_[l][m][n] = value;
}

Double PaulMoment::getM(unsigned int l, unsigned int m, unsigned int n) const {
    if (!withinOrder(order_.get(), M_, l, m, n)) {
        return zero();
    }
    return M_[l][m][n];
}

Double PaulMoment::getMUncertainty(unsigned int l, unsigned int m, unsigned int n) const {
    if (!withinOrder(order_.get(), M_uncertainty_, l, m, n)) {
        return zero();
    }
    return M_uncertainty_[l][m][n];
}

bool PaulMoment::computeUsingShape(std::uint32_t N, std::int32_t seed) {
    if (!shape_.valid()) {
        VELK_ERROR("unset Shape");
        return false;
    }
    if (!order_.isSet()) {
        VELK_ERROR("unset order");
        return false;
    }
    if (N == 0) {
        VELK_ERROR("no sample points asked for (N = 0): nothing computed");
        return false;
    }
    const Box box = shape_->boundingBox();
    if (!box.isSet()) {
        VELK_ERROR("the shape's bounding box cannot be made: nothing computed");
        return false;
    }

    std::vector<bool> inside;
    markPointsInsideShape(inside, N, seed);
    std::uint32_t n_in = 0;
    for (const bool flag : inside) {
        n_in += flag ? 1 : 0;
    }
    if (n_in == 0) {
        VELK_ERROR("none of the %u sample points lies inside the shape: nothing computed", N);
        return false;
    }

    // Volume = box volume times the fraction of points inside; its error is the Poisson error
    // sqrt(n_in) of the count. Reported in km^3.
    const Double boxVolume = velk::abs(box.volume());
    const Double volume = boxVolume * Double(n_in) / Double(N);
    const Double volumeError = boxVolume * velk::sqrt(Double(n_in)) / Double(N);
    const Double volume_KM3 = FromUnits(volume, Unit::KM, Z(-3));
    const Double volumeError_KM3 = FromUnits(volumeError, Unit::KM, Z(-3));
    VELK_DEBUG("volume: %Ff +/- %Ff  km^3", volume_KM3.get_mpf_t(), volumeError_KM3.get_mpf_t());

    Vector center;
    Vector centerUncertainty;
    if (!_centerOfMass(inside, seed, center, centerUncertainty)) {
        VELK_ERROR(
            "the density sums to zero over the %u sample points inside the shape: "
            "nothing computed",
            n_in);
        return false;
    }
    Matrix inertia;
    Matrix inertiaUncertainty;
    Table M;
    Table M_uncertainty;
    if (!_inertiaMoment(inside, seed, center, centerUncertainty, inertia, inertiaUncertainty)
        || !_moment(inside, seed, center, centerUncertainty, M, M_uncertainty)) {
        VELK_ERROR(
            "the density sums to zero over the %u sample points inside the shape: "
            "nothing computed",
            n_in);
        return false;
    }

    N_.set(N);
    center_of_mass_.set(center);
    center_of_mass_uncertainty_.set(centerUncertainty);
    inertia_moment_.set(inertia);
    inertia_moment_uncertainty_.set(inertiaUncertainty);
    M_.swap(M);
    M_uncertainty_.swap(M_uncertainty);
    return true;
}

void PaulMoment::markPointsInsideShape(std::vector<bool>& inside, std::uint32_t N,
                                       std::int32_t seed) const {
    const GslRng rng = makeGenerator(seed);
    const Box box = shape_->boundingBox();
    inside.clear();
    inside.reserve(N);
    for (std::uint32_t i = 0; i < N; ++i) {
        inside.push_back(shape_->isInside(randomPointInBox(rng.get(), box)));
    }
}

bool PaulMoment::_centerOfMass(const std::vector<bool>& inside, std::int32_t seed, Vector& center,
                               Vector& centerUncertainty) const {
    const GslRng rng = makeGenerator(seed);
    const Box box = shape_->boundingBox();
    const StatisticRef mass = newStatistic();
    const StatisticRef x = newStatistic();
    const StatisticRef y = newStatistic();
    const StatisticRef z = newStatistic();
    for (std::size_t i = 0; i < inside.size(); ++i) {
        const Vector p = randomPointInBox(rng.get(), box);
        if (!inside[i]) {
            continue;
        }
        const Double d = massDistribution_->density(p);
        mass->insert(d);
        x->insert(Double(d * p.x));
        y->insert(Double(d * p.y));
        z->insert(Double(d * p.z));
    }
    if (mass->sum() == 0) {
        return false;
    }
    center = Vector(Double(x->sum() / mass->sum()), Double(y->sum() / mass->sum()),
                    Double(z->sum() / mass->sum()));
    VELK_DEBUG("IMPORTANT: complete density propagation to center_of_mass_uncertainty");
    centerUncertainty = Vector(x->averageError(), y->averageError(), z->averageError());
    return true;
}

bool PaulMoment::_inertiaMoment(const std::vector<bool>& inside, std::int32_t seed,
                                const Vector& center, const Vector& /*centerUncertainty*/,
                                Matrix& inertia, Matrix& inertiaUncertainty) const {
    VELK_DEBUG("IMPORTANT: complete density propagation in _inertiaMoment computation");
    const GslRng rng = makeGenerator(seed);
    const Box box = shape_->boundingBox();
    // Mass-weighted means: I_xx = sum d (y^2 + z^2) / sum d, I_xy = -sum d x y / sum d, ...
    // with r = (x, y, z) from the centre of mass (equal to the plain means for a uniform body).
    const StatisticRef mass = newStatistic();
    const StatisticRef Ixx = newStatistic();
    const StatisticRef Iyy = newStatistic();
    const StatisticRef Izz = newStatistic();
    const StatisticRef Ixy = newStatistic();
    const StatisticRef Ixz = newStatistic();
    const StatisticRef Iyz = newStatistic();
    for (std::size_t i = 0; i < inside.size(); ++i) {
        const Vector p = randomPointInBox(rng.get(), box);
        if (!inside[i]) {
            continue;
        }
        const Double d = massDistribution_->density(p);
        mass->insert(d);
        const Vector r = p - center;
        const Double x2 = r.x * r.x;
        const Double y2 = r.y * r.y;
        const Double z2 = r.z * r.z;
        Ixx->insert(Double(d * Double(y2 + z2)));
        Iyy->insert(Double(d * Double(x2 + z2)));
        Izz->insert(Double(d * Double(x2 + y2)));
        Ixy->insert(Double(d * Double(-r.x * r.y)));
        Ixz->insert(Double(d * Double(-r.x * r.z)));
        Iyz->insert(Double(d * Double(-r.y * r.z)));
    }
    if (mass->sum() == 0) {
        return false;
    }
    const Double& m = mass->sum();
    inertia = Matrix(Ixx->sum() / m, Ixy->sum() / m, Ixz->sum() / m,  //
                     Ixy->sum() / m, Iyy->sum() / m, Iyz->sum() / m,  //
                     Ixz->sum() / m, Iyz->sum() / m, Izz->sum() / m);
    inertiaUncertainty = Matrix(Ixx->averageError(), Ixy->averageError(), Ixz->averageError(),  //
                                Ixy->averageError(), Iyy->averageError(), Iyz->averageError(),  //
                                Ixz->averageError(), Iyz->averageError(), Izz->averageError());
    return true;
}

bool PaulMoment::_moment(const std::vector<bool>& inside, std::int32_t seed, const Vector& center,
                         const Vector& /*centerUncertainty*/, Table& M,
                         Table& M_uncertainty) const {
    const std::uint32_t order = order_.get();
    const GslRng rng = makeGenerator(seed);
    const Box box = shape_->boundingBox();
    const StatisticRef mass = newStatistic();
    std::vector<StatisticRef> moment;
    moment.reserve(std::size_t(order + 1) * (order + 2) * (order + 3) / 6);
    for (std::uint32_t l = 0; l <= order; ++l) {
        for (std::uint32_t m = 0; m <= order - l; ++m) {
            for (std::uint32_t n = 0; n <= order - l - m; ++n) {
                moment.push_back(newStatistic());
            }
        }
    }
    // Powers r.x^k, r.y^k, r.z^k for k = 0 .. order of the current point, and the partial
    // products d x^l, d x^l y^m, d x^l y^m z^n; buffers kept across points, each product at
    // the larger precision of its factors.
    std::vector<Double> xk(order + 1), yk(order + 1), zk(order + 1);
    Double dx, dxy, dxyz;
    for (std::size_t i = 0; i < inside.size(); ++i) {
        const Vector p = randomPointInBox(rng.get(), box);
        if (!inside[i]) {
            continue;
        }
        const Vector r = p - center;
        const Double d = massDistribution_->density(r + center);
        mass->insert(d);
        mp_bitcnt_t precision = d.get_prec();
        for (std::uint32_t k = 0; k <= order; ++k) {
            xk[k] = int_pow(r.x, Z(k));
            yk[k] = int_pow(r.y, Z(k));
            zk[k] = int_pow(r.z, Z(k));
            precision = std::max({precision, xk[k].get_prec(), yk[k].get_prec(), zk[k].get_prec()});
        }
        for (Double* buffer : {&dx, &dxy, &dxyz}) {
            if (buffer->get_prec() != precision) {
                buffer->set_prec(precision);
            }
        }
        std::size_t s = 0;
        for (std::uint32_t l = 0; l <= order; ++l) {
            dx = d * xk[l];
            for (std::uint32_t m = 0; m <= order - l; ++m) {
                dxy = dx * yk[m];
                for (std::uint32_t n = 0; n <= order - l - m; ++n) {
                    dxyz = dxy * zk[n];
                    moment[s++]->insert(dxyz);
                }
            }
        }
    }
    VELK_DEBUG("IMPORTANT: complete the density propagation...");
    if (mass->sum() == 0) {
        return false;
    }
    M = tetrahedralTable(order);
    M_uncertainty = tetrahedralTable(order);
    std::size_t s = 0;
    for (std::uint32_t l = 0; l <= order; ++l) {
        for (std::uint32_t m = 0; m <= order - l; ++m) {
            for (std::uint32_t n = 0; n <= order - l - m; ++n) {
                M[l][m][n] = moment[s]->sum() / mass->sum();
                M_uncertainty[l][m][n] = moment[s]->averageError();
                ++s;
            }
        }
    }
    return true;
}

}  // namespace velk
