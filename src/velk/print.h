#ifndef VELK_PRINT_H
#define VELK_PRINT_H

#include "velk/quaternion.h"

namespace velk {

// Writes one debug line describing q:
// "q: s: %+9.6Fe   v: %9.6Fe x [%6.3Ff,%6.3Ff,%6.3Ff]  l: %9.6Fe" with the scalar part, the
// length of the vector part, the direction of the vector part (zeros for a zero vector) and
// the norm √(s² + |v|²).
void print(const Quaternion& q);

}  // namespace velk

#endif
