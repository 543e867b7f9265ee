#ifndef VELK_SPK_BODIES_H
#define VELK_SPK_BODIES_H

#include <string>

// Names and integer codes of the bodies that planetary SPK kernels carry (NAIF numbering:
// 0 the solar-system barycentre, 1-9 planetary-system barycentres, 10 the Sun, P99 planet P,
// P01... its satellites).
namespace velkSPK {

// Code of the solar-system barycentre, the root of every chain of segment centres.
constexpr int kSolarSystemBarycentre = 0;

// The name with letters in upper case, leading and trailing blanks removed and every inner run
// of blanks made one space: "  earth   barycenter " becomes "EARTH BARYCENTER".
std::string foldName(const std::string& name);

// Finds the code of a body.
// Given:     name  std::string  a known body name (case and blanks as foldName ignores) or a
//                               decimal integer code, e.g. "EARTH", "emb", "399"
// Returned:  bool  true when found; then code holds the body's integer code
bool bodyCode(const std::string& name, int& code);

// The usual name of a body code for reports, e.g. "EARTH" for 399; the decimal code when the
// code has no name.
std::string bodyName(int code);

}  // namespace velkSPK

#endif
