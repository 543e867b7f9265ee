/*
 * Allocates a gfsr4 generator and seeds it once; the unique_ptr frees it.
 */
#include "velk/rng.h"

namespace velk {

RNG::RNG(int seed) : seed_(seed), generator_(gsl_rng_alloc(gsl_rng_gfsr4)) {
    gsl_rng_set(generator_.get(), static_cast<long>(seed));
}

RNG::~RNG() = default;

}  // namespace velk
