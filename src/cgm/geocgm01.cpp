// The CGM driver: converts the given point, finds its conjugate point, the
// footprints and the CGM poles, and asks the services for the rest.
#include "cgm/geocgm01.h"

#include <cmath>
#include <string>

#include "cgm/cgm_context.h"
#include "cgm/cgm_services.h"
#include "cgm/corgeo.h"
#include "cgm/detail/point_and_conjugate.h"
#include "cgm/geocor.h"
#include "cgm/footprint.h"

namespace kolve {

void geocgm01(CgmContext& ctx, int icor, float hi, Array2<float, 11, 4>& dat,
              Array1<float, 4>& pla, Array1<float, 4>& plo) {
  const detail::PointAndConjugate p = detail::point_and_conjugate(ctx, icor, hi, dat, nullptr);
  // The CGM latitudes decide the footprints and the poles' hemispheres.
  float rh = p.rh, slar = p.slar, slor = p.slor, clar = p.clar, clor = p.clor;
  float slac = p.slac, sloc = p.sloc, clac = p.clac, cloc = p.cloc;
  float dla = p.dla, dlo = p.dlo;
  dat(5, 3) = dat(5, 1);
  dat(5, 4) = dat(5, 2);

  // Footprints on the Earth's surface.  Without them the poles of columns 3
  // and 4 follow the hemispheres of points 1 and 2.
  float aclar = clar, aclac = clac;
  if (rh > 1.0f && clar < 999.0f) {
    float aclor = 0.0f, slarf = 0.0f, slorf = 0.0f;
    ftprnt(ctx, rh, slar, slor, clar, clor, aclar, aclor, slarf, slorf, 1.0f);
    dat(1, 3) = slarf;
    dat(2, 3) = slorf;
    dat(3, 3) = aclar;
    dat(4, 3) = aclor;
    float acloc = 0.0f, slacf = 0.0f, slocf = 0.0f;
    ftprnt(ctx, rh, slac, sloc, clac, cloc, aclac, acloc, slacf, slocf, 1.0f);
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
  corgeo(ctx, plan, plon, rh, dla, dlo, 90.0f, 360.0f, pmi);
  corgeo(ctx, plas, plos, rh, dla, dlo, -90.0f, 360.0f, pmi);
  float plan1 = plan, plon1 = plon, plas1 = plas, plos1 = plos;
  if (rh > 1.0f) {
    corgeo(ctx, plan1, plon1, 1.0f, dla, dlo, 90.0f, 360.0f, pmi);
    corgeo(ctx, plas1, plos1, 1.0f, dla, dlo, -90.0f, 360.0f, pmi);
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
    mfc(ctx, sla, slo, rj, h, d, z);
    dat(6, j) = h;
    dat(7, j) = d;
    dat(8, j) = z;
    dat(9, j) = ovl_ang(ctx, sla, slo, cla, clo, rj);
    dat(10, j) = azm_ang(ctx, sla, slo, cla, pla(j), plo(j));
    float ut = 0.0f;
    mltut(ctx, sla, slo, cla, pla(j), plo(j), ut);
    dat(11, j) = ut;
  }
}

}  // namespace kolve
