// Tests of the field-line step: the right-hand side is a third of the step
// along the field, steps follow dipole field lines (constant L and magnetic
// longitude), reverse steps retrace, the sign of the step picks the way, and
// the right-hand side equals its composition from the frame and field
// routines bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "cgm_reference.h"
#include "port/detail/cgm_blocks.h"
#include "cgm/detail/field_line.h"
#include "port/cgm.h"
#include "port/frames.h"
#include "port/refield.h"
#include "frames/spherical.h"

namespace kolve {
namespace {

using cgmtest::V3;

constexpr int kYear = 2010;

// Northern geomagnetic pole of the year (MAG z axis in GEO coordinates).
V3 dipole_axis(int year) {
  float gx = 0.0f, gy = 0.0f, gz = 0.0f, mx = 0.0f, my = 0.0f, mz = 1.0f;
  geomag(gx, gy, gz, mx, my, mz, -1, year);
  return {gx, gy, gz};
}

// Magnetic (dipole) colatitude and longitude of a GEO position.
void magnetic_coords(V3 p, double& r, double& th, double& ph) {
  float x = static_cast<float>(p.x), y = static_cast<float>(p.y), z = static_cast<float>(p.z);
  float xm, ym, zm;
  geomag(x, y, z, xm, ym, zm, 1, kYear);
  r = std::sqrt(double(xm) * xm + double(ym) * ym + double(zm) * zm);
  th = std::acos(zm / r);
  ph = std::atan2(double(ym), double(xm));
}

class FieldLine : public ::testing::Test {
 protected:
  void SetUp() override {
    blk::iyr.iyr = kYear;
    blk::nm.nm = 10;
  }
};

// With degree 1 the field is the centred dipole: right must give ds3 times
// its unit vector, length |ds|/3, against the field for a positive step.
TEST_F(FieldLine, RightIsAThirdOfTheStepAlongTheDipoleField) {
  blk::nm.nm = 1;
  const V3 zm = dipole_axis(kYear);
  const V3 points[] = {{0.6, 0.3, 0.74}, {-1.2, 0.5, -0.3}, {0.1, -2.0, 1.5}, {0.9, 0.2, -0.38}};
  const float steps[] = {0.03f, -0.03f, 0.3f, -1.0e-3f};
  for (const V3& p : points) {
    const V3 b = cgmtest::dipole_cart(1.0, zm, p);
    const V3 u = (1.0 / cgmtest::norm(b)) * b;
    for (float ds : steps) {
      SCOPED_TRACE("point " + std::to_string(p.x) + "," + std::to_string(p.y) + "," +
                   std::to_string(p.z) + " ds " + std::to_string(ds));
      blk::a5.ds3 = -(ds / 3.0f);
      float r1, r2, r3;
      right(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), r1, r2, r3);
      const double len = std::sqrt(double(r1) * r1 + double(r2) * r2 + double(r3) * r3);
      EXPECT_NEAR(len, std::fabs(ds) / 3.0, 1e-6 * std::fabs(ds));
      const double k = -ds / 3.0;
      EXPECT_NEAR(r1, k * u.x, 2e-6 * std::fabs(ds));
      EXPECT_NEAR(r2, k * u.y, 2e-6 * std::fabs(ds));
      EXPECT_NEAR(r3, k * u.z, 2e-6 * std::fabs(ds));
    }
  }
}

// Dipole field lines keep L = r / sin^2(magnetic colatitude) and the
// magnetic longitude; successive points lie |ds| apart along the line.
TEST_F(FieldLine, StepsFollowADipoleFieldLine) {
  blk::nm.nm = 1;
  struct Case {
    const char* what;
    V3 start;
    float ds;
    int n;
  } cases[] = {
      {"north, climbing", {0.5, 0.3, 0.81}, 0.02f, 60},
      {"south, climbing", {-0.4, 0.6, -0.69}, -0.02f, 60},
      {"long line, large steps", {0.2, -0.15, 0.97}, 0.1f, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    double r0, th0, ph0;
    magnetic_coords(c.start, r0, th0, ph0);
    const double l0 = r0 / (std::sin(th0) * std::sin(th0));
    float x = static_cast<float>(c.start.x), y = static_cast<float>(c.start.y),
          z = static_cast<float>(c.start.z);
    for (int i = 0; i < c.n; ++i) {
      const float px = x, py = y, pz = z;
      shag(x, y, z, c.ds);
      const double chord = std::sqrt(double(x - px) * (x - px) + double(y - py) * (y - py) +
                                     double(z - pz) * (z - pz));
      // The chord of a short arc is shorter than the arc by a relative
      // (ds/R)^2/24, R the curvature radius (above 0.3 Earth radii here).
      EXPECT_NEAR(chord, std::fabs(c.ds), 5e-3 * std::fabs(c.ds));
      double r, th, ph;
      magnetic_coords({x, y, z}, r, th, ph);
      EXPECT_NEAR(r / (std::sin(th) * std::sin(th)), l0, 3e-5 * l0) << "step " << i;
      EXPECT_NEAR(ph, ph0, 3e-5) << "step " << i;
    }
  }
}

// Geocentric distance after one step of the full field: positive steps climb
// from the northern magnetic hemisphere and descend in the southern one.
TEST_F(FieldLine, SignOfTheStepPicksTheWay) {
  struct Case {
    const char* what;
    V3 p;
    float ds;
    bool up;
  } cases[] = {
      {"north +", {0.55, 0.32, 0.77}, 0.03f, true},
      {"north -", {0.55, 0.32, 0.77}, -0.03f, false},
      {"south +", {0.4, -0.7, -0.59}, 0.03f, false},
      {"south -", {0.4, -0.7, -0.59}, -0.03f, true},
      {"north, far out +", {2.0, 1.0, 3.0}, 0.2f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    float x = static_cast<float>(c.p.x), y = static_cast<float>(c.p.y), z = static_cast<float>(c.p.z);
    const double r0 = cgmtest::norm(c.p);
    shag(x, y, z, c.ds);
    const double r = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    if (c.up) {
      EXPECT_GT(r, r0);
    } else {
      EXPECT_LT(r, r0);
    }
  }
}

// A step and the reverse step return to the start within the truncation
// error of the scheme and 32-bit rounding; with degree 10 and a field that
// curves, this checks the stage weights of the scheme as well.
TEST_F(FieldLine, ReverseStepRetraces) {
  const V3 points[] = {{0.55, 0.32, 0.77}, {0.9, -0.1, 0.1}, {-0.3, -0.5, -0.82}};
  const float steps[] = {0.01f, 0.05f, -0.05f};
  for (const V3& p : points) {
    for (float ds : steps) {
      SCOPED_TRACE(std::to_string(p.x) + " ds " + std::to_string(ds));
      float x = static_cast<float>(p.x), y = static_cast<float>(p.y), z = static_cast<float>(p.z);
      shag(x, y, z, ds);
      shag(x, y, z, -ds);
      EXPECT_NEAR(x, p.x, 2e-6);
      EXPECT_NEAR(y, p.y, 2e-6);
      EXPECT_NEAR(z, p.z, 2e-6);
    }
  }
}

// Ten steps of the 32-bit scheme against one double-precision RK4 trace of
// the same line with much smaller steps (the full reference field).
TEST_F(FieldLine, AgreesWithAFineDoubleTrace) {
  const cgmtest::Gauss s = cgmtest::igrf11_year(kYear);
  auto field = [&](V3 q) { return cgmtest::field_cart(s, 10, q); };
  const V3 start{0.55, 0.32, 0.77};
  float x = 0.55f, y = 0.32f, z = 0.77f;
  V3 p{x, y, z};
  for (int i = 0; i < 10; ++i) {
    shag(x, y, z, 0.05f);
    for (int k = 0; k < 50; ++k) p = cgmtest::rk4_step(field, p, 0.05 / 50);
  }
  EXPECT_GT(cgmtest::norm(p - start), 0.45);
  EXPECT_NEAR(x, p.x, 1e-5);
  EXPECT_NEAR(y, p.y, 1e-5);
  EXPECT_NEAR(z, p.z, 1e-5);
}

TEST_F(FieldLine, ZeroStepLeavesThePointAndSetsTheThird) {
  float x = 0.55f, y = 0.32f, z = 0.77f;
  shag(x, y, z, 0.0f);
  EXPECT_EQ(x, 0.55f);
  EXPECT_EQ(y, 0.32f);
  EXPECT_EQ(z, 0.77f);
  shag(x, y, z, 0.3f);
  EXPECT_EQ(blk::a5.ds3, -(0.3f / 3.0f));
}

TEST_F(FieldLine, NonFinitePositionStaysNonFinite) {
  float x = std::numeric_limits<float>::quiet_NaN(), y = 0.3f, z = 0.7f;
  shag(x, y, z, 0.05f);
  EXPECT_TRUE(std::isnan(x) && std::isnan(y) && std::isnan(z));
}

// The right-hand side is the composition written out: position to
// spherical coordinates, the reference field there, its components turned
// to cartesian ones, scaled to the third of the step over the magnitude;
// bit for bit, on the polar axis, near it, at the ground and far out, for
// several degrees and years.
TEST_F(FieldLine, RightIsTheCompositionBitForBit) {
  auto u = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> sym(-1.0f, 1.0f);
  struct P {
    float x, y, z;
  };
  std::vector<P> pts = {{0.0f, 0.0f, 1.05f}, {0.0f, 0.0f, -2.0f},  {1e-7f, 0.0f, 1.0f},
                        {1.0f, 0.0f, 0.0f},  {-1.0f, -0.0f, 0.0f}, {0.3f, -0.9f, 0.4f}};
  for (int i = 0; i < 400; ++i) {
    const float scale = i % 2 == 0 ? 1.2f : 8.0f;
    pts.push_back({scale * sym(gen), scale * sym(gen), scale * sym(gen)});
  }
  for (int year : {1965, 2010}) {
    for (int nm : {10, 6, 2}) {
      blk::iyr.iyr = year;
      blk::nm.nm = nm;
      blk::a5.ds3 = -0.0042f;
      for (const P& p : pts) {
        SCOPED_TRACE(::testing::Message() << year << " nm " << nm << " " << p.x << " " << p.y
                                          << " " << p.z);
        float x = p.x, y = p.y, z = p.z, r = 0.0f, t = 0.0f, f = 0.0f;
        sphcar(r, t, f, x, y, z, -1);
        float br = 0.0f, bt = 0.0f, bf = 0.0f, bx = 0.0f, by = 0.0f, bz = 0.0f;
        igrf(year, nm, r, t, f, br, bt, bf);
        bspcar(t, f, br, bt, bf, bx, by, bz);
        const float b = -0.0042f / std::sqrt((bx * bx + by * by) + bz * bz);
        float r1 = 0.0f, r2 = 0.0f, r3 = 0.0f;
        right(p.x, p.y, p.z, r1, r2, r3);
        ASSERT_EQ(u(r1), u(bx * b));
        ASSERT_EQ(u(r2), u(by * b));
        ASSERT_EQ(u(r3), u(bz * b));
      }
    }
  }
}

}  // namespace
}  // namespace kolve
