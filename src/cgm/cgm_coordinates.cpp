// CGM coordinates of a point and its conjugate point: the first half of the
// CGM driver, step by step as there; near the magnetic equator the meridian
// tables of geolow are kept between calls (same bits).
#include "cgm/cgm_coordinates.h"

#include <cmath>

#include "cgm/detail/blocks.h"
#include "cgm/cgm_services.h"
#include "cgm/corgeo.h"
#include "cgm/geocor.h"
#include "cgm/geolow.h"
#include "cgm/detail/geolow_kept.h"
#include "cgm/detail/round_hundredths.h"

namespace kolve {

namespace {
// Lines reaching 16 Earth radii or more: L not reported (as in geocgm01).
constexpr float kMaxL = 16.0f;
}  // namespace

void cgm_coordinates(int icor, int iyear, float hi, Array2<float, 11, 4>& dat) {
  const float re = 6371.2f;
  blk::iyr.iyr = iyear;
  blk::nm.nm = 10;
  const float rh = (hi + re) / re;

  // Fold the column-1 inputs back into range; a latitude above 999 is a
  // fill and stays.
  for (int i : {1, 3}) {
    if (dat(i, 1) > 999.0f) continue;
    if (dat(i, 1) > 90.0f) dat(i, 1) = 180.0f - dat(i, 1);
    if (dat(i, 1) < -90.0f) dat(i, 1) = -180.0f - dat(i, 1);
  }
  for (int i : {2, 4}) {
    if (dat(i, 1) > 360.0f) dat(i, 1) = dat(i, 1) - 360.0f;
    if (dat(i, 1) < -360.0f) dat(i, 1) = dat(i, 1) + 360.0f;
  }

  // Point 1; at a pole the conversion takes longitude 360.
  float slar = 0.0f, slor = 0.0f, clar = 0.0f, clor = 0.0f;
  float dla = 0.0f, dlo = 0.0f, pmr = 0.0f;
  if (icor == 1) {
    slar = dat(1, 1);
    slor = dat(2, 1);
    if (std::fabs(slar) == 90.0f) slor = 360.0f;
    geocor(slar, slor, rh, dla, dlo, clar, clor, pmr);
    dat(3, 1) = clar;
    dat(4, 1) = clor;
  } else {
    clar = dat(3, 1);
    clor = dat(4, 1);
    if (std::fabs(clar) == 90.0f) clor = 360.0f;
    corgeo(slar, slor, rh, dla, dlo, clar, clor, pmr);
    dat(1, 1) = slar;
    dat(2, 1) = slor;
  }
  if (pmr >= kMaxL) pmr = cgm_fill;
  dat(5, 1) = pmr;

  // Point 2, the conjugate point.
  float slac = cgm_fill, sloc = cgm_fill, clac = 0.0f, cloc = 0.0f;
  if (!(clar <= 999.0f)) {
    // Near the magnetic equator (or a fill): geolow gives the CGM
    // coordinates and the other end of the line; the table of a meridian
    // met in one of the last calls is reused.
    float rbm = cgm_fill;
    geolow_kept(slar, slor, rh, clar, clor, rbm, slac, sloc);
    dat(3, 1) = clar;
    dat(4, 1) = clor;
    if (rbm >= kMaxL) rbm = cgm_fill;
    dat(5, 1) = rbm;
    slac = detail::round_hundredths(slac);
    sloc = detail::round_hundredths(sloc);
    dat(1, 2) = slac;
    dat(2, 2) = sloc;
    geocor(slac, sloc, rh, dla, dlo, clac, cloc, rbm);
    if (clac > 999.0f) {
      float slacc = cgm_fill, slocc = cgm_fill;
      geolow_kept(slac, sloc, rh, clac, cloc, rbm, slacc, slocc);
    }
    dat(3, 2) = clac;
    dat(4, 2) = cloc;
    dat(5, 2) = rbm;
  } else {
    // Opposite CGM latitude on the same CGM meridian.
    clac = -clar;
    cloc = clor;
    dat(3, 2) = clac;
    dat(4, 2) = cloc;
    float pmc = 0.0f;
    corgeo(slac, sloc, rh, dla, dlo, clac, cloc, pmc);
    dat(1, 2) = slac;
    dat(2, 2) = sloc;
    if (pmc >= kMaxL) pmc = cgm_fill;
    dat(5, 2) = pmc;
  }

  // Everything else of the table is not computed here.
  for (int j = 1; j <= 4; ++j) {
    for (int i = (j <= 2 ? 6 : 1); i <= 11; ++i) {
      dat(i, j) = (i == 6 || i == 8) ? cgm_fill_field : i == 11 ? cgm_fill_time : cgm_fill;
    }
  }
}

}  // namespace kolve
