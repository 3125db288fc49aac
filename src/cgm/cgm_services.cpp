// Field components, overlap angle, azimuth of the CGM pole, magnetic local
// midnight and the Ridders derivative behind the overlap angle.
#include "cgm/cgm_services.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "cgm/detail/angles.h"
#include "cgm/detail/blocks.h"
#include "records/detail/common_blocks.h"
#include "cgm/corgeo.h"
#include "cgm/geocor.h"
#include "refield/reference_field.h"
#include "records/onebased.h"
#include "records/output.h"

namespace kolve {

namespace {
// Set when cgmgla or cgmglo hand a fill to the derivative: the differences
// that include it mean nothing, and ovl_ang then returns its own fill.
thread_local bool circle_fill_seen = false;

// Longest walk of cgmglo away from a geographic pole, in steps of 0.01
// degree of CGM longitude.  The cap of 0.01 degree around the pole spans a
// few hundredths of a degree of CGM longitude on any circle that crosses it,
// so a few steps suffice; the bound stops a walk that cannot end.
constexpr std::int32_t kMaxPoleSteps = 1000;

// Hemisphere test by the sign bit: +0 counts as positive, -0 as negative.
bool same_sign(float a, float b) { return std::signbit(a) == std::signbit(b); }

void write_hemisphere_warning(float pla, float cla, std::string_view what) {
  rec::write_unit7("");
  std::string line = "WARNING - The CGM pole PLA = ";
  line += rec::fixed_field(pla, 6, 2);
  line += " and station CLAT = ";
  line += rec::fixed_field(cla, 6, 2);
  line += " are not in the same hemisphere: ";
  line += what;
  line += " is incorrect!";
  rec::write_unit7(line);
}

// The point of the circle blk::cgmgeo at CGM longitude clon.
void circle_point(float clon, float& sla, float& slo) {
  const float rr = blk::cgmgeo.rh;
  float dla = 0.0f, dlo = 0.0f, pmi = 0.0f;
  corgeo(sla, slo, rr, dla, dlo, blk::cgmgeo.clat, clon, pmi);
}

void fold_longitude(float& clon) {
  if (clon > 360.0f) clon = clon - 360.0f;
  if (clon < 0.0f) clon = clon + 360.0f;
}
}  // namespace

void mfc(float sla, float slo, float r, float& h, float& d, float& z) {
  if (!(sla < 999.0f)) {
    h = cgm_fill_field;
    z = cgm_fill_field;
    d = cgm_fill;
    return;
  }
  const float rla = (90.0f - sla) * kCgmDegToRad;
  const float rlo = slo * kCgmDegToRad;
  float br = 0.0f, bt = 0.0f, bf = 0.0f;
  igrf(blk::iyr.iyr, blk::nm.nm, r, rla, rlo, br, bt, bf);
  // North, east and downward components.
  const float x = -bt;
  const float y = bf;
  z = -br;
  h = std::sqrt(x * x + y * y);
  d = kCgmRadToDeg * std::atan2(y, x);
}

float cgmgla(float& clon) {
  fold_longitude(clon);
  float sla = 0.0f, slo = 0.0f;
  circle_point(clon, sla, slo);
  if (!(sla < 999.0f)) circle_fill_seen = true;
  return sla;
}

float cgmglo(float& clon) {
  fold_longitude(clon);
  float sla = 0.0f, slo = 0.0f;
  circle_point(clon, sla, slo);
  // At a geographic pole the longitude is undefined: step along the circle
  // until the point has left the 0.01 degree cap.
  for (std::int32_t steps = 0; std::fabs(sla) >= 89.99f; ++steps) {
    if (sla > 999.0f || steps == kMaxPoleSteps) {
      circle_fill_seen = true;
      return cgm_fill;
    }
    clon = clon - 0.01f;
    circle_point(clon, sla, slo);
  }
  if (!std::isfinite(sla)) {
    circle_fill_seen = true;
    return cgm_fill;
  }
  const float geolon = slo;
  // Keep the longitude continuous across 0/360 on the side of the point.
  if (blk::cgmgeo.cr360 && geolon <= 90.0f) return geolon + 360.0f;
  if (blk::cgmgeo.cr0 && geolon >= 270.0f) return geolon - 360.0f;
  return geolon;
}

float ovl_ang(float sla, float slo, float cla, float clo, float rr) {
  if (!(std::fabs(sla) < 89.99f) || !(std::fabs(cla) < 89.99f) || std::fabs(sla) < 30.0f) {
    return cgm_fill;
  }
  blk::cgmgeo.rh = rr;
  blk::cgmgeo.clat = cla;
  blk::cgmgeo.cr360 = false;
  blk::cgmgeo.cr0 = false;
  if (slo >= 270.0f) blk::cgmgeo.cr360 = true;
  if (slo <= 90.0f) blk::cgmgeo.cr0 = true;

  // Northward and eastward rate of the circle per degree of CGM longitude.
  const float step = 10.0f;
  float err1 = 0.0f, err2 = 0.0f;
  circle_fill_seen = false;
  const float hom = dfridr(cgmgla, clo, step, err1);
  float denom = dfridr(cgmglo, clo, step, err2);
  if (circle_fill_seen) return cgm_fill;
  // A degree of longitude is cos(latitude) degrees of arc.
  denom = denom * std::cos(kCgmDegToRad * sla);
  const float ang = (-std::atan2(hom, denom)) * kCgmRadToDeg;
  if (std::isnan(ang)) return cgm_fill;
  return ang;
}

float azm_ang(float sla, float slo, float cla, float pla, float plo) {
  if (!(std::fabs(sla) < 89.99f) || !(std::fabs(cla) < 89.99f)) return cgm_fill;
  if (!same_sign(pla, cla)) write_hemisphere_warning(pla, cla, "AZM_ANG");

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

void mltut(float sla, float slo, float cla, float pla, float plo, float& ut) {
  if (!(std::fabs(sla) < 89.99f) || !(std::fabs(cla) < 89.99f)) {
    ut = cgm_fill_time;
    return;
  }
  if (!same_sign(pla, cla)) write_hemisphere_warning(pla, cla, "MLTMN");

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

float dfridr(float (*func)(float&), float x, float h, float& err) {
  constexpr float con = 1.4f;
  constexpr float con2 = 1.96f;
  constexpr float big = 1.0e30f;
  constexpr int ntab = 10;

  if (h == 0.0f) {
    const std::int32_t konsol = blk::iounit.konsol;
    if (konsol > 1) {
      // The diagnostic channel: unit 6 or message unit 7; no other unit
      // exists here, and the line is then dropped.
      if (konsol == 6) rec::write_record("h must be nonzero in dfridr");
      if (konsol == 7) rec::write_unit7("h must be nonzero in dfridr");
    }
    return 0.0f;
  }

  // a(j, i): estimate of extrapolation order j from the first i step sizes.
  Array2<float, ntab, ntab> a;
  float ans = std::numeric_limits<float>::quiet_NaN();
  float hh = h;
  // The argument goes through a temporary, evaluated at x + hh first.
  auto central = [&](float step) {
    float t = x + step;
    const float fp = func(t);
    t = x - step;
    const float fm = func(t);
    return (fp - fm) / (step + step);
  };
  a(1, 1) = central(hh);
  err = big;
  for (int i = 2; i <= ntab; ++i) {
    hh = hh / con;
    a(1, i) = central(hh);
    float fac = con2;
    for (int j = 2; j <= i; ++j) {
      a(j, i) = (a(j - 1, i) * fac - a(j - 1, i - 1)) / (fac - 1.0f);
      fac = con2 * fac;
      const float e1 = std::fabs(a(j, i) - a(j - 1, i));
      const float e2 = std::fabs(a(j, i) - a(j - 1, i - 1));
      const float errt = e1 > e2 ? e1 : e2;  // e2 when e1 is NaN
      if (errt <= err) {
        err = errt;
        ans = a(j, i);
      }
    }
    // Higher orders have stopped improving once the diagonal moves by twice
    // the best error estimate or more.
    if (std::fabs(a(i, i) - a(i - 1, i - 1)) >= err + err) return ans;
  }
  return ans;
}

}  // namespace kolve
