// Declination, dip, dip latitude and modified dip of the main field, from
// the field components at a point.
#include <cmath>

#include "mainfield/detail/core.h"
#include "base/intrinsics.h"

namespace kolve::detail {

void dip_angles_of(float umr, float xlati, float bnorth, float beast, float bdown, float babs,
                   float& dec, float& dip, float& dipl, float& ymodip) {
  // Angles in radians first.  asin keeps the declination within +-90
  // degrees whatever the sign of the north component.
  const float rdec = std::asin(beast / std::sqrt(bnorth * bnorth + beast * beast));
  const float rdip = std::asin(bdown / babs);
  // Modified dip: tan(mu) = I / sqrt(cos(lat)), I the dip in radians.  At a
  // pole the 32-bit cosine is slightly negative and the quotient can pass 1
  // by rounding; it is then held at +-1 (NaN and exactly +-1 pass as they
  // are).
  float dipdiv = rdip / std::sqrt(rdip * rdip + std::cos(umr * xlati));
  if (std::fabs(dipdiv) > 1.0f) dipdiv = sign_transfer(1.0f, dipdiv);
  const float smodip = std::asin(dipdiv);
  // Dip latitude: tan(dipl) = tan(I) / 2.
  dipl = std::atan((bdown / 2.0f) / std::sqrt(beast * beast + bnorth * bnorth)) / umr;
  ymodip = smodip / umr;
  dec = rdec / umr;
  dip = rdip / umr;
}

}  // namespace kolve::detail
