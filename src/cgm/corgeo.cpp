// CGM to geocentric coordinates by tracing down a field line of the built-in
// reference field from its dipole entry point.
#include "cgm/corgeo.h"

#include <cmath>
#include <cstdint>

#include "cgm/detail/angles.h"
#include "cgm/cgm_context.h"
#include "cgm/detail/field_line.h"
#include "frames/dipole_frame.h"
#include "cgm/geocor.h"
#include "cgm/geolow.h"
#include "frames/spherical.h"

namespace kolve {

bool corgeo_traced(CgmContext& ctx, float& sla, float& slo, float rh, float& dla, float& dlo, float cla,
                   float clo, float& pmi) {
  // CGM coordinates are undefined on the CGM equator itself.
  if (std::fabs(cla) < 0.1f) {
    Diagnostic d;
    d.kind = DiagnosticKind::cgm_near_equator;
    d.latitude = cla;
    d.routine = "CORGEO";
    report_to(ctx.diagnostics, d);
    fill_cgm_outputs(sla, slo, dla, dlo, pmi);
    return false;
  }
  if (cla > 999.0f || !std::isfinite(cla) || !std::isfinite(clo) || !std::isfinite(rh)) {
    fill_cgm_outputs(sla, slo, dla, dlo, pmi);
    return false;
  }

  const std::int32_t ng = ctx.nm;
  float col = (90.0f - cla) * kCgmDegToRad;
  float r = 10.0f;
  float r0 = r;
  float rlo = clo * kCgmDegToRad;

  // Dipole L value of the CGM latitude at rh; sin^2 is held off zero at the
  // CGM poles.
  const float sn = std::sin(col);
  float sn2 = sn * sn;
  if (sn2 < 3.0e-9f) sn2 = 3.0e-9f;
  const float rfi = rh / sn2;
  pmi = rfi;
  if (pmi > 99.999f) pmi = cgm_fill;

  // Entry point on the dipole line: where it passes 10 Earth radii, or its
  // top on the dipole equator when the whole line lies inside 10.
  const float aa10 = r / rfi;
  float scla = 0.0f;
  if (r < rfi) {
    const float saa = aa10 / (1.0f - aa10);
    const float saq = std::sqrt(saa);
    scla = std::atan(saq);
    if (cla < 0.0f) scla = 3.1415927f - scla;
  } else {
    scla = 1.5707964f;
    r0 = rfi;
  }
  float xm = 0.0f, ym = 0.0f, zm = 0.0f;
  sphcar(r0, scla, rlo, xm, ym, zm, 1);
  float x = 0.0f, y = 0.0f, z = 0.0f;
  geomag(ctx.dipole_frame(), x, y, z, xm, ym, zm, -1);

  // Step as a fraction of the distance; negative in the north so that the
  // trace descends along the field, positive in the south.
  const float rl = r0;
  float frac = -(0.03f / (3.0f / (rl - 0.6f) + 1.0f));
  if (cla < 0.0f) frac = -frac;
  r = r0;

  // The last position above rh.  Until a step stays above rh it is the entry
  // point itself, so a first step that already ends at or below rh lands by
  // interpolating between the entry point and that step.
  float r1 = r0, x1 = x, y1 = y, z1 = z;
  float ds = 0.0f;
  bool landed = false;
  for (std::int32_t steps = 0; steps < cgm_max_trace_steps; ++steps) {
    ds = r * frac;
    ctx.nm = cgm_trace_degree(r);
    shag(ctx, x, y, z, ds);
    r = std::sqrt((x * x + y * y) + z * z);
    if (!std::isfinite(r)) break;
    if (!(r > rh)) {
      landed = true;
      break;
    }
    r1 = r;
    x1 = x;
    y1 = y;
    z1 = z;
  }
  if (!landed) {
    ctx.nm = ng;
    fill_cgm_outputs(sla, slo, dla, dlo, pmi);
    return false;
  }

  // Land on rh: a shortened step from the last point above it, in the
  // proportion of the distances of the two points from rh.
  land_on_distance(ctx, rh, r1, r, ds, x1, y1, z1);

  float rr = 0.0f, gtet = 0.0f, gxla = 0.0f;
  sphcar(rr, gtet, gxla, x1, y1, z1, -1);
  slo = gxla * kCgmRadToDeg;
  sla = 90.0f - gtet * kCgmRadToDeg;
  geomag(ctx.dipole_frame(), x1, y1, z1, xm, ym, zm, 1);
  float th = 0.0f, pf = 0.0f;
  sphcar(rr, th, pf, xm, ym, zm, -1);
  dlo = pf * kCgmRadToDeg;
  dla = 90.0f - th * kCgmRadToDeg;
  ctx.nm = ng;
  return true;
}

bool corgeo_needs_check(float sla, float cla) {
  return std::fabs(sla) < 30.0f || std::fabs(cla) < 30.0f;
}

void corgeo_reject(CgmContext& ctx, float& sla, float& slo, float cla, float clas, float& pmi) {
  if (std::fabs(std::fabs(cla) - std::fabs(clas)) >= 1.0f) {
    Diagnostic d;
    d.kind = DiagnosticKind::cgm_equatorial_gap;
    d.latitude = cla;
    d.routine = "CORGEO";
    report_to(ctx.diagnostics, d);
    sla = cgm_fill;
    slo = cgm_fill;
    pmi = cgm_fill;
  }
}

void corgeo(CgmContext& ctx, float& sla, float& slo, float rh, float& dla, float& dlo, float cla, float clo,
            float& pmi) {
  if (!corgeo_traced(ctx, sla, slo, rh, dla, dlo, cla, clo, pmi)) return;
  // Near the equator the field lines depart most from the dipole and the
  // mapping may fold over: accept the point only when converting it back
  // reproduces the CGM latitude to within a degree.
  if (corgeo_needs_check(sla, cla)) {
    float daa = 0.0f, doo = 0.0f, clas = 0.0f, clos = 0.0f, pmm = 0.0f;
    geocor(ctx, sla, slo, rh, daa, doo, clas, clos, pmm);
    if (clas > 999.0f) {
      float rbm = cgm_fill, slac = cgm_fill, sloc = cgm_fill;
      geolow(ctx, sla, slo, rh, clas, clos, rbm, slac, sloc);
    }
    corgeo_reject(ctx, sla, slo, cla, clas, pmi);
  }
}

}  // namespace kolve
