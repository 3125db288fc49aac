// The first half of the CGM driver: the point and its conjugate point.
#include "cgm/detail/point_and_conjugate.h"

#include <cmath>

#include "cgm/cgm_context.h"
#include "cgm/detail/round_hundredths.h"
#include "cgm/cgm_services.h"
#include "cgm/corgeo.h"
#include "cgm/geocor.h"
#include "cgm/geolow.h"

namespace kolve::detail {

namespace {
// Field lines reaching 16 Earth radii or more run where the internal field
// alone no longer describes them; their L value is not reported.
constexpr float kMaxL = 16.0f;
}  // namespace

PointAndConjugate point_and_conjugate(CgmContext& ctx, int icor, float hi,
                                      Array2<float, 11, 4>& dat, LowLatitudeCache* low) {
  const auto bridge = [&ctx, low](float sla, float slo, float rh, float& cla, float& clo,
                                  float& rbm, float& slac, float& sloc) {
    if (low != nullptr)
      geolow_kept(ctx, *low, sla, slo, rh, cla, clo, rbm, slac, sloc);
    else
      geolow(ctx, sla, slo, rh, cla, clo, rbm, slac, sloc);
  };
  const float re = 6371.2f;
  ctx.nm = 10;
  const float rh = (hi + re) / re;

  // Fold the column-1 inputs back into range.  A latitude above 999 is a
  // fill handed on, not an angle, and stays as it is.
  for (int i : {1, 3}) {
    if (dat(i, 1) > 999.0f) continue;
    if (dat(i, 1) > 90.0f) dat(i, 1) = 180.0f - dat(i, 1);
    if (dat(i, 1) < -90.0f) dat(i, 1) = -180.0f - dat(i, 1);
  }
  for (int i : {2, 4}) {
    if (dat(i, 1) > 360.0f) dat(i, 1) = dat(i, 1) - 360.0f;
    if (dat(i, 1) < -360.0f) dat(i, 1) = dat(i, 1) + 360.0f;
  }

  // Point 1.  At a pole the longitude is arbitrary: the conversion uses 360
  // and the table keeps the caller's value.
  float slar = 0.0f, slor = 0.0f, clar = 0.0f, clor = 0.0f;
  float dla = 0.0f, dlo = 0.0f, pmr = 0.0f;
  if (icor == 1) {
    slar = dat(1, 1);
    slor = dat(2, 1);
    if (std::fabs(slar) == 90.0f) slor = 360.0f;
    geocor(ctx, slar, slor, rh, dla, dlo, clar, clor, pmr);
    dat(3, 1) = clar;
    dat(4, 1) = clor;
  } else {
    clar = dat(3, 1);
    clor = dat(4, 1);
    if (std::fabs(clar) == 90.0f) clor = 360.0f;
    corgeo(ctx, slar, slor, rh, dla, dlo, clar, clor, pmr);
    dat(1, 1) = slar;
    dat(2, 1) = slor;
  }
  if (pmr >= kMaxL) pmr = cgm_fill;
  dat(5, 1) = pmr;

  // Point 2, the conjugate point.
  float slac = cgm_fill, sloc = cgm_fill, clac = 0.0f, cloc = 0.0f;
  if (!(clar <= 999.0f)) {
    // Near the magnetic equator: geolow gives the CGM coordinates and the
    // other end of the field line.  Where its own search cannot run, the
    // summit distance and the conjugate point stay fills.  A CGM latitude
    // that is not a number comes this way too and ends as fills.
    float rbm = cgm_fill;
    bridge(slar, slor, rh, clar, clor, rbm, slac, sloc);
    dat(3, 1) = clar;
    dat(4, 1) = clor;
    if (rbm >= kMaxL) rbm = cgm_fill;
    dat(5, 1) = rbm;
    slac = round_hundredths(slac);
    sloc = round_hundredths(sloc);
    dat(1, 2) = slac;
    dat(2, 2) = sloc;
    geocor(ctx, slac, sloc, rh, dla, dlo, clac, cloc, rbm);
    if (clac > 999.0f) {
      float slacc = cgm_fill, slocc = cgm_fill;
      bridge(slac, sloc, rh, clac, cloc, rbm, slacc, slocc);
    }
    dat(3, 2) = clac;
    dat(4, 2) = cloc;
    dat(5, 2) = rbm;
  } else {
    // The conjugate point has the opposite CGM latitude on the same CGM
    // meridian.
    clac = -clar;
    cloc = clor;
    dat(3, 2) = clac;
    dat(4, 2) = cloc;
    float pmc = 0.0f;
    corgeo(ctx, slac, sloc, rh, dla, dlo, clac, cloc, pmc);
    dat(1, 2) = slac;
    dat(2, 2) = sloc;
    if (pmc >= kMaxL) pmc = cgm_fill;
    dat(5, 2) = pmc;
  }
  return PointAndConjugate{rh, slar, slor, clar, clor, slac, sloc, clac, cloc, dla, dlo};
}

}  // namespace kolve::detail
