// igrf_dip, fmodip, dip_of_current_set and dip_angles on the calling
// thread's blocks.
#include "port/dip.h"

#include "mainfield/detail/core.h"
#include "port/detail/blocks.h"
#include "port/field_model.h"
#include "port/field_synthesis.h"

namespace kolve {

// Works on whatever coefficients the thread's blocks hold, so feldcof must have run on this thread
// first; repeated points for one year then need no new preparation.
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
  // The degree-to-radian factor comes from blk::igrf1, which initize has to fill beforehand.
  detail::dip_angles_of(blk::igrf1.umr, xlati, bnorth, beast, bdown, babs, dec, dip, dipl,
                        ymodip);
}

void igrf_dip(float xlat, float xlong, float year, float height, float& dec, float& dip,
              float& dipl, float& ymodip) {
  // Constants go in before feldcof prepares the year's coefficients; both stay in the thread's
  // blocks after the return.
  initize();
  float dimo = 0.0f;
  feldcof(year, dimo);
  dip_of_current_set(xlat, xlong, height, dec, dip, dipl, ymodip);
}

float fmodip(float xlat) {
  float dec = 0.0f, dip = 0.0f, dipl = 0.0f, ymodip = 0.0f;
  // Longitude and year come from blk::findrlat, which the caller sets beforehand; height is fixed
  // at 300.
  igrf_dip(xlat, blk::findrlat.xlong, blk::findrlat.year, 300.0f, dec, dip, dipl, ymodip);
  return ymodip;
}

}  // namespace kolve
