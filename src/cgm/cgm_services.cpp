// Field components, overlap angle, azimuth of the CGM pole, magnetic local
// midnight and the Ridders derivative behind the overlap angle.
#include "cgm/cgm_services.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "cgm/detail/angles.h"
#include "cgm/cgm_context.h"
#include "cgm/detail/ridders.h"
#include "cgm/corgeo.h"
#include "cgm/geocor.h"
#include "base/onebased.h"

namespace kolve {

namespace {
// Longest walk of cgmglo away from a geographic pole, in steps of 0.01
// degree of CGM longitude.  The cap of 0.01 degree around the pole spans a
// few hundredths of a degree of CGM longitude on any circle that crosses it,
// so a few steps suffice; the bound stops a walk that cannot end.
constexpr std::int32_t kMaxPoleSteps = 1000;

// Hemisphere test by the sign bit: +0 counts as positive, -0 as negative.
bool same_sign(float a, float b) { return std::signbit(a) == std::signbit(b); }

void report_hemisphere(CgmContext& ctx, float pla, float cla, const char* routine) {
  Diagnostic d;
  d.kind = DiagnosticKind::cgm_pole_other_hemisphere;
  d.pole_latitude = pla;
  d.latitude = cla;
  d.routine = routine;
  report_to(ctx.diagnostics, d);
}

// The point of the search circle of the context at CGM longitude clon.
void circle_point(CgmContext& ctx, float clon, float& sla, float& slo) {
  const float rr = ctx.circle.rh;
  float dla = 0.0f, dlo = 0.0f, pmi = 0.0f;
  corgeo(ctx, sla, slo, rr, dla, dlo, ctx.circle.clat, clon, pmi);
}

void fold_longitude(float& clon) {
  if (clon > 360.0f) clon = clon - 360.0f;
  if (clon < 0.0f) clon = clon + 360.0f;
}
}  // namespace

void mfc(CgmContext& ctx, float sla, float slo, float r, float& h, float& d, float& z) {
  if (!(sla < 999.0f)) {
    h = cgm_fill_field;
    z = cgm_fill_field;
    d = cgm_fill;
    return;
  }
  const float rla = (90.0f - sla) * kCgmDegToRad;
  const float rlo = slo * kCgmDegToRad;
  float br = 0.0f, bt = 0.0f, bf = 0.0f;
  ctx.reference_field().field(ctx.nm, r, rla, rlo, br, bt, bf);
  // North, east and downward components.
  const float x = -bt;
  const float y = bf;
  z = -br;
  h = std::sqrt(x * x + y * y);
  d = kCgmRadToDeg * std::atan2(y, x);
}

float cgmgla(CgmContext& ctx, float& clon) {
  fold_longitude(clon);
  float sla = 0.0f, slo = 0.0f;
  circle_point(ctx, clon, sla, slo);
  if (!(sla < 999.0f)) ctx.circle_fill_seen = true;
  return sla;
}

float cgmglo(CgmContext& ctx, float& clon) {
  fold_longitude(clon);
  float sla = 0.0f, slo = 0.0f;
  circle_point(ctx, clon, sla, slo);
  // At a geographic pole the longitude is undefined: step along the circle
  // until the point has left the 0.01 degree cap.
  for (std::int32_t steps = 0; std::fabs(sla) >= 89.99f; ++steps) {
    if (sla > 999.0f || steps == kMaxPoleSteps) {
      ctx.circle_fill_seen = true;
      return cgm_fill;
    }
    clon = clon - 0.01f;
    circle_point(ctx, clon, sla, slo);
  }
  if (!std::isfinite(sla)) {
    ctx.circle_fill_seen = true;
    return cgm_fill;
  }
  const float geolon = slo;
  // Keep the longitude continuous across 0/360 on the side of the point.
  if (ctx.circle.cr360 && geolon <= 90.0f) return geolon + 360.0f;
  if (ctx.circle.cr0 && geolon >= 270.0f) return geolon - 360.0f;
  return geolon;
}

float ovl_ang(CgmContext& ctx, float sla, float slo, float cla, float clo, float rr) {
  if (!(std::fabs(sla) < 89.99f) || !(std::fabs(cla) < 89.99f) || std::fabs(sla) < 30.0f) {
    return cgm_fill;
  }
  ctx.circle.rh = rr;
  ctx.circle.clat = cla;
  ctx.circle.cr360 = false;
  ctx.circle.cr0 = false;
  if (slo >= 270.0f) ctx.circle.cr360 = true;
  if (slo <= 90.0f) ctx.circle.cr0 = true;

  // Northward and eastward rate of the circle per degree of CGM longitude.
  const float step = 10.0f;
  float err1 = 0.0f, err2 = 0.0f;
  // A circle search that meets a fill sets circle_fill_seen: the
  // differences that include it mean nothing, and the angle is a fill.
  ctx.circle_fill_seen = false;
  const float hom = dfridr(ctx, cgmgla, clo, step, err1);
  float denom = dfridr(ctx, cgmglo, clo, step, err2);
  if (ctx.circle_fill_seen) return cgm_fill;
  // A degree of longitude is cos(latitude) degrees of arc.
  denom = denom * std::cos(kCgmDegToRad * sla);
  const float ang = (-std::atan2(hom, denom)) * kCgmRadToDeg;
  if (std::isnan(ang)) return cgm_fill;
  return ang;
}

float azm_ang([[maybe_unused]] CgmContext& ctx, float sla, float slo, float cla, float pla, float plo) {
  if (!(std::fabs(sla) < 89.99f) || !(std::fabs(cla) < 89.99f)) return cgm_fill;
  if (!same_sign(pla, cla)) report_hemisphere(ctx, pla, cla, "AZM_ANG");

  // Spherical triangle geographic pole - point - CGM pole: am and cm are
  // the distances of the CGM pole and of the point from the geographic pole
  // of the pole's hemisphere, bet the longitude difference.
  const float am = (90.0f - std::fabs(pla)) * kCgmDegToRad;
  float cm = 0.0f;
  if (same_sign(pla, sla)) {
    cm = (90.0f - std::fabs(sla)) * kCgmDegToRad;
  } else {
    cm = (90.0f + std::fabs(sla)) * kCgmDegToRad;
  }
  float bet = 0.0f;
  if (sla >= 0.0f) {
    bet = (plo - slo) * kCgmDegToRad;
  } else {
    bet = (slo - plo) * kCgmDegToRad;
  }
  const float sb = std::sin(bet);
  const float st = std::sin(cm) / std::tan(am) - std::cos(bet) * std::cos(cm);
  return std::atan2(sb, st) / kCgmDegToRad;
}

void mltut([[maybe_unused]] CgmContext& ctx, float sla, float slo, float cla, float pla, float plo, float& ut) {
  if (!(std::fabs(sla) < 89.99f) || !(std::fabs(cla) < 89.99f)) {
    ut = cgm_fill_time;
    return;
  }
  if (!same_sign(pla, cla)) report_hemisphere(ctx, pla, cla, "MLTMN");

  // Longitudes and distances from the geographic pole of the pole and of
  // the point, held off zero.
  const float qq = plo * kCgmDegToRad;
  float cff = (90.0f - std::fabs(pla)) * kCgmDegToRad;
  if (cff < 1.0e-7f) cff = 1.0e-7f;
  float cft = 0.0f;
  if (same_sign(pla, sla)) {
    cft = 90.0f - std::fabs(sla);
  } else {
    cft = 90.0f + std::fabs(sla);
  }
  cft = cft * kCgmDegToRad;
  if (cft < 1.0e-7f) cft = 1.0e-7f;
  const float qt = slo * kCgmDegToRad;
  const float a = std::sin(cff) / std::sin(cft);

  // Rotation angle of the Earth at which the pole and the point, projected
  // on the equatorial plane, lie on one line parallel to the noon-midnight
  // line.
  const float y = std::sin(qq) * a - std::sin(qt);
  const float x = std::cos(qt) - std::cos(qq) * a;
  float u = std::atan2(y, x);
  if (u < 0.0f) u = u + 6.2831855f;
  // Midnight-ward components of the pole and of the point at that time.
  const float bp = std::sin(cff) * std::cos(u + qq);
  const float bt = std::sin(cft) * std::cos(u + qt);
  ut = (u / kCgmDegToRad) / 15.0f;
  if (bt > bp) return;
  // The point is on the noon side of the pole: midnight is 12 hours away.
  if (ut < 12.0f) {
    ut = ut + 12.0f;
  } else if (ut > 12.0f) {
    ut = ut - 12.0f;
  }
}

float dfridr(CgmContext& ctx, CircleFunction func, float x, float h, float& err) {
  return detail::ridders_derivative([&ctx, func](float& t) { return func(ctx, t); }, x, h, err,
                                    ctx.diagnostics);
}

}  // namespace kolve
