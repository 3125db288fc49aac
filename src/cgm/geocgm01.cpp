// The CGM driver: converts the given point, finds its conjugate point, the
// footprints and the CGM poles, and asks the services for the rest.
#include "cgm/geocgm01.h"

#include <cmath>
#include <string>

#include "cgm/detail/blocks.h"
#include "cgm/cgm_services.h"
#include "cgm/corgeo.h"
#include "cgm/detail/round_hundredths.h"
#include "cgm/footprint.h"
#include "cgm/geocor.h"
#include "cgm/geolow.h"
#include "records/input.h"
#include "records/output.h"

namespace kolve {

namespace {
// Field lines reaching 16 Earth radii or more run where the internal field
// alone no longer describes them; their L value is not reported.
constexpr float kMaxL = 16.0f;

using detail::round_hundredths;
}  // namespace

void geocgm01(int icor, int iyear, float hi, Array2<float, 11, 4>& dat, Array1<float, 4>& pla,
              Array1<float, 4>& plo) {
  const float re = 6371.2f;
  blk::iyr.iyr = iyear;
  blk::nm.nm = 10;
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
    // Near the magnetic equator: geolow gives the CGM coordinates and the
    // other end of the field line.  Where its own search cannot run, the
    // summit distance and the conjugate point stay fills.  A CGM latitude
    // that is not a number comes this way too and ends as fills.
    float rbm = cgm_fill;
    geolow(slar, slor, rh, clar, clor, rbm, slac, sloc);
    dat(3, 1) = clar;
    dat(4, 1) = clor;
    if (rbm >= kMaxL) rbm = cgm_fill;
    dat(5, 1) = rbm;
    slac = round_hundredths(slac);
    sloc = round_hundredths(sloc);
    dat(1, 2) = slac;
    dat(2, 2) = sloc;
    geocor(slac, sloc, rh, dla, dlo, clac, cloc, rbm);
    if (clac > 999.0f) {
      float slacc = cgm_fill, slocc = cgm_fill;
      geolow(slac, sloc, rh, clac, cloc, rbm, slacc, slocc);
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
    corgeo(slac, sloc, rh, dla, dlo, clac, cloc, pmc);
    dat(1, 2) = slac;
    dat(2, 2) = sloc;
    if (pmc >= kMaxL) pmc = cgm_fill;
    dat(5, 2) = pmc;
  }
  dat(5, 3) = dat(5, 1);
  dat(5, 4) = dat(5, 2);

  // Footprints on the Earth's surface.  Without them the poles of columns 3
  // and 4 follow the hemispheres of points 1 and 2.
  float aclar = clar, aclac = clac;
  if (rh > 1.0f && clar < 999.0f) {
    float aclor = 0.0f, slarf = 0.0f, slorf = 0.0f;
    ftprnt(rh, slar, slor, clar, clor, aclar, aclor, slarf, slorf, 1.0f);
    dat(1, 3) = slarf;
    dat(2, 3) = slorf;
    dat(3, 3) = aclar;
    dat(4, 3) = aclor;
    float acloc = 0.0f, slacf = 0.0f, slocf = 0.0f;
    ftprnt(rh, slac, sloc, clac, cloc, aclac, acloc, slacf, slocf, 1.0f);
    dat(1, 4) = slacf;
    dat(2, 4) = slocf;
    dat(3, 4) = aclac;
    dat(4, 4) = acloc;
  } else {
    for (int j = 3; j <= 4; ++j) {
      for (int i = 1; i <= 4; ++i) dat(i, j) = cgm_fill;
    }
  }

  // CGM poles at the point's distance and at the surface.
  float plan = 0.0f, plon = 0.0f, plas = 0.0f, plos = 0.0f, pmi = 0.0f;
  corgeo(plan, plon, rh, dla, dlo, 90.0f, 360.0f, pmi);
  corgeo(plas, plos, rh, dla, dlo, -90.0f, 360.0f, pmi);
  float plan1 = plan, plon1 = plon, plas1 = plas, plos1 = plos;
  if (rh > 1.0f) {
    corgeo(plan1, plon1, 1.0f, dla, dlo, 90.0f, 360.0f, pmi);
    corgeo(plas1, plos1, 1.0f, dla, dlo, -90.0f, 360.0f, pmi);
  }
  // The pole of each column's hemisphere; a fill latitude counts as north.
  auto pick = [&](int j, float cgm_lat, float n_la, float n_lo, float s_la, float s_lo) {
    const bool south = cgm_lat < 0.0f;
    pla(j) = south ? s_la : n_la;
    plo(j) = south ? s_lo : n_lo;
  };
  pick(1, clar, plan, plon, plas, plos);
  pick(2, clac, plan, plon, plas, plos);
  pick(3, aclar, plan1, plon1, plas1, plos1);
  pick(4, aclac, plan1, plon1, plas1, plos1);

  for (int j = 1; j <= 4; ++j) {
    dat(6, j) = cgm_fill_field;
    dat(7, j) = cgm_fill;
    dat(8, j) = cgm_fill_field;
    dat(9, j) = cgm_fill;
    dat(10, j) = cgm_fill;
    dat(11, j) = cgm_fill_time;
  }

  // Field, angles and local time of the points (and the footprints when
  // there are any); the services receive copies of the table values.
  const int ncol = rh > 1.0f ? 4 : 2;
  for (int j = 1; j <= ncol; ++j) {
    const float rj = j <= 2 ? rh : 1.0f;
    const float sla = dat(1, j), slo = dat(2, j), cla = dat(3, j), clo = dat(4, j);
    float h = 0.0f, d = 0.0f, z = 0.0f;
    mfc(sla, slo, rj, h, d, z);
    dat(6, j) = h;
    dat(7, j) = d;
    dat(8, j) = z;
    dat(9, j) = ovl_ang(sla, slo, cla, clo, rj);
    dat(10, j) = azm_ang(sla, slo, cla, pla(j), plo(j));
    float ut = 0.0f;
    mltut(sla, slo, cla, pla(j), plo(j), ut);
    dat(11, j) = ut;
  }
}

}  // namespace kolve
