// Unit conversions of the services' kernels.
#pragma once

#include <cmath>
#include <numbers>
#include <string>

#include "services/command.h"
#include "services/numbers.h"
#include "services/rows.h"

namespace kolve::services {

// Degrees to radians for the routines that work in radians: the product is
// formed in 64 bits and rounded once, so the angle handed over is the float
// nearest to the exact one.
inline float radians(float deg) {
  return static_cast<float>(static_cast<double>(deg) * (std::numbers::pi / 180.0));
}
inline float degrees_of(double rad) { return static_cast<float>(rad * (180.0 / std::numbers::pi)); }

// Gauss to nanotesla (1 G = 1e5 nT), one 32-bit multiplication.
inline float nanotesla(float gauss) { return gauss * 1.0e5f; }

}  // namespace kolve::services
