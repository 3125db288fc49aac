// Tests of the low-latitude CGM handling: interpolation of the meridian
// table, the bridge across the equatorial gap (two ramps to zero, or a
// straight line when a field minimum lies at the ground), the 0/360 seam,
// the field minimum and conjugate point against an independent double
// trace, fills, and inputs that must not hang.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cgm_reference.h"
#include "port/detail/cgm_blocks.h"
#include "port/cgm.h"
#include "cgm/geocor.h"
#include "cgm/geolow.h"
#include "port/refield.h"

namespace kolve {
namespace {

using cgmtest::V3;

constexpr int kYear = 2010;
constexpr float kFill = 999.99f;

struct Low {
  float clar = -1, clor = -1, rbm = -1, slac = -1, sloc = -1;
};

Low low(float slar, float slor, float rh = 1.0f) {
  Low l;
  geolow(slar, slor, rh, l.clar, l.clor, l.rbm, l.slac, l.sloc);
  return l;
}

struct Cgm {
  float cla = 0, clo = 0;
};
Cgm cgm(float sla, float slo, float rh = 1.0f) {
  float dla, dlo, pmi;
  Cgm c;
  geocor(sla, slo, rh, dla, dlo, c.cla, c.clo, pmi);
  return c;
}

double angle_diff(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 360.0);
  return d > 180.0 ? 360.0 - d : d;
}

// Radial field component of the reference field at the ground, nT.
float radial_field(float sla, float slo) {
  float br, bt, bf;
  igrf(kYear, 10, 1.0f, (90.0f - sla) * 0.017453292f, slo * 0.017453292f, br, bt, bf);
  return br;
}

// The gap edges as the table sees them: the last latitude with a geocor
// result going south from 30 N (at most to the equator), and the last going
// north from 30 S (at most to the equator).
struct Edges {
  int north = 0, south = 0;
  Cgm n, s;
};
Edges gap_edges(float slo) {
  Edges e;
  e.north = 30;
  for (int la = 30; la >= 0; --la) {
    const Cgm c = cgm(float(la), slo);
    if (c.cla > 999.0f) break;
    e.north = la;
    e.n = c;
  }
  e.south = -30;
  for (int la = -30; la <= 0; ++la) {
    const Cgm c = cgm(float(la), slo);
    if (c.cla > 999.0f) break;
    e.south = la;
    e.s = c;
  }
  return e;
}

struct RefLine {
  bool ok = false;
  double rmin = 0.0;    // distance of the weakest field on the line
  double latmin = 0.0;  // and its geocentric latitude, degrees
  double slac = 0.0, sloc = 0.0;
};

// The point's field line traced in double precision with fine RK4 steps,
// climbing from the point, until it comes back to distance rh: the weakest
// field met on the way and the landing point (by bisection on the last step).
RefLine reference_line(double sla, double slo, double rh, int year = kYear) {
  const cgmtest::Gauss s = cgmtest::igrf11_year(year);
  auto field = [&](V3 q) { return cgmtest::field_cart(s, 10, q); };
  V3 p = cgmtest::position(rh, (90.0 - sla) * cgmtest::kDeg, slo * cgmtest::kDeg);
  const double br = cgmtest::dot(field(p), p) / cgmtest::norm(p);
  const double h = br < 0 ? 5e-4 : -5e-4;  // against a downward field climbs
  RefLine out;
  double bmin = cgmtest::norm(field(p));
  out.rmin = rh;
  for (int i = 0; i < 400000; ++i) {
    const V3 q = cgmtest::rk4_step(field, p, h);
    if (cgmtest::norm(q) < rh) {
      if (i == 0) return out;
      double lo = 0.0, hi = h;
      for (int k = 0; k < 60; ++k) {
        const double mid = 0.5 * (lo + hi);
        if (cgmtest::norm(cgmtest::rk4_step(field, p, mid)) >= rh) {
          lo = mid;
        } else {
          hi = mid;
        }
      }
      const V3 c = cgmtest::rk4_step(field, p, lo);
      out.ok = true;
      out.slac = 90.0 - std::acos(c.z / cgmtest::norm(c)) / cgmtest::kDeg;
      out.sloc = std::atan2(c.y, c.x) / cgmtest::kDeg;
      if (out.sloc < 0) out.sloc += 360.0;
      return out;
    }
    const double b = cgmtest::norm(field(q));
    if (b < bmin) {
      bmin = b;
      out.rmin = cgmtest::norm(q);
      out.latmin = 90.0 - std::acos(q.z / out.rmin) / cgmtest::kDeg;
    }
    p = q;
  }
  return out;
}

class Geolow : public ::testing::Test {
 protected:
  void SetUp() override {
    blk::iyr.iyr = kYear;
    blk::nm.nm = 10;
  }
};

// Near the magnetic equator geocor has no answer; geolow gives a small CGM
// latitude, the longitude of the neighbouring lines, the summit of the line
// and a conjugate point across the dip equator, all as a fine double trace
// of the same line finds them.
TEST_F(Geolow, PointNearTheMagneticEquator) {
  struct Case {
    float sla, slo;
  } cases[] = {{5.0f, 30.0f}, {12.3f, 30.0f}, {3.5f, 155.0f}, {-2.5f, 155.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE("sla " + std::to_string(c.sla) + " slo " + std::to_string(c.slo));
    const Low l = low(c.sla, c.slo);
    EXPECT_EQ(blk::nm.nm, 10);
    EXPECT_LT(std::fabs(l.clar), 12.0f);
    // CGM longitudes change slowly across the band: compare with the line
    // 30 degrees north.
    EXPECT_LT(angle_diff(l.clor, cgm(30.0f, c.slo).clo), 3.0);
    ASSERT_LT(l.rbm, 999.0f);
    const RefLine want = reference_line(c.sla, c.slo, 1.0);
    ASSERT_TRUE(want.ok);
    EXPECT_GT(want.rmin, 1.0001);  // an interior minimum, as geolow found
    EXPECT_NEAR(l.rbm, want.rmin, 2e-3);
    EXPECT_NEAR(l.slac, want.slac, 0.02);
    EXPECT_LT(angle_diff(l.sloc, want.sloc), 0.02);
    // The field points down on one side of the dip equator, up on the other.
    EXPECT_LT(radial_field(c.sla, c.slo) * radial_field(l.slac, l.sloc), 0.0f);
  }
}

// In 1950 the line from 2 N at 170 E barely clears the ground: its summit is
// a quarter of a thousandth of an Earth radius up, and the first step from
// the field minimum already ends below rh.  The landing on rh is then
// interpolated from the minimum point itself, so the conjugate point still
// lies where the fine double trace of the same line comes down (the plain
// first step lands about 0.035 degree of latitude beyond it).
TEST_F(Geolow, ConjugatePointOfALineWhoseSummitIsBarelyAboveTheGround) {
  const int year = 1950;
  blk::iyr.iyr = year;
  const float sla = 2.0f, slo = 170.0f;
  const Low l = low(sla, slo);
  ASSERT_LT(l.rbm, 1.001f);
  ASSERT_GT(l.rbm, 1.0f);
  const RefLine want = reference_line(sla, slo, 1.0, year);
  ASSERT_TRUE(want.ok);
  EXPECT_NEAR(l.rbm, want.rmin, 2e-4);
  EXPECT_NEAR(l.slac, want.slac, 0.01);
  EXPECT_LT(angle_diff(l.sloc, want.sloc), 0.01) << "got " << l.sloc << " want " << want.sloc;
  EXPECT_EQ(blk::nm.nm, 10);
}

// Where the meridian table holds geocor results, geolow interpolates them:
// a whole degree returns the entry itself, 25.3 lies 0.3 of the way from the
// 25 to the 26 degree entry, -5.3 from the -5 to the -6 degree entry.
TEST_F(Geolow, InterpolatesTheTableBetweenWholeDegrees) {
  struct Case {
    float slo, slar;
    int l1, l2;
  } cases[] = {{30, 25.0f, 25, 26}, {30, 25.3f, 25, 26}, {30, -5.3f, -5, -6},
               {30, 0.0f, 0, 1},    {30, 30.0f, 30, 31}, {155, 3.5f, 3, 4},
               {155, -0.6f, 0, -1}, {30, -29.9f, -29, -30}};
  for (const auto& c : cases) {
    SCOPED_TRACE("slo " + std::to_string(c.slo) + " slar " + std::to_string(c.slar));
    const Low l = low(c.slar, c.slo);
    const Cgm a = cgm(float(c.l1), c.slo);
    const float dsla = std::fabs(c.slar - float(int(c.slar)));
    if (dsla == 0.0f) {
      EXPECT_EQ(l.clar, a.cla);
      EXPECT_EQ(l.clor, a.clo);
      continue;
    }
    const Cgm b = cgm(float(c.l2), c.slo);
    ASSERT_LT(a.cla, 999.0f);
    ASSERT_LT(b.cla, 999.0f);
    EXPECT_FLOAT_EQ(l.clar, (b.cla - a.cla) * dsla + a.cla);
    EXPECT_FLOAT_EQ(l.clor, (b.clo - a.clo) * dsla + a.clo);
  }
}

// At 30 E both edge lines have a field minimum above the ground.  Where the
// point's own line has one too, the gap is bridged by a ramp from the
// northern edge value down to 0 and one from the southern edge value up to
// 0, meeting at one latitude inside the gap.  Where the point's own line has
// its weakest field at the ground (its summit is barely above it), the
// bridge is the straight line between the edge values instead, and summit
// and conjugate point are fills.
TEST_F(Geolow, GapBridgedByTwoRampsToZero) {
  const float slo = 30.0f;
  const Edges e = gap_edges(slo);
  ASSERT_GT(e.north - e.south, 4);
  ASSERT_GT(e.n.cla, 0.0f);
  ASSERT_LT(e.s.cla, 0.0f);
  const double line_step = (double(e.s.cla) - e.n.cla) / (e.north - e.south);
  std::vector<double> north_lat, north_val, south_lat, south_val;
  float prev = e.n.cla;
  for (int la = e.north - 1; la > e.south; --la) {
    SCOPED_TRACE("sla " + std::to_string(la));
    const Low l = low(float(la), slo);
    EXPECT_EQ(blk::nm.nm, 10);
    if (l.rbm > 999.0f) {
      EXPECT_FALSE(reference_line(la, slo, 1.0).rmin > 1.0001);
      EXPECT_NEAR(l.clar, e.n.cla + (e.north - la) * line_step, 1e-4);
      EXPECT_EQ(l.slac, kFill);
      EXPECT_EQ(l.sloc, kFill);
      continue;
    }
    EXPECT_LE(l.clar, prev);
    EXPECT_GE(l.clar, e.s.cla);
    prev = l.clar;
    (l.clar > 0.0f ? north_lat : south_lat).push_back(la);
    (l.clar > 0.0f ? north_val : south_val).push_back(l.clar);
  }
  ASSERT_GE(north_lat.size(), 2u);
  ASSERT_GE(south_lat.size(), 2u);
  // Each ramp is the straight line from its edge value to 0 at the same
  // latitude z: value = edge * (lat - z) / (edge_lat - z).
  const double zn = e.north - (e.north - north_lat[0]) * e.n.cla / (e.n.cla - north_val[0]);
  const double zs = e.south + (south_lat.back() - e.south) * e.s.cla / (e.s.cla - south_val.back());
  EXPECT_NEAR(zn, zs, 1e-3);
  // z is the mean latitude of the field minima on the two edge lines (each
  // bracketed by the library to within 0.5 nT, about 0.1 degree here).
  const RefLine edge_n = reference_line(e.north, slo, 1.0);
  const RefLine edge_s = reference_line(e.south, slo, 1.0);
  ASSERT_GT(edge_n.rmin, 1.0001);
  ASSERT_GT(edge_s.rmin, 1.0001);
  EXPECT_NEAR(zn, 0.5 * (edge_n.latmin + edge_s.latmin), 0.15);
  EXPECT_GT(zn, e.south);
  EXPECT_LT(zn, e.north);
  for (std::size_t i = 0; i < north_lat.size(); ++i)
    EXPECT_NEAR(north_val[i], e.n.cla * (north_lat[i] - zn) / (e.north - zn), 1e-4);
  for (std::size_t i = 0; i < south_lat.size(); ++i)
    EXPECT_NEAR(south_val[i], e.s.cla * (south_lat[i] - zn) / (e.south - zn), 1e-4);
}

// At 283.13 E (the Peruvian dip equator, on the flank of the South Atlantic
// anomaly) the weakest field on the southern edge line is at its foot, so no
// minimum can be bracketed above the ground: the gap becomes the straight
// line between the edge values, and summit and conjugate point are fills.
TEST_F(Geolow, GapBridgedByAStraightLineWhenAMinimumIsAtTheGround) {
  const float slo = 283.13f;
  const Edges e = gap_edges(slo);
  ASSERT_GT(e.north - e.south, 4);
  EXPECT_FALSE(reference_line(e.south, slo, 1.0).rmin > 1.0001);
  const double step = (double(e.s.cla) - e.n.cla) / (e.north - e.south);
  for (int la = e.north - 1; la > e.south; la -= 3) {
    SCOPED_TRACE("sla " + std::to_string(la));
    const Low l = low(float(la), slo);
    EXPECT_NEAR(l.clar, e.n.cla + (e.north - la) * step, 1e-4);
    EXPECT_EQ(l.rbm, kFill);
    EXPECT_EQ(l.slac, kFill);
    EXPECT_EQ(l.sloc, kFill);
  }
}

// At 288 E the CGM longitudes of the gap edges lie on both sides of 0/360:
// every bridged and interpolated longitude stays on the short arc between
// them, none jumps to the far side of the circle.
TEST_F(Geolow, LongitudesAcrossTheSeamTakeTheShortArc) {
  const float slo = 288.0f;
  const Edges e = gap_edges(slo);
  const double arc = angle_diff(e.n.clo, e.s.clo);
  ASSERT_LT(arc, 5.0);
  ASSERT_GT(std::fabs(e.n.clo - e.s.clo), 180.0f);  // the edges straddle the seam
  for (float la = float(e.north); la >= float(e.south); la -= 0.5f) {
    SCOPED_TRACE("sla " + std::to_string(la));
    const Low l = low(la, slo);
    EXPECT_NEAR(angle_diff(l.clor, e.n.clo) + angle_diff(l.clor, e.s.clo), arc, 1e-3);
    EXPECT_GE(l.clor, 0.0f);
    EXPECT_LT(l.clor, 361.0f);
  }
}

// Deep inside the Earth (rh = 0.5, where the potential is only a formal
// continuation) geocor fails already at 30 N on some meridians and at 30 S on
// others, so the gap has no northern or no southern edge.  Such a gap is left
// unbridged: points in it get fill coordinates, points on the filled side the
// table values, and nothing outside the table is touched.
TEST_F(Geolow, GapWithoutAnEdgeIsLeftUnbridged) {
  const float rh = 0.5f;
  struct Case {
    const char* what;
    float slo, valid_lat, gap_lat;
  } cases[] = {{"no northern edge", 100.0f, -30.0f, 10.0f},
               {"no southern edge", 20.0f, 30.0f, -10.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(cgm(c.valid_lat > 0 ? -30.0f : 30.0f, c.slo, rh).cla, 999.0f);
    const Cgm v = cgm(c.valid_lat, c.slo, rh);
    ASSERT_LT(v.cla, 999.0f);
    const Low a = low(c.valid_lat, c.slo, rh);
    EXPECT_EQ(a.clar, v.cla);
    EXPECT_EQ(a.clor, v.clo);
    const Low g = low(c.gap_lat, c.slo, rh);
    EXPECT_EQ(g.clar, kFill);
    EXPECT_EQ(g.clor, kFill);
    for (const Low& l : {a, g}) {
      EXPECT_TRUE(l.rbm == kFill || (std::isfinite(l.rbm) && l.rbm >= rh));
      EXPECT_TRUE(l.slac == kFill || std::fabs(l.slac) <= 90.0f);
    }
    EXPECT_EQ(blk::nm.nm, 10);
  }
}

TEST_F(Geolow, LatitudesOutsideTheTableGiveFillCoordinates) {
  const float lats[] = {45.0f, 30.5f, -31.0f, -90.0f};
  for (float la : lats) {
    SCOPED_TRACE("slar " + std::to_string(la));
    const Low l = low(la, 30.0f);
    EXPECT_EQ(l.clar, kFill);
    EXPECT_EQ(l.clor, kFill);
    EXPECT_EQ(blk::nm.nm, 10);
  }
}

TEST_F(Geolow, FillAndNonFiniteInputsGiveFillsQuickly) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    float sla, slo, rh;
  } cases[] = {
      {"fill latitude", 999.99f, 30, 1}, {"NaN latitude", nan, 30, 1},
      {"-inf latitude", -inf, 30, 1},    {"NaN longitude", 5, nan, 1},
      {"inf longitude", 5, inf, 1},      {"NaN distance", 5, 30, nan},
      {"inf distance", 5, 30, inf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    blk::nm.nm = 8;
    const Low l = low(c.sla, c.slo, c.rh);
    EXPECT_EQ(l.clar, kFill);
    EXPECT_EQ(l.clor, kFill);
    EXPECT_EQ(l.rbm, kFill);
    EXPECT_EQ(l.slac, kFill);
    EXPECT_EQ(l.sloc, kFill);
    EXPECT_EQ(blk::nm.nm, 8);
  }
}

// Distances where no trace can end normally must still end, with fill
// coordinates and fill summit and conjugate point.
TEST_F(Geolow, AbsurdDistancesEnd) {
  const float distances[] = {0.0f, 1.0e30f};
  for (float rh : distances) {
    SCOPED_TRACE("rh " + std::to_string(rh));
    const auto t0 = std::chrono::steady_clock::now();
    const Low l = low(5.0f, 30.0f, rh);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(secs, 30.0);
    EXPECT_EQ(l.clar, kFill);
    EXPECT_EQ(l.clor, kFill);
    EXPECT_EQ(blk::nm.nm, 10);
  }
}

// The variant that keeps meridian tables between calls gives geolow's bits
// through a sequence that revisits meridians under other degrees, years and
// distances, moves along a kept meridian (including into a bridged gap and
// outside the table), and passes fills.
TEST_F(Geolow, KeptMeridiansGiveTheSameBits) {
  struct Step {
    float slar, slor, rh;
    int year, nm;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Step steps[] = {
      {1.92f, 0.0f, 1.0f, 2010, 10},   {1.92f, 0.0f, 1.0f, 2010, 6},
      {1.92f, 0.0f, 1.0f, 2010, 10},   {12.5f, 0.0f, 1.0f, 2010, 10},
      {5.0f, 0.0f, 1.0f, 2010, 10},    {-0.3f, 0.0f, 1.0f, 2010, 10},
      {35.0f, 0.0f, 1.0f, 2010, 10},   {1.92f, 0.0f, 1.05f, 2010, 10},
      {1.92f, 0.0f, 1.0f, 1965, 10},   {1.92f, 0.0f, 1.0f, 2010, 10},
      {4.66f, 30.0f, 1.0f, 2010, 10},  {1.92f, 0.0f, 1.0f, 2010, 3},
      {kFill, 0.0f, 1.0f, 2010, 10},   {1.92f, nan, 1.0f, 2010, 10},
      {4.66f, 30.0f, 1.0f, 2010, 6},   {1.92f, 0.0f, 1.0f, 2010, 10},
  };
  auto u = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << s.slar << " " << s.slor << " rh " << s.rh << " year "
                                      << s.year << " nm " << s.nm);
    blk::iyr.iyr = s.year;
    blk::nm.nm = s.nm;
    Low kept;
    geolow_kept(s.slar, s.slor, s.rh, kept.clar, kept.clor, kept.rbm, kept.slac, kept.sloc);
    const Low plain = low(s.slar, s.slor, s.rh);
    EXPECT_EQ(u(kept.clar), u(plain.clar)) << kept.clar << " vs " << plain.clar;
    EXPECT_EQ(u(kept.clor), u(plain.clor)) << kept.clor << " vs " << plain.clor;
    EXPECT_EQ(u(kept.rbm), u(plain.rbm)) << kept.rbm << " vs " << plain.rbm;
    EXPECT_EQ(u(kept.slac), u(plain.slac)) << kept.slac << " vs " << plain.slac;
    EXPECT_EQ(u(kept.sloc), u(plain.sloc)) << kept.sloc << " vs " << plain.sloc;
    EXPECT_EQ(blk::nm.nm, s.nm);
  }
}

}  // namespace
}  // namespace kolve
