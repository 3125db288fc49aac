// Angle factors of the CGM routines, 32-bit, and the fill of their five
// outputs.
#pragma once

#include "cgm/geocor.h"

namespace kolve {

// Degrees to radians and back, as the CGM routines use them.
inline constexpr float kCgmDegToRad = 0.017453292f;  // pi/180, one digit short
inline constexpr float kCgmRadToDeg = 57.295776f;    // 180/pi, rounded down in the last digit
// The footprint's own pair: its conversions use the longer radians-to-
// degrees value (the 32-bit float nearest 180/pi) and, for the start of its
// direct trace, a degrees-to-radians factor cut to six digits.  Both differ
// from the pair above in their last bits and stay distinct.
inline constexpr float kFootprintRadToDeg = 57.29578f;
inline constexpr float kFootprintTraceDegToRad = 0.0174533f;

// Sets all five outputs of a CGM conversion to the fill value cgm_fill.
inline void fill_cgm_outputs(float& a, float& b, float& c, float& d, float& e) {
  a = cgm_fill;
  b = cgm_fill;
  c = cgm_fill;
  d = cgm_fill;
  e = cgm_fill;
}

}  // namespace kolve
