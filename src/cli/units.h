// Unit conversions of the kolve program and the year checks its
// subcommands share.
#pragma once

#include <cmath>
#include <numbers>
#include <string>

#include "cli/command.h"
#include "cli/numbers.h"
#include "cli/output.h"

namespace kolve::cli {

// Degrees to radians for the routines that work in radians: the product is
// formed in 64 bits and rounded once, so the angle handed over is the float
// nearest to the exact one.
inline float radians(float deg) {
  return static_cast<float>(static_cast<double>(deg) * (std::numbers::pi / 180.0));
}
inline float degrees_of(double rad) { return static_cast<float>(rad * (180.0 / std::numbers::pi)); }

// Gauss to nanotesla (1 G = 1e5 nT), one 32-bit multiplication.
inline float nanotesla(float gauss) { return gauss * 1.0e5f; }

// A service defined for the years lo..hi that clamps a year outside to the
// nearer end: within `margin` years outside it warns, further out the point
// is refused.
inline void clamped_year(Emitter& em, int year, int lo, int hi, int margin, const char* service) {
  if (year >= lo && year <= hi) return;
  const int used = year < lo ? lo : hi;
  const std::string range = std::to_string(lo) + " to " + std::to_string(hi);
  if (year < lo - margin || year > hi + margin)
    throw PointError("year " + std::to_string(year) + " is outside " + range + " of " + service +
                     " (more than " + std::to_string(margin) + " years out)");
  em.warn("year " + std::to_string(year) + " is outside " + range + " of " + service +
          ": computed for " + std::to_string(used));
}

}  // namespace kolve::cli
