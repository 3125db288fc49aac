// Field-line footprint: dipole mapping of the CGM latitude, corgeo for the
// geographic position, and a direct trace where corgeo cannot place it.
#include "cgm/footprint.h"

#include <cmath>
#include <cstdint>

#include "cgm/corgeo.h"
#include "cgm/detail/angles.h"
#include "cgm/detail/field_line.h"
#include "cgm/geocor.h"
#include "frames/spherical.h"

namespace kolve {

namespace {

// Follows the field line from (sla, slo, rh) with step ds down to rf and
// returns the footprint in slaf, slof; false when no footprint was found.
// A first attempt that climbs above rh is repeated once with the step
// reversed; a second climb means both directions climb, and since the trace
// is deterministic any further attempt would repeat the same two.
bool direct_trace(CgmContext& ctx, float rh, float sla, float slo, float ds, float rf, float& slaf, float& slof) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    float r = rh;
    float rsla = (90.0f - sla) * kFootprintTraceDegToRad;
    float rslo = slo * kFootprintTraceDegToRad;
    float xf = 0.0f, yf = 0.0f, zf = 0.0f;
    sphcar(r, rsla, rslo, xf, yf, zf, 1);
    float rf1 = r, xf1 = xf, yf1 = yf, zf1 = zf;
    float rr = r;
    bool climbed = false;
    bool reached = false;
    for (std::int32_t steps = 0; steps < cgm_max_trace_steps; ++steps) {
      shag(ctx, xf, yf, zf, ds);
      rr = std::sqrt((xf * xf + yf * yf) + zf * zf);
      if (!std::isfinite(rr)) break;
      if (rr > rh) {
        climbed = true;
        break;
      }
      if (!(rr > rf)) {
        reached = true;
        break;
      }
      rf1 = rr;
      xf1 = xf;
      yf1 = yf;
      zf1 = zf;
    }
    if (climbed) {
      ds = -ds;
      continue;
    }
    if (!reached) return false;

    // Land on rf from the last point above it.
    land_on_distance(ctx, rf, rf1, rr, ds, xf1, yf1, zf1);
    float rs = 0.0f, th = 0.0f, ph = 0.0f;
    sphcar(rs, th, ph, xf1, yf1, zf1, -1);
    slaf = 90.0f - th * kFootprintRadToDeg;
    slof = ph * kFootprintRadToDeg;
    return true;
  }
  return false;
}
}  // namespace

void ftprnt(CgmContext& ctx, float rh, float sla, float slo, float cla, float clo, float& acla, float& aclo,
            float& slaf, float& slof, float rf) {
  const bool finite = std::isfinite(rh) && std::isfinite(sla) && std::isfinite(slo) &&
                      std::isfinite(cla) && std::isfinite(clo) && std::isfinite(rf);
  if (sla > 999.0f || cla > 999.0f || rf == rh || !finite) {
    acla = cgm_fill;
    aclo = cgm_fill;
    slaf = cgm_fill;
    slof = cgm_fill;
    return;
  }

  // The dipole line with L = rh / sin^2(col) passes rf at colatitude acol.
  const float col = (90.0f - cla) * kCgmDegToRad;
  const float sc = std::sin(col);
  float sn2 = sc * sc;
  const float acol = std::asin(std::sqrt((rf * sn2) / rh));
  acla = 90.0f - acol * kFootprintRadToDeg;
  if (cla < 0.0f) acla = -acla;
  aclo = clo;

  float dla = 0.0f, dlo = 0.0f, pmi = 0.0f;
  corgeo(ctx, slaf, slof, rf, dla, dlo, acla, aclo, pmi);
  if (slaf < 999.0f) return;

  // corgeo has no answer: trace the reference field line from the point,
  // descending along the field in the north and against it in the south.
  if (sn2 < 1.0e-7f) sn2 = 1.0e-7f;
  const float rl = rh / sn2;
  float frac = 0.03f / (3.0f / (rl - 0.6f) + 1.0f);
  if (cla >= 0.0f) frac = -frac;
  const float ds = rh * frac;
  if (!direct_trace(ctx, rh, sla, slo, ds, rf, slaf, slof)) {
    slaf = cgm_fill;
    slof = cgm_fill;
  }
}

}  // namespace kolve
