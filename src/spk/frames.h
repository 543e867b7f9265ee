#ifndef VELK_SPK_FRAMES_H
#define VELK_SPK_FRAMES_H

#include <array>
#include <string>

// The inertial reference frames of the reader.
//   J2000       (code 1):  mean equator and equinox of J2000, aligned with the ICRF;
//   ECLIPJ2000  (code 17): mean ecliptic and equinox of J2000, J2000 turned about its x axis by
//                          the IAU 1976 obliquity of J2000, 84381.448 arcseconds.
// Both are inertial, so a rotation between them does not depend on time and a velocity turns
// like a position.
namespace velkSPK {

constexpr int kFrameJ2000 = 1;
constexpr int kFrameEclipJ2000 = 17;

// Obliquity of the ecliptic at J2000 (IAU 1976), arcseconds.
constexpr double kObliquityJ2000_ARCSEC = 84381.448;

// A 3 by 3 rotation, row by row: out[i] = sum over j of m[3 i + j] in[j].
using Rotation = std::array<double, 9>;

// Finds the code of a frame.
// Given:     name  std::string  "J2000" or "ECLIPJ2000" (case and surrounding blanks ignored)
// Returned:  bool  true when known; then code holds 1 or 17
bool frameCode(const std::string& name, int& code);

// The name of a frame code ("J2000", "ECLIPJ2000"), or the decimal code when unknown.
std::string frameName(int code);

// The rotation that turns components in frame `from` into components in frame `to`.
// Given:     from, to  int  known frame codes (frameCode)
// Returned:  Rotation  the identity when from == to; about x by +eps from J2000 to ECLIPJ2000
//                      (y' = cos eps y + sin eps z, z' = -sin eps y + cos eps z), its
//                      transpose the other way
// Notes:     an unknown code is a reader error (errorOutput.h).
Rotation frameRotation(int from, int to);

// out = m in.
std::array<double, 3> rotate(const Rotation& m, const std::array<double, 3>& in);

}  // namespace velkSPK

#endif
