// Declination, dip, dip latitude and modified dip of the main field.
#include "mainfield/dip.h"

#include <cmath>

#include "mainfield/detail/blocks.h"
#include "mainfield/field_model.h"
#include "mainfield/field_synthesis.h"
#include "records/intrinsics.h"

namespace kolve {

void dip_of_current_set(float xlat, float xlong, float height, float& dec, float& dip,
                        float& dipl, float& ymodip) {
  const float xlati = xlat;
  const float xlongi = xlong;
  const float h = height;

  float bnorth = 0.0f, beast = 0.0f, bdown = 0.0f, babs = 0.0f;
  feldg(xlati, xlongi, h, bnorth, beast, bdown, babs);
  dip_angles(xlati, bnorth, beast, bdown, babs, dec, dip, dipl, ymodip);
}

void dip_angles(float xlati, float bnorth, float beast, float bdown, float babs, float& dec,
                float& dip, float& dipl, float& ymodip) {
  const float umr = blk::igrf1.umr;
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

void igrf_dip(float xlat, float xlong, float year, float height, float& dec, float& dip,
              float& dipl, float& ymodip) {
  initize();
  float dimo = 0.0f;
  feldcof(year, dimo);
  dip_of_current_set(xlat, xlong, height, dec, dip, dipl, ymodip);
}

float fmodip(float xlat) {
  float dec = 0.0f, dip = 0.0f, dipl = 0.0f, ymodip = 0.0f;
  igrf_dip(xlat, blk::findrlat.xlong, blk::findrlat.year, 300.0f, dec, dip, dipl, ymodip);
  return ymodip;
}

}  // namespace kolve
