// Conversion between spherical and cartesian points and vectors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "frames/spherical.h"

namespace {

using kolve::bspcar;
using kolve::sphcar;

constexpr double kPiD = 3.14159265358979323846;
constexpr float kPiF = 3.14159274f;  // 32-bit pi

struct CartCase {
  const char* what;
  float x, y, z;
  int j;
  float r, teta, phi;  // wanted
  float tol;           // 0: exact
};

// Points chosen for the special handling of the axis and of the longitude
// wrap; the wanted values follow from the geometry.
TEST(Sphcar, CartesianToSphericalSpecialPoints) {
  const CartCase cases[] = {
      {"+z axis", 0.0f, 0.0f, 2.0f, -1, 2.0f, 0.0f, 0.0f, 0.0f},
      {"-z axis", 0.0f, 0.0f, -2.0f, -1, 2.0f, kPiF, 0.0f, 0.0f},
      {"origin", 0.0f, 0.0f, 0.0f, -1, 0.0f, 0.0f, 0.0f, 0.0f},
      {"-x axis: atan2 gives +pi, no wrap", -1.0f, 0.0f, 0.0f, -1, 1.0f, 0.5f * kPiF, kPiF, 0.0f},
      {"-y axis: wrapped to 3pi/2", 0.0f, -1.0f, 0.0f, -1, 1.0f, 0.5f * kPiF,
       static_cast<float>(1.5 * kPiD), 1e-6f},
      {"j = 0 converts like j = -1", 0.0f, -1.0f, 0.0f, 0, 1.0f, 0.5f * kPiF,
       static_cast<float>(1.5 * kPiD), 1e-6f},
      {"3-4-12 triangle", 3.0f, 4.0f, 12.0f, -1, 13.0f, static_cast<float>(std::atan2(5.0, 12.0)),
       static_cast<float>(std::atan2(4.0, 3.0)), 1e-6f},
      {"below the equator, fourth quadrant", 1.0f, -1.0f, -1.0f, -1,
       static_cast<float>(std::sqrt(3.0)), static_cast<float>(kPiD - std::atan(std::sqrt(2.0))),
       static_cast<float>(1.75 * kPiD), 1e-6f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    float r = -7.0f, teta = -7.0f, phi = -7.0f;
    float x = c.x, y = c.y, z = c.z;
    sphcar(r, teta, phi, x, y, z, c.j);
    if (c.tol == 0.0f) {
      EXPECT_EQ(r, c.r);
      EXPECT_EQ(teta, c.teta);
      EXPECT_EQ(phi, c.phi);
    } else {
      EXPECT_NEAR(r, c.r, c.tol * c.r);
      EXPECT_NEAR(teta, c.teta, c.tol);
      EXPECT_NEAR(phi, c.phi, c.tol);
    }
    // The inputs of this direction are left alone.
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(z, c.z);
  }
}

// A tiny negative arc tangent lands exactly on the 32-bit 2 pi.
TEST(Sphcar, TinyNegativeLongitudeWrapsToTwoPi) {
  float r = 0, teta = 0, phi = 0;
  float x = 1.0f, y = -1e-30f, z = 0.0f;
  sphcar(r, teta, phi, x, y, z, -1);
  EXPECT_EQ(phi, 6.28318548f);
  EXPECT_EQ(r, 1.0f);
}

// Spherical to cartesian against a double evaluation, and back again.
TEST(Sphcar, RoundTripOverTheSphere) {
  for (int it = 0; it <= 6; ++it) {
    for (int ip = -6; ip <= 12; ++ip) {
      const float r0 = 0.5f + 0.25f * static_cast<float>(it);
      const float t0 = static_cast<float>(it) * 0.5f + 0.01f;  // 0.01 .. 3.01 rad
      const float p0 = static_cast<float>(ip) * 0.5f;          // -3 .. 6 rad
      SCOPED_TRACE(testing::Message() << "r=" << r0 << " teta=" << t0 << " phi=" << p0);
      float r = r0, teta = t0, phi = p0, x = 0, y = 0, z = 0;
      sphcar(r, teta, phi, x, y, z, 1);
      EXPECT_EQ(r, r0);
      EXPECT_EQ(teta, t0);
      EXPECT_EQ(phi, p0);
      const double st = std::sin(double(t0));
      EXPECT_NEAR(x, r0 * st * std::cos(double(p0)), 2e-6);
      EXPECT_NEAR(y, r0 * st * std::sin(double(p0)), 2e-6);
      EXPECT_NEAR(z, r0 * std::cos(double(t0)), 2e-6);

      float r2 = 0, t2 = 0, p2 = 0;
      sphcar(r2, t2, p2, x, y, z, -1);
      EXPECT_NEAR(r2, r0, 2e-6);
      EXPECT_NEAR(t2, t0, 4e-6);
      // Longitude comes back in 0..2pi.
      double want = std::fmod(double(p0) + 4.0 * kPiD, 2.0 * kPiD);
      EXPECT_GE(p2, 0.0f);
      EXPECT_LE(p2, 6.28318548f);
      EXPECT_NEAR(p2, want, 4e-6);
    }
  }
}

TEST(Sphcar, NegativeLongitudeComesBackAsThreeHalvesPi) {
  float r = 1.0f, teta = 0.5f * kPiF, phi = -0.5f * kPiF, x = 0, y = 0, z = 0;
  sphcar(r, teta, phi, x, y, z, 1);
  float r2 = 0, t2 = 0, p2 = 0;
  sphcar(r2, t2, p2, x, y, z, -1);
  EXPECT_NEAR(p2, 1.5 * kPiD, 1e-6);
  EXPECT_NEAR(t2, 0.5 * kPiD, 1e-6);
}

// Passing one variable as an input and an output gives what separate
// variables give: the inputs are read before anything is written.
TEST(Sphcar, AliasedArgumentsReadInputsFirst) {
  {
    float a = 2.0f, b = 0.7f, c = 1.3f;  // r, teta, phi in; x, y, z out in the same places
    float r = a, t = b, p = c, x = 0, y = 0, z = 0;
    sphcar(r, t, p, x, y, z, 1);
    sphcar(a, b, c, a, b, c, 1);
    EXPECT_EQ(a, x);
    EXPECT_EQ(b, y);
    EXPECT_EQ(c, z);
  }
  {
    float a = 0.3f, b = -0.4f, c = 1.2f;  // x, y, z in; r, teta, phi out in the same places
    float r = 0, t = 0, p = 0, x = a, y = b, z = c;
    sphcar(r, t, p, x, y, z, -1);
    sphcar(a, b, c, a, b, c, -1);
    EXPECT_EQ(a, r);
    EXPECT_EQ(b, t);
    EXPECT_EQ(c, p);
  }
}

TEST(Sphcar, NaNPropagates) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  float r = 0, t = 0, p = 0, x = nan, y = 1.0f, z = 1.0f;
  sphcar(r, t, p, x, y, z, -1);
  EXPECT_TRUE(std::isnan(r));
  EXPECT_TRUE(std::isnan(t));
  EXPECT_TRUE(std::isnan(p));
  float r1 = 1.0f, t1 = nan, p1 = 0.3f, x1 = 0, y1 = 0, z1 = 0;
  sphcar(r1, t1, p1, x1, y1, z1, 1);
  EXPECT_TRUE(std::isnan(x1));
  EXPECT_TRUE(std::isnan(z1));
}

// The cartesian vector is br e_r + btet e_teta + bphi e_phi, with the unit
// vectors of the point worked out in double.
TEST(Bspcar, MatchesUnitVectorSum) {
  struct Case {
    float teta, phi, br, btet, bphi;
  };
  const Case cases[] = {
      {0.3f, 0.2f, 1.0f, 0.0f, 0.0f},       {1.2f, 2.5f, 0.0f, 1.0f, 0.0f},
      {2.0f, 4.0f, 0.0f, 0.0f, 1.0f},       {0.8f, -1.0f, -30000.f, 12000.f, -4000.f},
      {3.0f, 5.9f, 25000.f, -500.f, 800.f}, {1.5707964f, 3.1415927f, 2.f, 3.f, 4.f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "teta=" << c.teta << " phi=" << c.phi);
    float bx = 0, by = 0, bz = 0;
    bspcar(c.teta, c.phi, c.br, c.btet, c.bphi, bx, by, bz);
    const double t = c.teta, p = c.phi;
    const double er[3] = {std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t)};
    const double et[3] = {std::cos(t) * std::cos(p), std::cos(t) * std::sin(p), -std::sin(t)};
    const double ep[3] = {-std::sin(p), std::cos(p), 0.0};
    const double want[3] = {c.br * er[0] + c.btet * et[0] + c.bphi * ep[0],
                            c.br * er[1] + c.btet * et[1] + c.bphi * ep[1],
                            c.br * er[2] + c.btet * et[2] + c.bphi * ep[2]};
    const double scale = std::fabs(c.br) + std::fabs(c.btet) + std::fabs(c.bphi);
    EXPECT_NEAR(bx, want[0], 1e-6 * scale);
    EXPECT_NEAR(by, want[1], 1e-6 * scale);
    EXPECT_NEAR(bz, want[2], 1e-6 * scale);
    // A rotation of the components: length is kept.
    EXPECT_NEAR(std::sqrt(double(bx) * bx + double(by) * by + double(bz) * bz),
                std::sqrt(double(c.br) * c.br + double(c.btet) * c.btet + double(c.bphi) * c.bphi),
                1e-6 * scale);
  }
}

// On the +z axis the radial part is all z; btet and bphi are horizontal,
// turned by the longitude.
TEST(Bspcar, OnThePolarAxis) {
  const float phi = 0.9f, br = 5.0f, btet = 2.0f, bphi = -3.0f;
  float bx = 0, by = 0, bz = 0;
  bspcar(0.0f, phi, br, btet, bphi, bx, by, bz);
  EXPECT_EQ(bz, br);
  EXPECT_NEAR(bx, btet * std::cos(double(phi)) - bphi * std::sin(double(phi)), 1e-6);
  EXPECT_NEAR(by, btet * std::sin(double(phi)) + bphi * std::cos(double(phi)), 1e-6);
}

TEST(Bspcar, NaNPropagates) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  float bx = 0, by = 0, bz = 0;
  bspcar(0.5f, 0.5f, nan, 1.0f, 1.0f, bx, by, bz);
  EXPECT_TRUE(std::isnan(bx));
  EXPECT_TRUE(std::isnan(by));
  EXPECT_TRUE(std::isnan(bz));
}

}  // namespace
