#ifndef VELK_TESTS_BODYTESTSUPPORT_H
#define VELK_TESTS_BODYTESTSUPPORT_H

// Small concrete body properties and helpers shared by the body, state, interval,
// interpolation and body-group tests.

#include "velk/bodyProperty.h"
#include "velk/double.h"
#include "velk/quaternion.h"
#include "velk/time.h"
#include "velk/vector.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace velk_test {

// A time of whole seconds (library time scale).
inline velk::Time seconds(long s) {
    return velk::Time(0, 0, 0, s, 0);
}
// A time of whole microseconds.
inline velk::Time microseconds(long us) {
    return velk::Time(0, 0, 0, 0, us);
}

inline velk::Vector vec(const char* x, const char* y, const char* z) {
    return velk::Vector(velk::Double(x), velk::Double(y), velk::Double(z));
}

// Largest absolute component difference of two vectors.
inline velk::Double maxDifference(const velk::Vector& a, const velk::Vector& b) {
    velk::Double d = velk::abs(a.x - b.x);
    if (velk::abs(a.y - b.y) > d)
        d = velk::abs(a.y - b.y);
    if (velk::abs(a.z - b.z) > d)
        d = velk::abs(a.z - b.z);
    return d;
}

// Uniformly accelerated motion known in closed form, as an ephemeris would supply it:
// x(t) = x0 + v0 t + a t^2 / 2, v(t) = v0 + a t, t in seconds of the library time scale.
// Counts its updates; every live object is counted in `alive`.
class AnalyticMotion : public velk::PrecomputedTranslationalBodyProperty {
public:
    AnalyticMotion(const velk::Vector& x0, const velk::Vector& v0, const velk::Vector& a)
        : x0_(x0), v0_(v0), a_(a), position_(x0), velocity_(v0) {
        ++alive;
    }
    bool update(const velk::Time& t) override {
        const velk::Double s = t.get_d();
        position_ = x0_ + s * v0_ + (s * s / velk::Double(2)) * a_;
        velocity_ = v0_ + s * a_;
        ++updates;
        return true;
    }
    velk::Vector position() const override { return position_; }
    velk::Vector velocity() const override { return velocity_; }
    osg::ref_ptr<velk::TranslationalBodyProperty> clone() const override {
        return new AnalyticMotion(*this);
    }
    int updates = 0;
    static inline int alive = 0;

protected:
    AnalyticMotion(const AnalyticMotion& other)
        : velk::PrecomputedTranslationalBodyProperty(),
          updates(other.updates),
          x0_(other.x0_),
          v0_(other.v0_),
          a_(other.a_),
          position_(other.position_),
          velocity_(other.velocity_) {
        ++alive;
    }
    ~AnalyticMotion() override { --alive; }

private:
    velk::Vector x0_, v0_, a_, position_, velocity_;
};

// A recorded position and velocity (type DYNAMIC): stored as given, unchanged by update.
class RecordedMotion : public velk::TranslationalBodyProperty {
public:
    RecordedMotion(const velk::Vector& position, const velk::Vector& velocity)
        : position_(position), velocity_(velocity) {}
    int type() const override { return DYNAMIC; }
    bool update(const velk::Time&) override { return true; }
    velk::Vector position() const override { return position_; }
    velk::Vector velocity() const override { return velocity_; }
    bool setPosition(const velk::Vector& p) override {
        position_ = p;
        return true;
    }
    bool setVelocity(const velk::Vector& v) override {
        velocity_ = v;
        return true;
    }
    osg::ref_ptr<velk::TranslationalBodyProperty> clone() const override {
        return new RecordedMotion(position_, velocity_);
    }

private:
    velk::Vector position_, velocity_;
};

// A recorded attitude and angular velocity (type DYNAMIC). Every live object is counted in
// `alive`.
class RecordedAttitude : public velk::RotationalBodyProperty {
public:
    RecordedAttitude(const velk::Quaternion& q, const velk::Vector& omega) : q_(q), omega_(omega) {
        ++alive;
    }
    int type() const override { return DYNAMIC; }
    bool update(const velk::Time&) override {
        ++updates;
        return true;
    }
    velk::Quaternion attitude() const override { return q_; }
    velk::Vector angularVelocity() const override { return omega_; }
    bool setAttitudeAndAngularVelocity(const velk::Quaternion& q,
                                       const velk::Vector& omega) override {
        q_ = q;
        omega_ = omega;
        return true;
    }
    osg::ref_ptr<velk::RotationalBodyProperty> clone() const override {
        return new RecordedAttitude(q_, omega_);
    }
    int updates = 0;
    static inline int alive = 0;

protected:
    ~RecordedAttitude() override { --alive; }

private:
    velk::Quaternion q_;
    velk::Vector omega_;
};

// A labelled property of no particular kind.
class Label : public velk::GenericBodyProperty {
public:
    explicit Label(const std::string& text) : text(text) {}
    int type() const override { return PRECOMPUTED; }
    bool update(const velk::Time&) override {
        ++updates;
        return true;
    }
    osg::ref_ptr<velk::GenericBodyProperty> clone() const override { return new Label(text); }
    std::string text;
    int updates = 0;

protected:
    ~Label() override = default;
};

// The quaternion (s, (x, y, z)).
inline velk::Quaternion quaternion(const velk::Double& s, const velk::Double& x,
                                   const velk::Double& y, const velk::Double& z) {
    velk::Quaternion q;
    q.s = s;
    q.v = velk::Vector(x, y, z);
    return q;
}

// The rotation by `angle` radians about the z axis: (cos(angle/2), (0, 0, sin(angle/2))).
inline velk::Quaternion zRotation(const velk::Double& angle) {
    const velk::Double half = angle / velk::Double(2);
    return quaternion(velk::cos(half), velk::zero(), velk::zero(), velk::sin(half));
}

// Largest absolute component difference of two quaternions.
inline velk::Double maxDifference(const velk::Quaternion& p, const velk::Quaternion& q) {
    velk::Double d = maxDifference(p.v, q.v);
    if (velk::abs(p.s - q.s) > d)
        d = velk::abs(p.s - q.s);
    return d;
}

}  // namespace velk_test

#endif
