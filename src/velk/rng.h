#ifndef VELK_RNG_H
#define VELK_RNG_H

#include <gsl/gsl_rng.h>

#include <memory>
#include <osg/Referenced>

namespace velk {

// A reference-counted holder of one seeded GSL "gfsr4" generator (four-tap shift register,
// Ziff 1998). Draw directly from getRNG() (gsl_rng_uniform, gsl_ran_laplace, ...); write and
// read its raw state with gsl_rng_fwrite / gsl_rng_fread to continue the stream after a
// restart. Held through osg::ref_ptr; not copyable, since the generator has one owner.
class RNG : public osg::Referenced {
public:
    // Given:     seed  int  the seed, handed to gsl_rng_set widened to a signed long
    // Notes:     allocation failure goes to GSL's error handler (which aborts by default).
    explicit RNG(int seed);

    RNG(const RNG&) = delete;
    RNG& operator=(const RNG&) = delete;

    int getSeed() const { return seed_; }
    // The owned generator; valid while this holder lives.
    gsl_rng* getRNG() const { return generator_.get(); }

protected:
    ~RNG() override;

private:
    struct Free {
        void operator()(gsl_rng* r) const { gsl_rng_free(r); }
    };

    int seed_;
    std::unique_ptr<gsl_rng, Free> generator_;
};

}  // namespace velk

#endif
