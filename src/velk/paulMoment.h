#ifndef VELK_PAULMOMENT_H
#define VELK_PAULMOMENT_H

#include "velk/cache.h"
#include "velk/double.h"
#include "velk/massDistribution.h"
#include "velk/matrix.h"
#include "velk/shape.h"
#include "velk/vector.h"

#include <cstdint>
#include <osg/Referenced>
#include <osg/ref_ptr>
#include <vector>

namespace velk {

// The normalised mass moments of one extended body, in the body's own frame, about its centre
// of mass:
//     M(l,m,n) = (1/m) Integral x^l y^m z^n dm     for every l + m + n <= order,
// with the centre of mass, the inertia tensor per unit mass and the Monte-Carlo uncertainties of
// all of these. The moments are either stored directly (setM) or estimated by sampling a shape
// filled with a mass distribution (computeUsingShape). Lengths are in the internal unit (metre).
// Reference: W. Paul, Celestial Mechanics 44, 49 (1988), "Mutual gravitational potential of
//            two extended bodies" (moment expansion of 1/|R|).
class PaulMoment : public osg::Referenced {
public:
    typedef std::vector<std::vector<std::vector<Double>>> Table;

    // An object without an order: tables empty, every cache unset, no shape, a uniform mass
    // distribution of density one.
    PaulMoment();

    // As above, then the order set and both tables built with every entry zero.
    // Given:     order  uint32  the expansion order (largest l + m + n kept)
    // Notes:     an order whose two tables, (order + 1)(order + 2)(order + 3) / 6 entries each,
    //            would take more memory than the machine has is reported at error level, and
    //            the object stays as the one without an order.
    explicit PaulMoment(std::uint32_t order);

    PaulMoment(const PaulMoment&) = delete;
    PaulMoment& operator=(const PaulMoment&) = delete;

    // Estimates the centre of mass, the inertia per unit mass and the moments with their
    // uncertainties by sampling N points of the shape's bounding box.
    // Given:     N     uint32  number of sample points
    //            seed  int32   seed of the "gfsr4" generators (widened with its sign)
    // Returned:  bool  true when the estimate was made and stored
    // Notes:     no shape, no order, a bounding box that cannot be made, N = 0, no sample point
    //            inside the shape or a zero total density: reported at error level, false, and
    //            the object is left unchanged.
    bool computeUsingShape(std::uint32_t N, std::int32_t seed);

    // Stores the moment M(l,m,n).
    // Given:     value  Double    the moment, internal length unit to the power l + m + n
    //            l,m,n  unsigned  exponents of x, y, z
    // Notes:     an index past the order (l + m + n > order) is reported at error level and
    //            nothing is changed.
    void setM(const Double& value, unsigned int l, unsigned int m, unsigned int n);

    // Returned:  Double  M(l,m,n), or zero when l + m + n is past the order.
    // Notes:     an unset order is reported (set-or-unset read) and its stored value used.
    Double getM(unsigned int l, unsigned int m, unsigned int n) const;

    // Returned:  Double  the Monte-Carlo uncertainty of M(l,m,n) (one standard error), or zero
    //            when l + m + n is past the order.
    Double getMUncertainty(unsigned int l, unsigned int m, unsigned int n) const;

    // The set-or-unset values; read them with get()/getRef(), which report when unset.
    // order: the expansion order. N: the sample count of the last computeUsingShape.
    const Cache<std::uint32_t>& getOrder() const { return order_; }
    const Cache<std::uint32_t>& getN() const { return N_; }
    // Centre of mass in the body frame (metre) and its uncertainty, component by component.
    const Cache<Vector>& getCenterOfMass() const { return center_of_mass_; }
    const Cache<Vector>& getCenterOfMassUncertainty() const { return center_of_mass_uncertainty_; }
    // Inertia tensor per unit mass about the centre of mass (metre^2), body frame, and its
    // uncertainty element by element.
    const Cache<Matrix>& getInertiaMoment() const { return inertia_moment_; }
    const Cache<Matrix>& getInertiaMomentUncertainty() const { return inertia_moment_uncertainty_; }

    // The body's shape (may be null) and the density inside it (never null: a null argument
    // is reported at error level and the distribution kept).
    void setShape(Shape* shape) { shape_ = shape; }
    Shape* getShape() const { return shape_.get(); }
    bool setMassDistribution(MassDistribution* massDistribution);
    const MassDistribution* getMassDistribution() const { return massDistribution_.get(); }

protected:
    ~PaulMoment() override;

private:
    // The sampling passes of computeUsingShape. Each draws the same N points from the shape's
    // bounding box with its own "gfsr4" generator seeded by seed, so point i is the same in
    // every pass; inside[i] says whether point i lies in the shape. Results go to the
    // out-parameters only.
    void markPointsInsideShape(std::vector<bool>& inside, std::uint32_t N, std::int32_t seed) const;
    // Returned:  false when the densities at the inside points sum to zero.
    bool _centerOfMass(const std::vector<bool>& inside, std::int32_t seed, Vector& center,
                       Vector& centerUncertainty) const;
    // Mass-weighted inertia per unit mass about center.
    // Returned:  false when the densities at the inside points sum to zero.
    bool _inertiaMoment(const std::vector<bool>& inside, std::int32_t seed, const Vector& center,
                        const Vector& centerUncertainty, Matrix& inertia,
                        Matrix& inertiaUncertainty) const;
    // Returned:  false when the densities at the inside points sum to zero.
    bool _moment(const std::vector<bool>& inside, std::int32_t seed, const Vector& center,
                 const Vector& centerUncertainty, Table& M, Table& M_uncertainty) const;

    osg::ref_ptr<Shape> shape_;
    osg::ref_ptr<MassDistribution> massDistribution_;
    Table M_;
    Table M_uncertainty_;
    Cache<std::uint32_t> N_;
    Cache<Vector> center_of_mass_;
    Cache<Vector> center_of_mass_uncertainty_;
    Cache<Matrix> inertia_moment_;
    Cache<Matrix> inertia_moment_uncertainty_;
    Cache<std::uint32_t> order_;
};

}  // namespace velk

#endif
