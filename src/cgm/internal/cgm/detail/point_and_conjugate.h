// The first half of the CGM driver, shared by geocgm01 and cgm_coordinates:
// the inputs folded into range, the point converted one way or the other,
// and its conjugate point found (by the opposite CGM latitude on the same
// CGM meridian, or near the magnetic equator through the low-latitude
// bridge), with the L values of both lines.
#pragma once

#include "cgm/cgm_context.h"
#include "cgm/geolow.h"
#include "base/onebased.h"

namespace kolve::detail {

// What the rest of the driver needs of the first half.
struct PointAndConjugate {
  float rh = 0.0f;                                     // distance, Earth radii
  float slar = 0.0f, slor = 0.0f, clar = 0.0f, clor = 0.0f;  // point
  float slac = 0.0f, sloc = 0.0f, clac = 0.0f, cloc = 0.0f;  // conjugate point
  float dla = 0.0f, dlo = 0.0f;                        // last dipole coordinates
};

// Given icor (1: geocentric to CGM, else CGM to geocentric), hi (km) and dat
// with column 1 set as for geocgm01; writes rows 1 to 5 of columns 1 and 2
// exactly as geocgm01 does and sets ctx.nm = 10.  The low-latitude bridge is
// the plain geolow without low, else the form that keeps the meridian
// tables in low (same bits).
// Thread safety: uses ctx (and low) only.
PointAndConjugate point_and_conjugate(CgmContext& ctx, int icor, float hi,
                                      Array2<float, 11, 4>& dat, LowLatitudeCache* low);

}  // namespace kolve::detail
