// Low-latitude CGM coordinates: a meridian table of geocor results bridged
// across the band where field lines close below the dipole equator, the
// field minimum (summit) of a line and the conjugate point.
#include "cgm/geolow.h"

#include <cmath>
#include <bit>
#include <cstdint>
#include <memory>

#include "cgm/detail/angles.h"
#include "cgm/cgm_context.h"
#include "cgm/detail/field_line.h"
#include "cgm/geocor.h"
#include "frames/dipole_frame.h"
#include "base/generation.h"
#include "frames/spherical.h"
#include "base/onebased.h"

namespace kolve {

namespace {


// Table entries ever written: 30 N (61) to 30 S (121); entry j is latitude
// 91 - j.
constexpr int kFirst = 61;
constexpr int kLast = 121;

enum class Search { found, into_earth, failed };

float magnitude(float br, float bt, float bf) { return std::sqrt((br * br + bt * bt) + bf * bf); }

// Climbs the field line from geocentric latitude sla, longitude slo (degrees)
// at distance rh, in steps sized for CGM latitude cla, and brackets the
// weakest field: the first of two probe points whose magnitude is below both
// neighbours, each difference under dhh nT.  On success (xbm1, ybm1, zbm1) is
// the minimum point and dsd the initial (signed) step.
Search find_minimum(CgmContext& ctx, float cla, float sla, float slo, float rh, float dhh, float& xbm1, float& ybm1,
                    float& zbm1, float& dsd) {
  float rm = rh;
  const float col = (90.0f - cla) * kCgmDegToRad;
  float slm = (90.0f - sla) * kCgmDegToRad;
  float sll = slo * kCgmDegToRad;
  float br = 0.0f, bt = 0.0f, bf = 0.0f;
  ctx.reference_field().field(ctx.nm, rm, slm, sll, br, bt, bf);
  const float sz = -br;
  float xgeo = 0.0f, ygeo = 0.0f, zgeo = 0.0f;
  sphcar(rm, slm, sll, xgeo, ygeo, zgeo, 1);
  double bm = static_cast<double>(magnitude(br, bt, bf));
  float xbm = xgeo, ybm = ygeo, zbm = zgeo;

  // Step for the dipole line of latitude cla, climbing from the start: with
  // the field pointing down (sz > 0) a positive step goes up the line.
  const float rl = 1.0f / (std::sin(col) * std::sin(col));
  float frac = 0.03f / (3.0f / (rl - 0.6f) + 1.0f);
  if (sz <= 0.0f) frac = -frac;
  dsd = rl * frac;
  float ds = dsd;

  for (std::int32_t probes = 0; probes < cgm_max_trace_steps; ++probes) {
    float bc[2] = {0.0f, 0.0f};
    for (int i = 0; i < 2; ++i) {
      shag(ctx, xgeo, ygeo, zgeo, ds);
      if (i == 0) {
        xbm1 = xgeo;
        ybm1 = ygeo;
        zbm1 = zgeo;
      }
      sphcar(rm, slm, sll, xgeo, ygeo, zgeo, -1);
      ctx.reference_field().field(ctx.nm, rm, slm, sll, br, bt, bf);
      if (rm < rh) return Search::into_earth;
      bc[i] = magnitude(br, bt, bf);
      if (!std::isfinite(rm) || !std::isfinite(bc[i])) return Search::failed;
    }
    const double b2 = static_cast<double>(bc[0]);
    const double b3 = static_cast<double>(bc[1]);
    bool refine = false;
    if (bm > b2 && b3 > b2) {
      // Minimum around the first probe: accept once both sides are flat.
      const float bb3 = std::fabs(static_cast<float>(b3 - b2));
      const float bb2 = std::fabs(static_cast<float>(bm - b2));
      if (bb2 < dhh && bb3 < dhh) return Search::found;
      refine = true;
    } else if ((bm >= b2 && b3 > b2) || (bm > b2 && b3 >= b2)) {
      refine = true;  // a tie on one side
    }
    if (refine) {
      // Back to the last accepted point with half the step (kept from now on).
      xgeo = xbm;
      ygeo = ybm;
      zgeo = zbm;
      ds = ds / 2.0f;
    } else {
      // Still falling: advance to the first probe point.
      bm = static_cast<double>(bc[0]);
      xgeo = xbm1;
      ygeo = ybm1;
      zgeo = zbm1;
      xbm = xbm1;
      ybm = ybm1;
      zbm = zbm1;
    }
  }
  return Search::failed;
}

// Follows the line on from its minimum (x, y, z) with step dsd until it comes
// back to distance rh, and lands on rh with one shortened step from the last
// point above it (the minimum itself, at distance rmin, if the first step
// already reaches rh).  Returns false for a trace that becomes non-finite or
// does not come down within the step bound.
bool conjugate_point(CgmContext& ctx, float x, float y, float z, float rmin, float rh, float dsd, float& slac,
                     float& sloc) {
  float ds = dsd;
  float r1 = rmin;
  float x1 = x, y1 = y, z1 = z;
  shag(ctx, x, y, z, ds);
  float rr = std::sqrt((x * x + y * y) + z * z);
  std::int32_t steps = 1;
  while (rr > rh) {
    if (steps >= cgm_max_trace_steps) return false;
    r1 = rr;
    x1 = x;
    y1 = y;
    z1 = z;
    shag(ctx, x, y, z, ds);
    rr = std::sqrt((x * x + y * y) + z * z);
    ++steps;
  }
  if (!std::isfinite(rr)) return false;
  land_on_distance(ctx, rh, r1, rr, ds, x1, y1, z1);
  float rc = 0.0f, tc = 0.0f, pc = 0.0f;
  sphcar(rc, tc, pc, x1, y1, z1, -1);
  slac = 90.0f - tc * kCgmRadToDeg;
  sloc = pc * kCgmRadToDeg;
  return std::isfinite(slac) && std::isfinite(sloc);
}

// b - a across the 0/360 seam: when the two longitudes lie on both sides of
// it (one above 270, the other below 90) the short way round is taken.
float seam_difference(float b, float a) {
  if (b > 270.0f && a < 90.0f) return b - (a + 360.0f);
  if (b < 90.0f && a > 270.0f) return b - (a - 360.0f);
  return b - a;
}

// Everything of geolow that depends only on the meridian (and the year,
// degree, distance and dipole of the set-up), not on the point's latitude:
// the table after its two passes with the longitudes bridged across the gap,
// the gap's edges and the field minima of the two edge lines.
struct Meridian {
  Array1<float, 181> arlat;
  Array1<float, 181> arlon;
  int n999 = 0;
  int jcn = 0;
  int jcs = 0;
  bool bridge = false;
  float rnlat = 0.0f, rslat = 0.0f;
  // Edge lines: geographic latitudes of their table entries and of their
  // field minima; edge_nobm when a search of the two found none.
  bool edge_nobm = false;
  float slan = 0.0f, slas = 0.0f, rlan = 0.0f, rlas = 0.0f;
};

const float kDhh = 0.5f;  // flatness of a field minimum, nT

void complete_meridian(CgmContext& ctx, float slo, float rh, Meridian& md);

void build_meridian(CgmContext& ctx, float slo, float rh, Meridian& md) {
  Array1<float, 181>& arlat = md.arlat;
  Array1<float, 181>& arlon = md.arlon;
  for (int j = 1; j <= 181; ++j) {
    arlat(j) = cgm_fill;
    arlon(j) = cgm_fill;
  }

  // Table of geocor results along the meridian, from 30 N and from 30 S
  // towards the equator, each pass ending at its first failure.
  float dla = 0.0f, dlo = 0.0f, cla = 0.0f, clo = 0.0f, pmi = 0.0f;
  for (int jc = kFirst; jc <= 91; ++jc) {
    const float sla = static_cast<float>(90 - (jc - 1));
    geocor(ctx, sla, slo, rh, dla, dlo, cla, clo, pmi);
    if (cla > 999.0f) break;
    arlat(jc) = cla;
    arlon(jc) = clo;
  }
  for (int jc = kLast; jc >= 91; --jc) {
    const float sla = static_cast<float>(90 - (jc - 1));
    geocor(ctx, sla, slo, rh, dla, dlo, cla, clo, pmi);
    if (cla > 999.0f) break;
    arlat(jc) = cla;
    arlon(jc) = clo;
  }

  complete_meridian(ctx, slo, rh, md);
}

// The rest of the meridian part once the two passes have filled md.arlat,
// md.arlon: the gap, the bridge longitudes and the edge lines' minima.
void complete_gap(Meridian& md);
void edge_minima(CgmContext& ctx, float slo, float rh, Meridian& md);
void complete_meridian(CgmContext& ctx, float slo, float rh, Meridian& md) {
  complete_gap(md);
  edge_minima(ctx, slo, rh, md);
}

// The gap of the table after its passes, its edges' values and geographic
// latitudes, and the longitudes bridged across it.
void complete_gap(Meridian& md) {
  Array1<float, 181>& arlat = md.arlat;
  Array1<float, 181>& arlon = md.arlon;
  // The gap: last entry with a result north of it (jcn), first south (jcs).
  int n999 = 0;
  int ndir = 0;
  int jcn = 0;
  int jcs = 0;
  bool south_edge = false;
  float rnlat = 0.0f, rnlon = 0.0f, rslat = 0.0f, rslon = 0.0f;
  for (int jc = kFirst; jc <= kLast; ++jc) {
    if (arlat(jc) > 999.0f && ndir == 0) {
      jcn = jc - 1;
      rnlat = arlat(jcn);
      rnlon = arlon(jcn);
      ndir = 1;
      n999 = 1;
    }
    if (arlat(jc) < 999.0f && ndir == 1) {
      jcs = jc;
      rslat = arlat(jc);
      rslon = arlon(jc);
      ndir = 0;
      south_edge = true;
      break;
    }
  }
  // A gap can be bridged only between two edges with results.
  const bool bridge = n999 == 1 && jcn >= kFirst && south_edge;

  if (bridge) {
    // Longitudes across the gap, the short way round the 0/360 seam.
    const float rdel = static_cast<float>(jcs - jcn);
    float delon = 0.0f;
    if (rdel != 0.0f) {
      delon = seam_difference(rslon, rnlon) / rdel;
    }
    for (int jc = jcn + 1; jc <= jcs - 1; ++jc) {
      arlon(jc) = static_cast<float>(jc - jcn) * delon + rnlon;
      if (arlon(jc) < 0.0f) arlon(jc) = arlon(jc) + 360.0f;
    }
  }
  md.n999 = n999;
  md.jcn = jcn;
  md.jcs = jcs;
  md.bridge = bridge;
  md.rnlat = rnlat;
  md.rslat = rslat;
  md.edge_nobm = false;
  md.slan = md.slas = md.rlan = md.rlas = 0.0f;
  if (!bridge) return;
  md.slan = static_cast<float>(90 - (jcn - 1));
  md.slas = static_cast<float>(90 - (jcs - 1));
}

// Field minima of the two edge lines (with a gap), each searched with steps
// sized for the edge entry's CGM latitude.
void edge_minima(CgmContext& ctx, float slo, float rh, Meridian& md) {
  if (!md.bridge) return;
  for (int ihem = 1; ihem <= 2; ++ihem) {
    const float cl = ihem == 1 ? md.rnlat : md.rslat;
    const float sla = ihem == 1 ? md.slan : md.slas;
    float xbm1 = 0.0f, ybm1 = 0.0f, zbm1 = 0.0f, dsd = 0.0f;
    if (find_minimum(ctx, cl, sla, slo, rh, kDhh, xbm1, ybm1, zbm1, dsd) != Search::found) {
      md.edge_nobm = true;
      continue;
    }
    float rbm1 = 0.0f, tm = 0.0f, pm = 0.0f;
    sphcar(rbm1, tm, pm, xbm1, ybm1, zbm1, -1);
    const float rla = 90.0f - (tm * kCgmRadToDeg);
    if (ihem == 1) md.rlan = rla;
    else md.rlas = rla;
  }
}

// The latitudes across the gap of a bridged meridian: two ramps to CGM
// latitude 0 at the mean latitude of the edge lines' minima, or, when some
// minimum search found none (nobm = 1) or that latitude is not strictly
// inside the gap, the straight line between the edge values.  Returns true
// for the ramps.
bool bridge_latitudes(const Meridian& md, int nobm, Array1<float, 181>& arlat) {
  const int jcn = md.jcn;
  const int jcs = md.jcs;
  const float rnlat = md.rnlat;
  const float rslat = md.rslat;
  const float slan = md.slan;
  const float slas = md.slas;
  const float rla = (md.rlan + md.rlas) / 2.0f;  // where the CGM latitude is taken as 0
  const int inner = jcs - jcn - 1;               // entries inside the gap
  if (nobm == 1 || !(rla < slan && rla > slas)) {
    // Straight line between the edge values.
    const float rdel = static_cast<float>(jcs - jcn);
    const float delat = rdel == 0.0f ? 0.0f : (rslat - rnlat) / rdel;
    for (int k = 1; k <= inner; ++k) {
      arlat(jcn + k) = static_cast<float>(k) * delat + rnlat;
    }
    return false;
  }
  // Two ramps to 0 at latitude rla, the southern one written last.
  float rdel = slan - rla;
  float delat = rdel == 0.0f ? 0.0f : rnlat / rdel;
  int jdn = static_cast<int>(std::fabs(rdel));
  if (jdn > inner) jdn = inner;
  for (int k = 1; k <= jdn; ++k) {
    arlat(jcn + k) = rnlat - static_cast<float>(k) * delat;
  }
  rdel = slas - rla;
  delat = rdel == 0.0f ? 0.0f : rslat / rdel;
  int jds = static_cast<int>(std::fabs(rdel));
  if (jds > inner) jds = inner;
  for (int k = 1; k <= jds; ++k) {
    arlat(jcs - k) = static_cast<float>(k) * delat + rslat;
  }
  return true;
}

// The point's own line as finish needs it: whether its minimum search
// found one (else nobm), whether the search or the conjugate trace failed,
// and the summit distance and conjugate point where they are known.
struct OwnLine {
  bool found = false;
  bool failed = false;
  bool have_rbm = false;   // rbm written (the search found the minimum)
  bool have_conj = false;  // slac, sloc written (the conjugate trace ran)
  float rbm = 0.0f, slac = 0.0f, sloc = 0.0f;
};

// The field minimum of the line through (slar, slo, rh), searched with the
// step of CGM latitude 0, and its conjugate point; rla the geographic
// latitude of the minimum.
OwnLine own_line(CgmContext& ctx, float slar, float slo, float rh, float* rla = nullptr) {
  OwnLine o;
  float xbm1 = 0.0f, ybm1 = 0.0f, zbm1 = 0.0f, dsd = 0.0f;
  const Search res = find_minimum(ctx, 0.0f, slar, slo, rh, kDhh, xbm1, ybm1, zbm1, dsd);
  if (res != Search::found) {
    if (res == Search::failed) o.failed = true;
    return o;
  }
  o.found = true;
  float rbm1 = 0.0f, tm = 0.0f, pm = 0.0f;
  sphcar(rbm1, tm, pm, xbm1, ybm1, zbm1, -1);
  if (rla != nullptr) *rla = 90.0f - (tm * kCgmRadToDeg);
  o.rbm = rbm1;
  o.have_rbm = true;
  o.have_conj = true;
  if (!conjugate_point(ctx, xbm1, ybm1, zbm1, rbm1, rh, dsd, o.slac, o.sloc)) o.failed = true;
  return o;
}

// The point's own part once its line is known: the latitudes across the gap
// (which depend on whether all three minima were found) and the
// interpolation at slar.
void finish_with(const Meridian& md, const OwnLine& own, float slar, float& clar, float& clor,
                 float& rbm, float& slac, float& sloc) {
  Array1<float, 181> arlat = md.arlat;
  const Array1<float, 181>& arlon = md.arlon;
  const bool bridge = md.bridge;

  int nobm = md.edge_nobm ? 1 : 0;
  const bool own_failed = own.failed;
  if (!own.found) nobm = 1;
  if (own.have_rbm) rbm = own.rbm;
  if (own.have_conj) {
    slac = own.slac;
    sloc = own.sloc;
  }

  if (bridge) {
    bridge_latitudes(md, nobm, arlat);
    if (nobm == 1) {
      rbm = cgm_fill;
      slac = cgm_fill;
      sloc = cgm_fill;
    }
  } else if (md.n999 == 1 && nobm == 1) {
    // Unbridged gap and the point's own search ran into the Earth.
    rbm = cgm_fill;
    slac = cgm_fill;
    sloc = cgm_fill;
  }
  if (own_failed) {
    rbm = cgm_fill;
    slac = cgm_fill;
    sloc = cgm_fill;
  }

  // Linear interpolation at slar between the whole-degree entries on either
  // side of it (l1 nearer the equator).
  clar = cgm_fill;
  clor = cgm_fill;
  if (!(std::fabs(slar) <= 30.0f)) return;
  const int w = static_cast<int>(slar);
  const float dsla = std::fabs(slar - static_cast<float>(w));
  const int l1 = 91 - w;
  const int l2 = slar >= 0.0f ? l1 - 1 : l1 + 1;
  if (arlat(l1) > 999.0f) return;
  if (dsla == 0.0f) {
    clar = arlat(l1);
    clor = arlon(l1);
    return;
  }
  if (l2 < kFirst || l2 > kLast || arlat(l2) > 999.0f) return;
  clar = (arlat(l2) - arlat(l1)) * dsla + arlat(l1);
  clor = seam_difference(arlon(l2), arlon(l1)) * dsla + arlon(l1);
  if (clor < 0.0f) clor = clor + 360.0f;
}

// The point's own part: the field minimum of its line and its conjugate
// point, then the bridge and the interpolation at slar.
void finish(CgmContext& ctx, const Meridian& md, float slar, float slo, float rh, float& clar, float& clor,
            float& rbm, float& slac, float& sloc) {
  finish_with(md, own_line(ctx, slar, slo, rh), slar, clar, clor, rbm, slac, sloc);
}

bool fill_input(float slar, float slor, float rh) {
  return slar > 999.0f || !std::isfinite(slar) || !std::isfinite(slor) || !std::isfinite(rh);
}

}  // namespace

void geolow(CgmContext& ctx, float slar, float slor, float rh, float& clar, float& clor,
            float& rbm, float& slac, float& sloc) {
  if (fill_input(slar, slor, rh)) {
    fill_cgm_outputs(clar, clor, rbm, slac, sloc);
    return;
  }
  Meridian md;
  build_meridian(ctx, slor, rh, md);
  finish(ctx, md, slar, slor, rh, clar, clor, rbm, slac, sloc);
}

namespace {
// md after the two passes given as entries 61 to 121.
void load_passes(const float* arlat, const float* arlon, Meridian& md) {
  for (int j = 1; j <= 181; ++j) {
    md.arlat(j) = cgm_fill;
    md.arlon(j) = cgm_fill;
  }
  for (int j = kFirst; j <= kLast; ++j) {
    md.arlat(j) = arlat[j - kFirst];
    md.arlon(j) = arlon[j - kFirst];
  }
}
}  // namespace

void geolow_with_passes(CgmContext& ctx, const float* arlat, const float* arlon, float slar,
                        float slor, float rh, float& clar, float& clor, float& rbm, float& slac,
                        float& sloc) {
  if (fill_input(slar, slor, rh)) {
    fill_cgm_outputs(clar, clor, rbm, slac, sloc);
    return;
  }
  Meridian md;
  load_passes(arlat, arlon, md);
  complete_meridian(ctx, slor, rh, md);
  finish(ctx, md, slar, slor, rh, clar, clor, rbm, slac, sloc);
}

void geolow_meridian(CgmContext& ctx, float slor, float rh, LowLatitudeMeridian& out) {
  Meridian md;
  build_meridian(ctx, slor, rh, md);
  Array1<float, 181> arlat = md.arlat;
  out.ramps = md.bridge && !md.edge_nobm ? bridge_latitudes(md, 0, arlat) : false;
  if (md.bridge && md.edge_nobm) bridge_latitudes(md, 1, arlat);
  for (int j = kFirst; j <= kLast; ++j) {
    out.arlat[j - kFirst] = arlat(j);
    out.arlon[j - kFirst] = md.arlon(j);
  }
  out.gap = md.n999 == 1;
  out.bridged = md.bridge;
  out.edge_nobm = md.edge_nobm;
  out.jcn = md.jcn;
  out.jcs = md.jcs;
}

bool geolow_own_line(CgmContext& ctx, float slar, float slor, float rh, float& rbm, float& slac,
                     float& sloc, float* rla) {
  rbm = slac = sloc = cgm_fill;
  if (fill_input(slar, slor, rh)) return false;
  const OwnLine o = own_line(ctx, slar, slor, rh, rla);
  if (!o.found || o.failed) return false;
  rbm = o.rbm;
  slac = o.slac;
  sloc = o.sloc;
  return true;
}

bool geolow_line_minimum(CgmContext& ctx, float cla, float slar, float slor, float rh, float& rla) {
  if (fill_input(slar, slor, rh) || !std::isfinite(cla)) return false;
  float xbm1 = 0.0f, ybm1 = 0.0f, zbm1 = 0.0f, dsd = 0.0f;
  if (find_minimum(ctx, cla, slar, slor, rh, kDhh, xbm1, ybm1, zbm1, dsd) != Search::found) return false;
  float rbm1 = 0.0f, tm = 0.0f, pm = 0.0f;
  sphcar(rbm1, tm, pm, xbm1, ybm1, zbm1, -1);
  rla = 90.0f - (tm * kCgmRadToDeg);
  return true;
}

void geolow_gap(const float* arlat, LowLatitudeGap& out) {
  Meridian md;
  load_passes(arlat, arlat, md);
  complete_gap(md);
  out.gap = md.n999 == 1;
  out.bridged = md.bridge;
  out.jcn = md.jcn;
  out.jcs = md.jcs;
  out.slan = md.slan;
  out.slas = md.slas;
}

void geolow_with_lines(CgmContext& ctx, const float* arlat, const float* arlon,
                       const LowLatitudeLines& lines, float slar, float slor, float rh, float& clar,
                       float& clor, float& rbm, float& slac, float& sloc) {
  if (fill_input(slar, slor, rh)) {
    fill_cgm_outputs(clar, clor, rbm, slac, sloc);
    return;
  }
  Meridian md;
  load_passes(arlat, arlon, md);
  complete_gap(md);
  if (lines.edges) {
    if (md.bridge) {
      md.edge_nobm = lines.edge_nobm;
      md.rlan = lines.edge_nobm ? 0.0f : lines.rlan;
      md.rlas = lines.edge_nobm ? 0.0f : lines.rlas;
    }
  } else {
    edge_minima(ctx, slor, rh, md);
  }
  OwnLine own;
  if (lines.own) {
    own.found = own.have_rbm = own.have_conj = true;
    own.rbm = lines.rbm;
    own.slac = lines.slac;
    own.sloc = lines.sloc;
  } else {
    own = own_line(ctx, slar, slor, rh);
  }
  finish_with(md, own, slar, clar, clor, rbm, slac, sloc);
}

namespace {

// The meridian parts of the last few calls through one cache, each with
// everything it depends on: coefficient generation, year and degree of the
// reference field, the distance and longitude (bits), and the dipole axis
// the traces rotate with.
struct MeridianKey {
  Generation gen = Generation::legacy;
  std::int32_t iyr = 0;
  std::int32_t nm = 0;
  std::uint32_t rh = 0;
  std::uint32_t slo = 0;
  std::uint32_t dipole[4] = {0, 0, 0, 0};
  bool operator==(const MeridianKey&) const = default;
};

constexpr int kKeptMeridians = 8;

std::uint32_t float_bits(float v) { return std::bit_cast<std::uint32_t>(v); }

}  // namespace

struct LowLatitudeCache::Kept {
  MeridianKey key[kKeptMeridians];
  Meridian md[kKeptMeridians];
  std::uint64_t used[kKeptMeridians] = {};  // 0: empty; else time of last use
  std::uint64_t clock = 0;
};

LowLatitudeCache::LowLatitudeCache() : kept_(std::make_unique<Kept>()) {}
LowLatitudeCache::~LowLatitudeCache() = default;
LowLatitudeCache::LowLatitudeCache(LowLatitudeCache&&) noexcept = default;
LowLatitudeCache& LowLatitudeCache::operator=(LowLatitudeCache&&) noexcept = default;

void geolow_kept(CgmContext& ctx, LowLatitudeCache& cache, float slar, float slor, float rh,
                 float& clar, float& clor, float& rbm, float& slac, float& sloc) {
  if (fill_input(slar, slor, rh)) {
    fill_cgm_outputs(clar, clor, rbm, slac, sloc);
    return;
  }
  // The dipole the traces will use: the first geocor of the table would
  // ask for the same frame before any rotation.
  const FrameSetup& frame = ctx.dipole_frame();
  MeridianKey key;
  key.gen = ctx.generation;
  key.iyr = ctx.iyr;
  key.nm = ctx.nm;
  key.rh = float_bits(rh);
  key.slo = float_bits(slor);
  key.dipole[0] = float_bits(frame.st0);
  key.dipole[1] = float_bits(frame.ct0);
  key.dipole[2] = float_bits(frame.sl0);
  key.dipole[3] = float_bits(frame.cl0);

  LowLatitudeCache::Kept& kept = *cache.kept_;
  int slot = -1;
  for (int i = 0; i < kKeptMeridians; ++i) {
    if (kept.used[i] != 0 && kept.key[i] == key) {
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    // Replace the empty or least recently used entry.
    slot = 0;
    for (int i = 1; i < kKeptMeridians; ++i) {
      if (kept.used[i] < kept.used[slot]) slot = i;
    }
    kept.used[slot] = 0;  // not valid until built
    build_meridian(ctx, slor, rh, kept.md[slot]);
    kept.key[slot] = key;
  }
  kept.used[slot] = ++kept.clock;
  finish(ctx, kept.md[slot], slar, slor, rh, clar, clor, rbm, slac, sloc);
}

}  // namespace kolve
