// Field synthesis: dipole fields of every degree against the closed form,
// the geodetic conversion, the entry points against each other, and the
// published 2015 model against an independent double-precision evaluation.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "field_reference.h"
#include "port/detail/blocks.h"
#include "port/detail/field_recursion.h"
#include "port/field_model.h"
#include "port/field_synthesis.h"
#include "support/test_support.h"

namespace kolve {

namespace {

using test::ScopedWorkDir;

// Prepares a set of the given degree holding only g(1,0), g(1,1), h(1,1)
// (nT) through the files and feldcof, with a zero secular variation and the
// year on the epoch.
void prepare_dipole(ScopedWorkDir& dir, int degree, float g10, float g11, float h11) {
  std::ostringstream s;
  s << "dipole fixture\n" << degree << " 6371.2 2015.0\n" << g10 << " " << g11 << " " << h11 << "\n";
  for (int i = 4; i <= degree * (degree + 2); ++i) s << "0" << (i % 10 == 0 ? "\n" : " ");
  s << "\n";
  dir.write_file("igrf2015.dat", s.str());
  dir.write_file("igrf2015s.dat", "zero variation\n1 6371.2 2015.0\n0 0 0\n");
  initize();
  float dimo = 0.0f;
  feldcof(2015.0f, dimo);
  ASSERT_EQ(blk::model.nmax, degree);
}

// Field of a centred dipole with moment (g11, h11, g10) in Gauss at a point
// in reference radii: B = 3 (m.r) r / r^5 - m / r^3.
test::Vec3 dipole_field(double g10, double g11, double h11, double x, double y, double z) {
  const double r2 = x * x + y * y + z * z, r = std::sqrt(r2);
  const double mr = g11 * x + h11 * y + g10 * z;
  const double r3 = r2 * r, r5 = r3 * r2;
  return {3 * mr * x / r5 - g11 / r3, 3 * mr * y / r5 - h11 / r3, 3 * mr * z / r5 - g10 / r3};
}

TEST(Feldc, DipoleFieldForEveryDegree) {
  struct {
    const char* what;
    float g10, g11, h11;
    double want[3];  // Gauss, the published check values
  } sets[] = {
      {"axial", -30000.0f, 0.0f, 0.0f, {-0.1895631, -0.1354022, -0.0882622}},
      {"tilted", -30000.0f, -2000.0f, 5000.0f, {-0.17147604, -0.15579613, -0.07833269}},
  };
  Array1<float, 3> v;
  v(1) = 0.7f;
  v(2) = 0.5f;
  v(3) = 0.9f;
  for (const auto& set : sets) {
    SCOPED_TRACE(set.what);
    const test::Vec3 d = dipole_field(set.g10 * 1e-5, set.g11 * 1e-5, set.h11 * 1e-5, 0.7f,
                                      0.5f, 0.9f);
    // The closed form agrees with the check values.
    EXPECT_NEAR(d.x, set.want[0], 5e-8);
    EXPECT_NEAR(d.y, set.want[1], 5e-8);
    EXPECT_NEAR(d.z, set.want[2], 5e-8);
    for (int degree = 2; degree <= 13; ++degree) {
      SCOPED_TRACE(testing::Message() << "degree " << degree);
      ScopedWorkDir dir;
      prepare_dipole(dir, degree, set.g10, set.g11, set.h11);
      Array1<float, 3> b;
      feldc(v, b);
      EXPECT_NEAR(b(1), d.x, 3e-7);
      EXPECT_NEAR(b(2), d.y, 3e-7);
      EXPECT_NEAR(b(3), d.z, 3e-7);
    }
  }
}

TEST(Feldc, OutputMayBeTheInputArray) {
  ScopedWorkDir dir;
  prepare_dipole(dir, 4, -30000.0f, -2000.0f, 5000.0f);
  Array1<float, 3> v, b;
  v(1) = 0.7f;
  v(2) = 0.5f;
  v(3) = 0.9f;
  feldc(v, b);
  feldc(v, v);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(v(i), b(i));
}

TEST(Feldg, EquatorOnGreenwichLiesOnTheEquatorialRadius) {
  ScopedWorkDir dir;
  prepare_dipole(dir, 2, -30000.0f, 0.0f, 0.0f);
  float bn = 0, be = 0, bd = 0, bab = 0;
  feldg(0.0f, 0.0f, 0.0f, bn, be, bd, bab);
  const Array1<float, 3>& xi = blk::igrf2.xi;
  EXPECT_EQ(xi(2), 0.0f);
  EXPECT_EQ(xi(3), 0.0f);
  EXPECT_NEAR(1.0f / xi(1), 1.0010924f, 1.2e-7);
  EXPECT_NEAR(1.0 / xi(1), 6378.16 / 6371.2, 2e-7);
  // An axial dipole points due north on its equator, of strength 0.3 / r^3.
  const double r = 6378.16 / 6371.2;
  EXPECT_NEAR(bn, 0.3 / (r * r * r), 2e-7);
  EXPECT_EQ(be, 0.0f);
  EXPECT_NEAR(bd, 0.0f, 1e-8);
  EXPECT_NEAR(bab, 0.3 / (r * r * r), 2e-7);
}

TEST(Feldg, NorthPoleComponentsFollowTheLongitude) {
  ScopedWorkDir dir;
  prepare_dipole(dir, 3, -30000.0f, -2000.0f, 5000.0f);
  // The 32-bit cosine of 90 degrees is -4.371139e-8: the point lies a hair
  // beyond the axis, on the side of longitude glon + 180.
  EXPECT_EQ(std::cos(0.0174532924f * 90.0f), -4.371139e-8f);
  // Cartesian field at the pole, for reference.
  Array1<float, 3> v, b;
  v(1) = 0.0f;
  v(2) = 0.0f;
  v(3) = 6356.775f / 6371.2f;
  feldc(v, b);
  for (float glon : {0.0f, 90.0f, 180.0f, 245.0f}) {
    SCOPED_TRACE(glon);
    float bn = 0, be = 0, bd = 0, bab = 0;
    feldg(90.0f, glon, 0.0f, bn, be, bd, bab);
    const double lon = glon * std::acos(-1.0) / 180.0;
    const Array1<float, 3>& xi = blk::igrf2.xi;
    EXPECT_LT(xi(1) * std::cos(lon) + xi(2) * std::sin(lon), 0.0);
    EXPECT_LT(std::hypot(xi(1), xi(2)), 1e-7);
    // North at the pole of meridian glon is -(cos glon, sin glon, 0).
    EXPECT_NEAR(bn, -(b(1) * std::cos(lon) + b(2) * std::sin(lon)), 1e-6);
    EXPECT_NEAR(be, b(2) * std::cos(lon) - b(1) * std::sin(lon), 1e-6);
    EXPECT_NEAR(bd, -b(3), 1e-6);
  }
}

TEST(Feldi, LeavesTheSameWorkArrayAsFeldc) {
  ScopedWorkDir dir;
  dir.copy_data({"igrf2015.dat", "igrf2015s.dat"});
  initize();
  float dimo = 0.0f;
  feldcof(2016.6f, dimo);
  for (const auto& p : {std::array<float, 3>{0.7f, 0.5f, 0.9f},
                        std::array<float, 3>{-1.2f, 0.3f, -0.4f}}) {
    Array1<float, 3> v, b;
    for (int i = 1; i <= 3; ++i) v(i) = p[static_cast<std::size_t>(i - 1)];
    feldc(v, b);
    const Array1<float, 196> h = blk::igrf2.h;
    const Array1<float, 3> xi = blk::igrf2.xi;
    for (int i = 1; i <= 196; ++i) blk::igrf2.h(i) = 0.0f;
    blk::igrf2.xi = xi;
    feldi();
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(blk::igrf2.h(i), h(i)) << "h(" << i << ")";
    // And the field follows from h(1..4) and xi as the formulas say.
    const float rq = 1.0f / ((v(1) * v(1) + v(2) * v(2)) + v(3) * v(3));
    const float s = 0.5f * h(1) + 2.0f * ((h(2) * xi(3) + h(3) * xi(1)) + h(4) * xi(2));
    const float t = (rq + rq) * std::sqrt(rq);
    EXPECT_EQ(b(1), t * (h(3) - s * v(1)));
  }
}

// The library's plain recursion, the two passes one after the other, is
// the reference: the vector forms evaluate the same statements in a
// different arrangement (passes side by side, two orders per vector step),
// and every value of the work array must come out the same.
TEST(Feldi, WorkArrayEqualsThePlainRecursionBitForBit) {
  // Both vector forms of the library (the 8-lane one is used only where the
  // processor has AVX2; elsewhere both runs check the 4-lane form).
  for (bool wide : {false, true}) {
    const bool got_wide = set_wide_synthesis(wide);
    SCOPED_TRACE(got_wide ? "8-lane form" : "4-lane form");
    std::uint32_t state = 12345u;  // a small linear congruential generator
    auto uniform = [&](float lo, float hi) {
      state = state * 1664525u + 1013904223u;
      return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (int degree = 2; degree <= 13; ++degree) {
      SCOPED_TRACE(testing::Message() << "degree " << degree);
      blk::model.nmax = degree;
      for (int i = 1; i <= 196; ++i) blk::model.g(i) = 0.0f;
      for (int i = 2; i <= degree * (degree + 2) + 1; ++i) {
        blk::model.g(i) = uniform(-0.3f, 0.3f);
      }
      for (int trial = 0; trial < 200; ++trial) {
        const float xi[3] = {uniform(-1.5f, 1.5f), uniform(-1.5f, 1.5f), uniform(-1.5f, 1.5f)};
        for (int i = 1; i <= 3; ++i) blk::igrf2.xi(i) = xi[i - 1];
        // Positions above the set's last one must be left as they were.
        for (int i = 1; i <= 196; ++i) blk::igrf2.h(i) = 7.5f;
        feldi();
        Array1<float, 196> want;
        for (int i = 1; i <= 196; ++i) want(i) = 7.5f;
        Array1<float, 3> xi1;
        for (int i = 1; i <= 3; ++i) xi1(i) = xi[i - 1];
        field_recursion_plain(degree, blk::model.g, xi1, want);
        for (int i = 1; i <= 196; ++i) {
          ASSERT_EQ(blk::igrf2.h(i), want(i)) << "h(" << i << ") trial " << trial;
        }
      }
    }
  }
  set_wide_synthesis(true);
}

// The compiler may compute the sine and the cosine of one angle in a single
// call (sincosf); that is only right if it gives the bits of separate sinf
// and cosf calls.  Here the geodetic position and the rotation into the
// local frame are written out with sinf and cosf called through volatile
// pointers, so that they cannot be merged, and feldg must agree bit for bit
// in xi and in every output (the field formulas from the h(1..4) it leaves).
TEST(Feldg, PositionAndLocalFrameUseTheBitsOfSeparateSineAndCosine) {
  ScopedWorkDir dir;
  dir.copy_data({"igrf2015.dat", "igrf2015s.dat"});
  initize();
  float dimo = 0.0f;
  feldcof(2016.6f, dimo);
  float (*volatile sine)(float) = ::sinf;
  float (*volatile cosine)(float) = ::cosf;
  const igrf1& c = blk::igrf1;
  std::uint32_t state = 2024u;
  auto uniform = [&](float lo, float hi) {
    state = state * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
  };
  std::vector<std::array<float, 3>> points = {
      {0.0f, 0.0f, 0.0f},      {90.0f, 0.0f, 0.0f},    {-90.0f, 180.0f, 10.0f},
      {45.0f, -45.0f, 300.0f}, {-11.95f, 283.13f, 300.0f}, {89.999f, 1e-3f, 0.5f}};
  for (int k = 0; k < 3000; ++k) {
    points.push_back({uniform(-90.0f, 90.0f), uniform(-1080.0f, 1080.0f), uniform(-20.0f, 40000.0f)});
  }
  for (const auto& p : points) {
    SCOPED_TRACE(testing::Message() << p[0] << ", " << p[1] << ", " << p[2] << " km");
    const float rlat = c.umr * p[0];
    const float ct = sine(rlat), st = cosine(rlat);
    const float d = std::sqrt(c.aquad - ((c.aquad - c.bquad) * ct) * ct);
    const float rlon = c.umr * p[1];
    const float cp = cosine(rlon), sp = sine(rlon);
    const float zzz = ((p[2] + c.bquad / d) * ct) / c.era;
    const float rho = ((p[2] + c.aquad / d) * st) / c.era;
    const float xxx = rho * cp, yyy = rho * sp;
    const float rq = 1.0f / ((xxx * xxx + yyy * yyy) + zzz * zzz);
    float bn = 0, be = 0, bd = 0, bab = 0;
    feldg(p[0], p[1], p[2], bn, be, bd, bab);
    const Array1<float, 3>& xi = blk::igrf2.xi;
    ASSERT_EQ(xi(1), xxx * rq);
    ASSERT_EQ(xi(2), yyy * rq);
    ASSERT_EQ(xi(3), zzz * rq);
    const Array1<float, 196>& h = blk::igrf2.h;
    const float s = 0.5f * h(1) + 2.0f * ((h(2) * xi(3) + h(3) * xi(1)) + h(4) * xi(2));
    const float t = (rq + rq) * std::sqrt(rq);
    const float bx = t * (h(3) - s * xxx), by = t * (h(4) - s * yyy), bz = t * (h(2) - s * zzz);
    const float brho = by * sp + bx * cp;
    ASSERT_EQ(bab, std::sqrt((bx * bx + by * by) + bz * bz));
    ASSERT_EQ(be, by * cp - bx * sp);
    ASSERT_EQ(bn, bz * st - brho * ct);
    ASSERT_EQ(bd, (-(bz * ct)) - brho * st);
  }
}

TEST(Feldc, FarPointSeesTheDipoleAMillionTimesWeaker) {
  ScopedWorkDir dir;
  dir.copy_data({"igrf2015.dat", "igrf2015s.dat"});
  initize();
  float dimo = 0.0f;
  feldcof(2015.0f, dimo);
  const double g10 = -29442e-5, g11 = -1501e-5, h11 = static_cast<double>(4797.1f) * 1e-5;
  for (const auto& p : {std::array<double, 3>{100, 0, 0}, std::array<double, 3>{0, 0, -100},
                        std::array<double, 3>{60, -50, 61.644140}}) {
    Array1<float, 3> v, b;
    for (int i = 1; i <= 3; ++i) v(i) = static_cast<float>(p[static_cast<std::size_t>(i - 1)]);
    feldc(v, b);
    const test::Vec3 d = dipole_field(g10, g11, h11, v(1), v(2), v(3));
    const double mag = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    EXPECT_GT(mag, 0.29e-6);
    EXPECT_LT(mag, 0.62e-6);
    // Quadrupole and higher terms fall off by 1/r more: about 1e-3 relative.
    EXPECT_NEAR(b(1), d.x, 3e-3 * mag);
    EXPECT_NEAR(b(2), d.y, 3e-3 * mag);
    EXPECT_NEAR(b(3), d.z, 3e-3 * mag);
  }
}

// The published model at several places and heights, against the
// independent double evaluation: agreement within 32-bit rounding.
TEST(Feldg, MatchesIndependentDoubleEvaluation) {
  ScopedWorkDir dir;
  dir.copy_data({"igrf2015.dat", "igrf2015s.dat"});
  const test::GaussSet main = test::read_gauss_file("igrf2015.dat");
  const test::GaussSet sv = test::read_gauss_file("igrf2015s.dat");
  struct Place {
    float glat, glon, alt;
  } places[] = {{-11.95f, 283.13f, 300.0f}, {45.0f, 10.0f, 0.0f},   {-70.0f, 140.0f, 1000.0f},
                {80.0f, -100.0f, 50.0f},    {0.0f, 0.0f, 0.0f},     {30.0f, 200.0f, 20000.0f},
                {-89.5f, 30.0f, 10.0f},     {62.0f, 722.0f, 400.0f}};
  for (float year : {2015.0f, 2016.6f}) {
    initize();
    float dimo = 0.0f;
    feldcof(year, dimo);
    const test::GaussSet set =
        test::extrapolate(main, sv, static_cast<double>(year) - 2015.0);
    for (const Place& p : places) {
      SCOPED_TRACE(testing::Message() << "year " << year << " at " << p.glat << ", " << p.glon
                                      << ", " << p.alt << " km");
      float bn = 0, be = 0, bd = 0, bab = 0;
      feldg(p.glat, p.glon, p.alt, bn, be, bd, bab);
      const test::LocalField f = test::field_geodetic_nT(set, p.glat, p.glon, p.alt);
      const double tol = 2e-6 * f.total * 1e-5;  // 0.1 nT in 50000
      EXPECT_NEAR(bn, f.north * 1e-5, tol);
      EXPECT_NEAR(be, f.east * 1e-5, tol);
      EXPECT_NEAR(bd, f.down * 1e-5, tol);
      EXPECT_NEAR(bab, f.total * 1e-5, tol);
    }
  }
}

TEST(Feldg, NanInputsAndMissingSetGiveNan) {
  ScopedWorkDir dir;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  float bn = 0, be = 0, bd = 0, bab = 0;
  // No set prepared: degree 0 (as in a fresh thread; set here so that the
  // case holds whatever ran before in this process).
  initize();
  blk::model.nmax = 0;
  feldg(10.0f, 20.0f, 0.0f, bn, be, bd, bab);
  EXPECT_TRUE(std::isnan(bn) && std::isnan(be) && std::isnan(bd) && std::isnan(bab));
  EXPECT_TRUE(std::isnan(blk::igrf2.h(1)));
  prepare_dipole(dir, 2, -30000.0f, -2000.0f, 5000.0f);
  feldg(nan, 20.0f, 0.0f, bn, be, bd, bab);
  EXPECT_TRUE(std::isnan(bn) && std::isnan(be) && std::isnan(bd) && std::isnan(bab));
  feldg(10.0f, 20.0f, nan, bn, be, bd, bab);
  EXPECT_TRUE(std::isnan(bab));
  Array1<float, 3> v, b;
  v(1) = nan;
  feldc(v, b);
  EXPECT_TRUE(std::isnan(b(1)) && std::isnan(b(2)) && std::isnan(b(3)));
}

}  // namespace
}  // namespace kolve
