// Tests of the geocentric-to-CGM conversion: against an independent
// double-precision trace with dipole mapping, the hemisphere of the sign,
// the dipole L value, dipole coordinates, the behaviour near the magnetic
// equator, fills and inputs that must not hang.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "cgm_reference.h"
#include "port/detail/cgm_blocks.h"
#include "port/frames.h"
#include "cgm/geocor.h"
#include "port/cgm.h"

namespace kolve {
namespace {

using cgmtest::V3;

constexpr int kYear = 2010;
constexpr float kFill = 999.99f;

struct Cgm {
  float dla = 0, dlo = 0, cla = 0, clo = 0, pmi = 0;
};

Cgm convert(float sla, float slo, float rh) {
  Cgm c;
  geocor(sla, slo, rh, c.dla, c.dlo, c.cla, c.clo, c.pmi);
  return c;
}

// MAG axes of the year in GEO coordinates.
struct Axes {
  V3 x, y, z;
};
Axes mag_axes(int year) {
  Axes a;
  V3* out[3] = {&a.x, &a.y, &a.z};
  for (int k = 0; k < 3; ++k) {
    float m[3] = {0.0f, 0.0f, 0.0f};
    m[k] = 1.0f;
    float gx, gy, gz;
    geomag(gx, gy, gz, m[0], m[1], m[2], -1, year);
    *out[k] = {gx, gy, gz};
  }
  return a;
}

struct RefCgm {
  bool defined = false;
  double cla = 0.0, clo = 0.0;
};

// CGM coordinates the long way, in double precision: trace the reference
// field line (degree lowered with distance as in the library) with small RK4
// steps until it meets the dipole equator (found by bisection) or passes
// rh + 10, then map down the dipole line through that point.
RefCgm reference_cgm(double sla, double slo, double rh) {
  const cgmtest::Gauss s = cgmtest::igrf11_year(kYear);
  const Axes ax = mag_axes(kYear);
  auto field = [&](V3 q) { return cgmtest::field_cart(s, cgmtest::trace_degree(cgmtest::norm(q)), q); };
  V3 p = cgmtest::position(rh, (90.0 - sla) * cgmtest::kDeg, slo * cgmtest::kDeg);
  const double szm = cgmtest::dot(p, ax.z);
  const double h = szm > 0 ? 0.004 : -0.004;  // step per Earth radius of distance
  RefCgm out;
  for (int i = 0; i < 200000; ++i) {
    const double r = cgmtest::norm(p);
    const V3 q = cgmtest::rk4_step(field, p, h * r);
    const double rq = cgmtest::norm(q);
    if (rq > rh + 10.0) {
      p = q;
      break;
    }
    if (rq <= rh) return out;  // back down before the dipole equator
    if ((cgmtest::dot(q, ax.z) > 0) != (szm > 0)) {
      double lo = 0.0, hi = h * r;
      for (int k = 0; k < 60; ++k) {
        const double mid = 0.5 * (lo + hi);
        if ((cgmtest::dot(cgmtest::rk4_step(field, p, mid), ax.z) > 0) == (szm > 0)) {
          lo = mid;
        } else {
          hi = mid;
        }
      }
      p = cgmtest::rk4_step(field, p, lo);
      break;
    }
    p = q;
  }
  const double r = cgmtest::norm(p);
  const double st = std::sqrt(1.0 - std::pow(cgmtest::dot(p, ax.z) / r, 2));
  const double rrh = std::fabs(rh / (r - st * st * rh));
  out.defined = true;
  out.cla = 90.0 - std::atan(std::sqrt(rrh) * st) / cgmtest::kDeg;
  if (szm < 0) out.cla = -out.cla;
  out.clo = std::atan2(cgmtest::dot(p, ax.y), cgmtest::dot(p, ax.x)) / cgmtest::kDeg;
  if (out.clo < 0) out.clo += 360.0;
  return out;
}

double angle_diff(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 360.0);
  return d > 180.0 ? 360.0 - d : d;
}

class Geocor : public ::testing::Test {
 protected:
  void SetUp() override {
    blk::iyr.iyr = kYear;
    blk::nm.nm = 10;
  }
};

TEST_F(Geocor, AgreesWithAnIndependentDoubleTrace) {
  struct Case {
    float sla, slo, rh;
  } cases[] = {
      {35, 0, 1},    {50, 100, 1},  {65, 200, 1}, {80, 300, 1},  {-35, 30, 1},
      {-50, 130, 1}, {-65, 250, 1}, {-80, 10, 1}, {45, 30, 1},   {20, 30, 1},
      {0, 30, 1},    {-12, 283, 1}, {60, 60, 1.3f}, {-40, 220, 2.0f}, {85, 120, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("sla " + std::to_string(c.sla) + " slo " + std::to_string(c.slo) + " rh " +
                 std::to_string(c.rh));
    const RefCgm want = reference_cgm(c.sla, c.slo, c.rh);
    const Cgm got = convert(c.sla, c.slo, c.rh);
    ASSERT_EQ(got.cla < 999.0f, want.defined);
    if (!want.defined) continue;
    EXPECT_NEAR(got.cla, want.cla, 0.02);
    EXPECT_LT(angle_diff(got.clo, want.clo), 0.02 / std::cos(want.cla * cgmtest::kDeg));
  }
}

// Near the magnetic equator the line closes below the dipole equator: no CGM
// coordinates, but valid dipole ones, and the degree is put back.
TEST_F(Geocor, NearTheMagneticEquatorGivesFillsWithDipoleCoordinates) {
  const float points[][2] = {{5, 30}, {10, 30}, {12, 0}, {-12, 283.13f}};
  const int entry_degrees[] = {10, 6};
  for (const auto& p : points) {
    for (int nm : entry_degrees) {
      SCOPED_TRACE("sla " + std::to_string(p[0]) + " slo " + std::to_string(p[1]));
      EXPECT_FALSE(reference_cgm(p[0], p[1], 1.0).defined);
      blk::nm.nm = nm;
      const Cgm c = convert(p[0], p[1], 1.0f);
      EXPECT_EQ(c.cla, kFill);
      EXPECT_EQ(c.clo, kFill);
      EXPECT_EQ(c.pmi, kFill);
      EXPECT_EQ(blk::nm.nm, nm);
      float sla = p[0], slo = p[1], dla, dlo;
      geodip(kYear, sla, slo, dla, dlo, 0);
      EXPECT_NEAR(c.dla, dla, 1e-3);
      EXPECT_LT(angle_diff(c.dlo, dlo), 1e-3);
    }
  }
}

// Over a grid of both hemispheres: the CGM latitude is negative exactly in
// the southern dipole hemisphere, pmi is the dipole L value rh / cos^2(cla)
// (the same for cla and -cla), the dipole coordinates are those of geodip,
// longitudes lie in 0..360, and the degree is restored.
TEST_F(Geocor, HemisphereLValueAndDipoleCoordinatesOverAGrid) {
  const float radii[] = {1.0f, 1.5f};
  int defined = 0;
  for (float rh : radii) {
    for (int la = -80; la <= 80; la += 10) {
      for (int lo = 0; lo < 360; lo += 45) {
        SCOPED_TRACE("sla " + std::to_string(la) + " slo " + std::to_string(lo) + " rh " +
                     std::to_string(rh));
        blk::nm.nm = 9;
        const Cgm c = convert(float(la), float(lo), rh);
        EXPECT_EQ(blk::nm.nm, 9);
        float sla = float(la), slo = float(lo), dla, dlo;
        geodip(kYear, sla, slo, dla, dlo, 0);
        EXPECT_NEAR(c.dla, dla, 1e-3);
        EXPECT_LT(angle_diff(c.dlo, dlo), 1e-3);
        if (c.cla > 999.0f) {
          EXPECT_EQ(c.clo, kFill);
          EXPECT_EQ(c.pmi, kFill);
          continue;
        }
        ++defined;
        EXPECT_EQ(c.cla < 0.0f, c.dla < 0.0f);
        const double cc = std::cos(double(c.cla) * cgmtest::kDeg);
        EXPECT_NEAR(c.pmi, rh / (cc * cc), 2e-5 * rh / (cc * cc));
        EXPECT_GE(c.clo, 0.0f);
        EXPECT_LE(c.clo, 360.0001f);
        EXPECT_LE(std::fabs(c.cla), 90.0f);
      }
    }
  }
  EXPECT_GT(defined, 200);  // the grid is mostly away from the equator
}

// CGM latitude grows with geographic latitude along a meridian, between the
// equatorial band and the CGM poles (about 74 S and 80 N), in both
// hemispheres.
TEST_F(Geocor, LatitudeIsMonotonicAlongMeridians) {
  const float meridians[] = {0, 90, 180, 270, 330};
  for (float lo : meridians) {
    SCOPED_TRACE("slo " + std::to_string(lo));
    float north_prev = -1e9f, south_prev = 1e9f;
    for (int la = 35; la <= 70; la += 5) {
      const Cgm n = convert(float(la), lo, 1.0f);
      const Cgm s = convert(float(-la), lo, 1.0f);
      ASSERT_LT(n.cla, 999.0f);
      ASSERT_LT(s.cla, 999.0f);
      EXPECT_GT(n.cla, north_prev) << "at " << la;
      EXPECT_LT(s.cla, south_prev) << "at " << -la;
      north_prev = n.cla;
      south_prev = s.cla;
    }
  }
}

// Far from the Earth the field is nearly that of the centred dipole, and CGM
// latitudes approach dipole latitudes (the eccentric part, about 0.08 Earth
// radii, tilts lines by well under 2 degrees at 6 Earth radii); at the
// surface they stay within a few degrees at high latitude.
TEST_F(Geocor, CloseToDipoleLatitudeFarOutAndAtHighLatitude) {
  for (int lo = 0; lo < 360; lo += 30) {
    for (int la : {-70, -55, -40, 40, 55, 70}) {
      SCOPED_TRACE("sla " + std::to_string(la) + " slo " + std::to_string(lo));
      const Cgm far = convert(float(la), float(lo), 6.0f);
      ASSERT_LT(far.cla, 999.0f);
      EXPECT_LT(std::fabs(far.cla - far.dla), 2.0f);
    }
    for (int la : {-80, -75, 75, 80}) {
      SCOPED_TRACE("sla " + std::to_string(la) + " slo " + std::to_string(lo));
      const Cgm c = convert(float(la), float(lo), 1.0f);
      ASSERT_LT(c.cla, 999.0f);
      EXPECT_LT(std::fabs(c.cla - c.dla), 8.0f);
    }
  }
}

TEST_F(Geocor, FillAndNonFiniteInputsGiveFillsAndKeepTheDegree) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    float sla, slo, rh;
  } cases[] = {
      {"fill latitude", 999.99f, 30, 1},  {"latitude above 999", 1500, 30, 1},
      {"NaN latitude", nan, 30, 1},       {"infinite latitude", -inf, 30, 1},
      {"NaN longitude", 45, nan, 1},      {"infinite longitude", 45, inf, 1},
      {"NaN distance", 45, 30, nan},      {"infinite distance", 45, 30, inf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    blk::nm.nm = 7;
    const Cgm r = convert(c.sla, c.slo, c.rh);
    EXPECT_EQ(r.dla, kFill);
    EXPECT_EQ(r.dlo, kFill);
    EXPECT_EQ(r.cla, kFill);
    EXPECT_EQ(r.clo, kFill);
    EXPECT_EQ(r.pmi, kFill);
    EXPECT_EQ(blk::nm.nm, 7);
  }
}

// Distances at which no trace can end normally must still end, with fills.
TEST_F(Geocor, AbsurdDistancesEndWithFills) {
  const float distances[] = {0.0f, 1.0e30f, 1.0e-30f};
  for (float rh : distances) {
    SCOPED_TRACE("rh " + std::to_string(rh));
    blk::nm.nm = 10;
    const Cgm r = convert(45.0f, 30.0f, rh);
    EXPECT_EQ(r.cla, kFill);
    EXPECT_EQ(r.clo, kFill);
    EXPECT_EQ(r.pmi, kFill);
    EXPECT_EQ(blk::nm.nm, 10);
  }
}

// Degree used for a step: 10 at the surface, 6 at 2, 2 at 10 Earth radii,
// held to 10 inside 9/9.5 Earth radii and to 10 for a NaN distance.
TEST(GeocorDegree, FallsWithDistanceAndStaysInRange) {
  struct Case {
    float r;
    int want;
  } cases[] = {{1.0f, 10}, {2.0f, 6}, {10.0f, 2}, {0.5f, 10}, {0.9f, 10},
               {1.0e-30f, 10}, {4.0f, 3}, {1.0e6f, 1}, {-1.0f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("r " + std::to_string(c.r));
    EXPECT_EQ(cgm_trace_degree(c.r), c.want);
  }
  EXPECT_EQ(cgm_trace_degree(std::numeric_limits<float>::quiet_NaN()), 10);
}

}  // namespace
}  // namespace kolve
