// Small helpers for what the legacy arithmetic relies on.  Each is exact and
// documented for negative, zero and halfway arguments.
#pragma once

#include <cmath>
#include <cstdint>

namespace kolve {

// Magnitude of a with the sign of b.  The sign bit of b decides, so b = -0.0
// gives a negative result and b = +0.0 a positive one.
inline float sign_transfer(float a, float b) { return std::copysign(std::fabs(a), b); }
inline double sign_transfer(double a, double b) { return std::copysign(std::fabs(a), b); }

// Integer part of a 32-bit float, truncated toward zero: -2.7 -> -2,
// 2.7 -> 2, -0.5 -> 0.  The argument must lie within the 32-bit integer range.
inline std::int32_t trunc_to_int(float x) { return static_cast<std::int32_t>(x); }
inline std::int32_t trunc_to_int(double x) { return static_cast<std::int32_t>(x); }

}  // namespace kolve
