#include "velk/slerp.h"

#include "velk/debug.h"

namespace velk {

namespace {

// The four-component inner product p.s q.s + p.v . q.v.
Double innerProduct(const Quaternion& p, const Quaternion& q) {
    return p.s * q.s + p.v.x * q.v.x + p.v.y * q.v.y + p.v.z * q.v.z;
}

// c q, component by component.
Quaternion scaled(const Double& c, const Quaternion& q) {
    Quaternion r;
    r.s = c * q.s;
    r.v = Vector(c * q.v.x, c * q.v.y, c * q.v.z);
    return r;
}

// p + q, component by component.
Quaternion sum(const Quaternion& p, const Quaternion& q) {
    Quaternion r;
    r.s = p.s + q.s;
    r.v = p.v + q.v;
    return r;
}

}  // namespace

Slerp::Slerp() = default;

Slerp::~Slerp() = default;

void Slerp::set(const Quaternion& q0, const Time& t0, const Quaternion& q1, const Time& t1) {
    q0_ = q0;
    t0_ = t0;
    q1_ = q1;
    t1_ = t1;
    set_ = true;
    if (t0 == t1) {
        return;
    }
    delta_ = (t1 - t0).get_d();
    // q1 and -q1 are one attitude; going towards the one nearer to q0 keeps the arc below
    // a quarter turn of the quaternion sphere (half a turn of the body).
    const Double cosTheta = innerProduct(q0, q1);
    negateEnd_ = cosTheta < 0;
    theta_ = acos(negateEnd_ ? Double(-cosTheta) : cosTheta);
}

bool Slerp::get(Quaternion& q, const Time& t) const {
    if (!set_ || t0_ == t1_) {
        return false;
    }
    if (t < t0_) {
        VELK_ERROR("t < t0");
        reportTimes(t);
        q = q0_;
        return false;
    }
    if (t > t1_) {
        VELK_ERROR("t > t1");
        reportTimes(t);
        q = q1_;
        return false;
    }
    // Equal attitudes: the weighted sum below would vanish.
    if (theta_ == 0) {
        q = q0_;
        return true;
    }
    // Fraction of the span elapsed at t, 0 at t0 and 1 at t1.
    const Double u = (t - t0_).get_d() / delta_;
    const Double weight1 = sin(u * theta_);
    const Double weight0 = sin((one() - u) * theta_);
    const Double signedWeight1 = negateEnd_ ? Double(-weight1) : weight1;
    // sin((1-u) theta) q0 + sin(u theta) q1, normalised in place of the division by sin theta.
    q = unitQuaternion(sum(scaled(weight0, q0_), scaled(signedWeight1, q1_)));
    return true;
}

void Slerp::reportTimes(const Time& t) const {
    const Double t_s = t.get_d();
    const Double t0_s = t0_.get_d();
    const Double t1_s = t1_.get_d();
    VELK_DEBUG("t.: %Ff", t_s.get_mpf_t());
    VELK_DEBUG("t0: %Ff", t0_s.get_mpf_t());
    VELK_DEBUG("t1: %Ff", t1_s.get_mpf_t());
}

}  // namespace velk
