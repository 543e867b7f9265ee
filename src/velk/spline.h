#ifndef VELK_SPLINE_H
#define VELK_SPLINE_H

#include "velk/debug.h"
#include "velk/double.h"
#include "velk/time.h"

#include <osg/Referenced>

namespace velk {

// The cubic Hermite interpolant of a quantity whose value and time derivative are known at two
// times (a position and its velocity): the cubic that matches both values and both
// derivatives. T is a vector-like value (velk::Vector) with +, - and products by a Double.
// Times are in the library's time scale; derivatives are per internal time unit (second).
// Reference-counted: hold it in an osg::ref_ptr.
// Reference: the cubic Hermite basis, e.g. Press et al., Numerical Recipes, 3rd ed., 3.5.
template <class T>
class PhysicalSpline : public osg::Referenced {
public:
    // Not set: get() returns false until set() has run.
    PhysicalSpline() = default;

    // Stores both ends and computes the cubic's coefficients.
    // Given:     x0, d0  T     value and derivative at t0
    //            t0      Time  start time
    //            x1, d1  T     value and derivative at t1
    //            t1      Time  end time
    // Returned:  bool  false when t0 equals t1 (no coefficient computed; get() then fails)
    bool set(const T& x0, const T& d0, const Time& t0, const T& x1, const T& d1, const Time& t1);

    // The value and derivative of the cubic at t.
    // Given:     t           Time  t0 <= t <= t1
    // Returned:  value       T     the interpolated value
    //            derivative  T     its time derivative, per internal time unit
    //            bool        true when t0 <= t <= t1
    // Notes:     before set() or with t0 equal to t1: false, outputs untouched. t before t0
    //            reports "t < t0" (error) and gives the start values, t after t1 reports
    //            "t > t1" (error) and gives the end values, each followed by the debug lines
    //            "t.: %Ff", "t0: %Ff", "t1: %Ff" (seconds); the result is then false.
    virtual bool get(T& value, T& derivative, const Time& t) const;

protected:
    ~PhysicalSpline() override = default;

private:
    void reportTimes(const Time& t) const {
        const Double t_s = t.get_d();
        const Double t0_s = t0_.get_d();
        const Double t1_s = t1_.get_d();
        VELK_DEBUG("t.: %Ff", t_s.get_mpf_t());
        VELK_DEBUG("t0: %Ff", t0_s.get_mpf_t());
        VELK_DEBUG("t1: %Ff", t1_s.get_mpf_t());
    }

    bool set_ = false;
    T x0_;
    T d0_;
    T x1_;
    T d1_;
    Time t0_;
    Time t1_;
    // The span t1 - t0, its square and its half, internal time unit.
    Double delta_;
    Double delta2_;
    Double halfDelta_;
    // The change of the derivative per time, (d1 - d0) / delta.
    T a_;
    // The third-order coefficient, 6 ((x1 - x0) - delta (d0 + d1) / 2) / delta^2.
    T b_;
};

template <class T>
bool PhysicalSpline<T>::set(const T& x0, const T& d0, const Time& t0, const T& x1, const T& d1,
                            const Time& t1) {
    x0_ = x0;
    d0_ = d0;
    t0_ = t0;
    x1_ = x1;
    d1_ = d1;
    t1_ = t1;
    set_ = true;
    if (t0 == t1) {
        return false;
    }
    delta_ = (t1 - t0).get_d();
    delta2_ = delta_ * delta_;
    halfDelta_ = delta_ * Double("0.5");
    a_ = (d1 - d0) / delta_;
    b_ = Double("6") * ((x1 - x0) - halfDelta_ * (d0 + d1)) / delta2_;
    return true;
}

template <class T>
bool PhysicalSpline<T>::get(T& value, T& derivative, const Time& t) const {
    if (!set_ || t0_ == t1_) {
        return false;
    }
    if (t < t0_) {
        VELK_ERROR("t < t0");
        reportTimes(t);
        value = x0_;
        derivative = d0_;
        return false;
    }
    if (t > t1_) {
        VELK_ERROR("t > t1");
        reportTimes(t);
        value = x1_;
        derivative = d1_;
        return false;
    }
    // Fraction of the span elapsed at t, 0 at t0 and 1 at t1.
    const Double u = (t - t0_).get_d() / delta_;
    const Double u2 = u * u;
    const Double u3 = u2 * u;
    const Double halfU2 = u2 / Double("2");
    // x(u) = x0 + delta u d0 + delta^2 (u^2/2 a + (u^2/2 - u^3/3) b)
    value = x0_ + (delta_ * u) * d0_ + delta2_ * (halfU2 * a_ + (halfU2 - u3 / Double("3")) * b_);
    // dx/dt = d0 + delta (u a + (u - u^2) b)
    derivative = d0_ + delta_ * (u * a_ + (u - u2) * b_);
    return true;
}

}  // namespace velk

#endif
