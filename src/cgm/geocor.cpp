// Geocentric to CGM coordinates: field-line trace to the dipole equator and
// dipole mapping back to the starting distance.
#include "cgm/geocor.h"

#include <cmath>

#include "cgm/detail/angles.h"
#include "cgm/cgm_context.h"
#include "cgm/detail/field_line.h"
#include "frames/dipole_frame.h"
#include "frames/spherical.h"

namespace kolve {

void geocor(CgmContext& ctx, float sla, float slo, float rh, float& dla, float& dlo, float& cla, float& clo,
            float& pmi) {
  if (sla > 999.0f || !std::isfinite(sla) || !std::isfinite(slo) || !std::isfinite(rh)) {
    fill_cgm_outputs(dla, dlo, cla, clo, pmi);
    return;
  }
  const std::int32_t ng = ctx.nm;

  // Starting point in geographic cartesian coordinates.
  float col = (90.0f - sla) * kCgmDegToRad;
  float rlo = slo * kCgmDegToRad;
  float r = rh;
  float r1 = r;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  sphcar(r, col, rlo, x, y, z, 1);

  // Dipole coordinates of the point; szm marks its dipole hemisphere.
  float xm = 0.0f, ym = 0.0f, zm = 0.0f;
  geomag(ctx.dipole_frame(), x, y, z, xm, ym, zm, 1);
  float rm = 0.0f, th = 0.0f, pf = 0.0f;
  sphcar(rm, th, pf, xm, ym, zm, -1);
  const float szm = zm;
  dlo = pf * kCgmRadToDeg;
  dla = 90.0f - th * kCgmRadToDeg;

  // Step as a fraction of the distance, smaller on short (low-L) lines;
  // positive (climbing against the field) in the northern dipole hemisphere.
  const float rl = r / (std::sin(th) * std::sin(th));
  float frac = 0.03f / (3.0f / (rl - 0.6f) + 1.0f);
  if (szm < 0.0f) frac = -frac;
  const float hhh = 0.0001571f;

  float x1 = x, y1 = y, z1 = z;
  float ds = r * frac;
  float c = 0.0f;
  bool reached = false;  // end point found (dipole equator or far out)
  for (std::int32_t steps = 0; steps < cgm_max_trace_steps; ++steps) {
    ctx.nm = cgm_trace_degree(r);
    r1 = r;
    x1 = x;
    y1 = y;
    z1 = z;
    shag(ctx, x, y, z, ds);

    geomag(ctx.dipole_frame(), x, y, z, xm, ym, zm, 1);
    float phi = 0.0f;
    sphcar(r, c, phi, xm, ym, zm, -1);

    if (!std::isfinite(r)) break;   // no trace through non-finite positions
    if (r > rh + 10.0f) {           // gone far out: map from here
      reached = true;
      break;
    }
    if (r <= rh) break;             // back down before the dipole equator
    if (std::fabs(c - 1.5707964f) <= hhh) {  // on the dipole equator
      reached = true;
      break;
    }
    if ((zm > 0.0f && szm > 0.0f) || (zm < 0.0f && szm < 0.0f)) {
      ds = r * frac;  // same hemisphere: next full step
    } else {
      // Crossed the dipole equator: step back and try half the step.
      r = r1;
      x = x1;
      y = y1;
      z = z1;
      ds = ds / 2.0f;
    }
  }

  if (reached) {
    // Dipole mapping: the dipole line through (r, gtet) passes rh at the
    // colatitude whose tangent is st sqrt(rh / (r - rh st^2)).
    geomag(ctx.dipole_frame(), x, y, z, xm, ym, zm, 1);
    float gtet = 0.0f, gxla = 0.0f;
    sphcar(r, gtet, gxla, xm, ym, zm, -1);
    const float st = std::fabs(std::sin(gtet));
    const float rrh = std::fabs(rh / (r - (st * st) * rh));
    cla = (1.5707963f - std::atan(std::sqrt(rrh) * st)) * kCgmRadToDeg;
    clo = gxla * kCgmRadToDeg;
    if (szm < 0.0f) cla = -cla;
    const float ssla = (90.0f - cla) * kCgmDegToRad;
    const float sn = std::sin(ssla);
    pmi = rh / (sn * sn);
  } else {
    cla = cgm_fill;
    clo = cgm_fill;
    pmi = cgm_fill;
  }
  ctx.nm = ng;
}

}  // namespace kolve
