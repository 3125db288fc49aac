// CGM coordinates of a point and its conjugate point: the first half of the
// CGM driver, the same code; near the magnetic equator the meridian
// tables of geolow may be kept between calls in a caller's cache (same
// bits).
#include "cgm/cgm_coordinates.h"

#include "cgm/cgm_services.h"
#include "cgm/detail/point_and_conjugate.h"
#include "cgm/geocor.h"

namespace kolve {

void cgm_coordinates(CgmContext& ctx, int icor, float hi, Array2<float, 11, 4>& dat,
                     LowLatitudeCache* low) {
  detail::point_and_conjugate(ctx, icor, hi, dat, low);

  // Everything else of the table is not computed here.
  for (int j = 1; j <= 4; ++j) {
    for (int i = (j <= 2 ? 6 : 1); i <= 11; ++i) {
      dat(i, j) = (i == 6 || i == 8) ? cgm_fill_field : i == 11 ? cgm_fill_time : cgm_fill;
    }
  }
}

}  // namespace kolve
