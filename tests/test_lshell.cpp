// L-shell tracer: stoer, shellg, shellc, igrf_sub.
//
// Expected values come from the physics of a dipole (the field line
// r = L cos^2(lambda), the dipole field in closed form), from the geometry of
// the tracer's inverse coordinates, and from broad known properties of the
// IGRF main field.  Fixture coefficient sets are written as files and read
// through feldcof, so the tracer sees exactly what a caller sees.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "port/detail/blocks.h"
#include "port/detail/shell_tracer.h"
#include "port/field_model.h"
#include "port/field_synthesis.h"
#include "port/lshell.h"
#include "port/prepared_set.h"
#include "base/input_error.h"
#include "field_reference.h"
#include "lshell_reference.h"
#include "support/test_support.h"

namespace {

using kolve::Array1;
using kolve::test::ScopedWorkDir;
namespace blk = kolve::blk;

constexpr double kDeg = 3.14159265358979323846 / 180.0;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The tracer's fixed rotation (geographic -> dipole frame: column j of u is
// dipole axis j in geographic coordinates), in double for the checks.
constexpr double kU[3][3] = {{0.3511737, 0.9335804, 0.0714471},
                             {-0.9148385, 0.358368, -0.186126},
                             {-0.1993679, 0.0, 0.9799247}};

using namespace kolve::test::lshell;


// Dipole field (Gauss) of the Gauss coefficients g10, g11, h11 (nT) at x
// (Earth radii): the gradient of V = (g . x) / r^3 with g = (g11, h11, g10),
// negated.
V3 dipole_field(double g10, double g11, double h11, V3 x) {
  const V3 g = {g11 * 1e-5, h11 * 1e-5, g10 * 1e-5};
  const double r2 = dot(x, x), r5 = r2 * r2 * std::sqrt(r2);
  const double gx = dot(g, x);
  return {(3 * gx * x.x - g.x * r2) / r5, (3 * gx * x.y - g.y * r2) / r5,
          (3 * gx * x.z - g.z * r2) / r5};
}

// Unit vector of the northern end of the dipole axis of g10, g11, h11.
V3 dipole_north(double g10, double g11, double h11) {
  const V3 m = {-g11, -h11, -g10};
  return scale(m, 1.0 / norm(m));
}



// Trace column (rows 1 to 3) of a geographic point x: dipole-frame
// coordinates xd, row 1 = xd/d^1.5, row 2 = yd/d^1.5, row 3 = zd/d^2.
void trace_column(V3 x, float* p) {
  const double xd = x.x * kU[0][0] + x.y * kU[1][0] + x.z * kU[2][0];
  const double yd = x.x * kU[0][1] + x.y * kU[1][1] + x.z * kU[2][1];
  const double zd = x.x * kU[0][2] + x.y * kU[1][2] + x.z * kU[2][2];
  const double d = norm(x);
  p[0] = static_cast<float>(xd / std::pow(d, 1.5));
  p[1] = static_cast<float>(yd / std::pow(d, 1.5));
  p[2] = static_cast<float>(zd / (d * d));
}

// --------------------------------------------------------------------------
// stoer

// At a point of a tilted dipole: bq = B^2, r = 1/d, and rows 4 and 5 are the
// slopes d(row 1)/d(row 3), d(row 2)/d(row 3) along the field direction,
// row 6 = B d^3 / sqrt(1 + 3 sin^2(dipole-frame latitude)).  All from the
// closed-form field, with the rows differentiated by hand:
//   d(x/d^1.5)/ds = bx/d^1.5 - 1.5 x (x.b)/d^3.5, d(z/d^2)/ds = bz/d^2 - 2 z (x.b)/d^4
// for a unit step b along the field (dipole-frame components).
TEST(Stoer, MatchesClosedFormDipole) {
  ScopedWorkDir wd;
  const double g10 = -29442.0, g11 = -1501.0, h11 = 4797.1;
  load_dipole_set(wd, g10, g11, h11);
  const V3 points[] = {{0.7, 0.5, 0.9}, {-1.2, 0.3, -0.4}, {0.2, -2.5, 1.5}, {1.05, 0.0, 0.01}};
  for (const V3& x : points) {
    SCOPED_TRACE(::testing::Message() << "point " << x.x << " " << x.y << " " << x.z);
    float p[8] = {0, 0, 0, 0, 0, 0, 0, 123.0f};
    trace_column(x, p);
    float bq = 0.0f, r = 0.0f;
    kolve::stoer(p, bq, r);

    const V3 b = dipole_field(g10, g11, h11, x);
    const double bb = norm(b);
    const double d = norm(x);
    EXPECT_NEAR(bq, bb * bb, 2e-6 * bb * bb);
    EXPECT_NEAR(r, 1.0 / d, 2e-6 / d);
    EXPECT_EQ(p[7], 123.0f) << "row 8 belongs to the tracer";

    // Dipole-frame position and field.
    auto rot = [](V3 v) {
      return V3{v.x * kU[0][0] + v.y * kU[1][0] + v.z * kU[2][0],
                v.x * kU[0][1] + v.y * kU[1][1] + v.z * kU[2][1],
                v.x * kU[0][2] + v.y * kU[1][2] + v.z * kU[2][2]};
    };
    const V3 xd = rot(x), bd = rot(b);
    const double xb = dot(xd, bd);
    const double d1 = bd.x / std::pow(d, 1.5) - 1.5 * xd.x * xb / std::pow(d, 3.5);
    const double d2 = bd.y / std::pow(d, 1.5) - 1.5 * xd.y * xb / std::pow(d, 3.5);
    const double d3 = bd.z / (d * d) - 2.0 * xd.z * xb / std::pow(d, 4);
    EXPECT_NEAR(p[3], d1 / d3, 1e-5 * (1.0 + std::fabs(d1 / d3)));
    EXPECT_NEAR(p[4], d2 / d3, 1e-5 * (1.0 + std::fabs(d2 / d3)));
    const double sinlat = xd.z / d;
    const double row6 = bb * d * d * d / std::sqrt(1.0 + 3.0 * sinlat * sinlat);
    EXPECT_NEAR(p[5], row6, 2e-6 * row6);
  }
}

TEST(Stoer, NonFiniteRowsGiveNaNWithoutHanging) {
  ScopedWorkDir wd;
  load_dipole_set(wd, -30000.0);
  const float bad[] = {kNaN, kInf, -kInf};
  for (int row = 0; row < 3; ++row)
    for (float v : bad) {
      SCOPED_TRACE(::testing::Message() << "row " << row + 1 << " = " << v);
      float p[8] = {0.3f, 0.2f, 0.5f, 0, 0, 0, 0, 0};
      p[row] = v;
      float bq = 0.0f, r = 0.0f;
      kolve::stoer(p, bq, r);
      EXPECT_FALSE(std::isfinite(bq)) << "bq = " << bq;
      EXPECT_FALSE(std::isfinite(p[3]) && std::isfinite(p[4])) << p[3] << " " << p[4];
    }
}

// --------------------------------------------------------------------------
// L from the invariant

// McIlwain's relation against Hilton's independent closed-form fit of the
// same dipole function, L^3 B / M = 1 + a1 X^(1/3) + a2 X^(2/3) + a3 X with
// X = I^3 B / M, over every range of the tracer's piecewise fit.  The two
// fits agree to about 1e-4 in L up to X = e^23; above, the tracer's
// asymptote L^3 B/M = 1 + X e^-3.046 is off by up to 1.5e-3 just past the
// switch and then approaches Hilton's again.
TEST(McIlwainL, AgreesWithHiltonsFit) {
  struct Moment {
    float b0, dimo;
  } moments[] = {{0.3f, 0.3f}, {0.0123f, 0.2998f}, {0.45f, 0.31f}};
  for (const auto& m : moments)
    for (double xx = -40.0; xx <= 40.0; xx += 0.25) {
      SCOPED_TRACE(::testing::Message() << "b0 " << m.b0 << " dimo " << m.dimo << " ln X " << xx);
      const double ratio = double(m.dimo) / m.b0;
      const float fi = static_cast<float>(std::exp((xx + std::log(ratio)) / 3.0));
      const double X = std::exp(xx), c = std::cbrt(X);
      const double want =
          std::cbrt((1.0 + 1.35047 * c + 0.465376 * c * c + 0.0475455 * X) * ratio);
      EXPECT_NEAR(kolve::mcilwain_l(fi, m.b0, m.dimo), want, (xx < 22.9 ? 1.5e-4 : 1.6e-3) * want);
    }
}

TEST(McIlwainL, LimitsAndNonFiniteValues) {
  // No invariant: the dipole equator where the field is b0.
  EXPECT_NEAR(kolve::mcilwain_l(1.0e-12f, 0.3f / 8.0f, 0.3f), 2.0f, 1e-6f);
  EXPECT_NEAR(kolve::mcilwain_l(1.0e-12f, 0.3f / 27.0f, 0.3f), 3.0f, 2e-6f);
  EXPECT_TRUE(std::isnan(kolve::mcilwain_l(kNaN, 0.3f, 0.3f)));
  EXPECT_TRUE(std::isnan(kolve::mcilwain_l(1.0f, kNaN, 0.3f)));
  EXPECT_TRUE(std::isnan(kolve::mcilwain_l(1.0f, 0.3f, kNaN)));
  EXPECT_EQ(kolve::mcilwain_l(kInf, 0.3f, 0.3f), kInf);
}

// --------------------------------------------------------------------------
// L on a dipole

struct DipoleCase {
  double r, lat, lon;  // Earth radii, dipole latitude and longitude, degrees
};

// On a dipole the line through distance r at dipole latitude lat has
// L = r / cos^2(lat) (its equatorial distance).  Checked on an axial and on
// a tilted dipole (the tracer's own frame matches neither), both
// hemispheres, for L up to 6.  The tracer's fixed step of 0.2 in row 3
// spans a line of L <= 3 with enough columns for a fraction of a percent;
// a line of L = 4 to 6 near the Earth gets only about ten, and, depending
// on how it lies in the tracer's frame, L is off by up to 3 percent (with a
// ten times finer step the same code agrees to 2e-5 everywhere).
TEST(Shell, DipoleLMatchesFieldLineEquation) {
  const DipoleCase cases[] = {
      {1.0, 10, 0},    {1.0, 20, 40},   {1.0, 30, 100}, {1.0, 45, 200},  {1.0, 60, 300},
      {1.0, -30, 150}, {1.0, -60, 20},  {1.5, 10, 0},   {1.5, 30, 250},  {1.5, -45, 80},
      {1.5, 60, 180},  {2.0, 20, 330},  {2.0, -35, 60}, {1.2, -50, 270}, {1.1, 5, 90},
  };
  struct Set {
    const char* what;
    double g10, g11, h11;
  } sets[] = {{"axial", -30000.0, 0.0, 0.0}, {"tilted", -29442.0, -1501.0, 4797.1}};
  for (const Set& s : sets) {
    ScopedWorkDir wd;
    load_dipole_set(wd, s.g10, s.g11, s.h11);
    const V3 e3 = dipole_north(s.g10, s.g11, s.h11);
    for (const DipoleCase& c : cases) {
      SCOPED_TRACE(::testing::Message() << s.what << " r " << c.r << " lat " << c.lat << " lon "
                                        << c.lon);
      float fl = 0.0f, b0 = 0.0f;
      kolve::shellc(to_float(dipole_point(e3, c.r, c.lat, c.lon)), fl, b0);
      const double cl = std::cos(c.lat * kDeg);
      const double want = c.r / (cl * cl);
      EXPECT_NEAR(fl, want, (want <= 3.0 ? 5e-3 : 3e-2) * want);
      const double sl = std::sin(c.lat * kDeg);
      const double m = std::sqrt(s.g10 * s.g10 + s.g11 * s.g11 + s.h11 * s.h11) * 1e-5;
      const double bwant = m * std::sqrt(1.0 + 3.0 * sl * sl) / (c.r * c.r * c.r);
      EXPECT_NEAR(b0, bwant, 2e-6 * bwant);
    }
  }
}

// A start on the dipole equator is the weakest point of its line: the first
// quadrature point already has a stronger field, the invariant is 0 and L
// is the cube root of dimo / b0, which for a dipole is the distance itself.
TEST(Shell, StartAtWeakestPointGivesCubeRootOfMomentOverField) {
  ScopedWorkDir wd;
  const float dimo = load_dipole_set(wd, -30000.0);
  for (double r : {1.0, 1.7, 3.0, 6.5}) {
    for (double lon : {0.0, 123.0, 250.0}) {
      SCOPED_TRACE(::testing::Message() << "r " << r << " lon " << lon);
      float fl = 0.0f, b0 = 0.0f;
      kolve::shellc(to_float(dipole_point({0, 0, 1}, r, 0.0, lon)), fl, b0);
      const double cube = std::cbrt(static_cast<double>(dimo) / b0);
      EXPECT_NEAR(fl, cube, 4e-7 * cube);
      EXPECT_NEAR(fl, r, 2e-6 * r);
      // The start is the weakest evaluation; the recorded point is the
      // column one step before it: row 3 of the start minus the step the
      // trace went with.
      float p[8] = {};
      trace_column(dipole_point({0, 0, 1}, r, 0.0, lon), p);
      EXPECT_NEAR(blk::fidb0.sp(3), p[2] - kolve::shell_tracer_steps().step, 1e-6f);
    }
  }
}

// --------------------------------------------------------------------------
// Status codes

// Status 2: a line that runs below 1/1.01 Earth radii (here a start 150 km
// below the ellipsoid on a dipole, 200 km below the ground in the IGRF
// field, and a line of the real field whose conjugate region is too weak).  Status 3: a line beyond 20 Earth radii, with the equatorial
// estimate of L; the weakest-point block is left alone.
TEST(Shell, StatusCodesFromRealPoints) {
  {
    ScopedWorkDir wd;
    const float dimo = load_dipole_set(wd, -30000.0);
    struct Case {
      const char* what;
      float glat, glon, alt;
      int icode;
    } cases[] = {
        {"mid latitude, 300 km", 40.0f, 10.0f, 300.0f, 1},
        {"mid latitude, 150 km below the ellipsoid", 40.0f, 10.0f, -150.0f, 2},
        {"polar, 1000 km: line beyond 20 Earth radii", 80.0f, 200.0f, 1000.0f, 3},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      blk::fidb0.sp(1) = 7.0f;
      blk::fidb0.sp(2) = 8.0f;
      blk::fidb0.sp(3) = 9.0f;
      float fl = 0.0f, b0 = 0.0f;
      int icode = 0;
      kolve::shellg(c.glat, c.glon, c.alt, dimo, fl, icode, b0);
      EXPECT_EQ(icode, c.icode);
      if (c.icode == 3) {
        // Dipole latitude = geocentric latitude here: L = r / cos^2.
        const Array1<float, 3> v = geodetic_to_cartesian(c.glat, c.glon, c.alt);
        const double r = std::sqrt(double(v(1)) * v(1) + double(v(2)) * v(2) + double(v(3)) * v(3));
        const double cl2 = (double(v(1)) * v(1) + double(v(2)) * v(2)) / (r * r);
        const double want = r / cl2;
        EXPECT_GT(want, 20.0);
        EXPECT_GT(fl, 20.0f);
        EXPECT_NEAR(fl, want, 0.15 * want);
        EXPECT_EQ(blk::fidb0.sp(1), 7.0f);
        EXPECT_EQ(blk::fidb0.sp(2), 8.0f);
        EXPECT_EQ(blk::fidb0.sp(3), 9.0f);
      } else {
        EXPECT_NE(blk::fidb0.sp(3), 9.0f) << "weakest point recorded";
        EXPECT_TRUE(std::isfinite(fl)) << fl;
      }
    }
  }
  {
    ScopedWorkDir wd;
    wd.copy_data();
    kolve::initize();
    float dimo = 0.0f;
    kolve::feldcof(2016.6f, dimo);
    struct Case {
      const char* what;
      float glat, glon, alt;
      int icode;
    } cases[] = {
        {"Boulder, 300 km", 40.0f, 255.0f, 300.0f, 1},
        {"Boulder, 200 km below ground", 40.0f, 255.0f, -200.0f, 2},
        // The line reaches its mirror field only some 900 km below the
        // ground of the weak-field South Atlantic (an independent trace
        // finds 0.86 Earth radii).
        {"North Atlantic, 300 km", 54.31f, 335.13f, 300.0f, 2},
        {"north polar cap", 85.0f, 0.0f, 300.0f, 3},
        {"south polar cap", -85.0f, 120.0f, 300.0f, 3},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      float fl = 0.0f, b0 = 0.0f;
      int icode = 0;
      kolve::shellg(c.glat, c.glon, c.alt, dimo, fl, icode, b0);
      EXPECT_EQ(icode, c.icode);
      EXPECT_TRUE(std::isfinite(fl)) << fl;
      if (c.icode == 3) {
        EXPECT_GT(fl, 10.0f);
      }
    }
  }
}

// --------------------------------------------------------------------------
// Long traces and the 100-column trace array

// The trace advances row 3 (z / d^2 in the dipole frame) by 0.2 per column,
// so only a line that starts very deep, where |z| / d^2 is large, needs many
// columns; for the integrand to survive the damping below 1/1.01 Earth
// radii the field must be very strong.  A dipole 1000 times the Earth's
// gives such lines.  From 0.1 Earth radii on the line L = 5 (in the meridian
// of longitude 0) the trace fills 99 columns and still ends at its mirror
// point; from 0.08 Earth radii on
// L = 10 it needs about 125 and runs out of columns.  It then ends as when
// the trace loop is exhausted: the weakest point is recorded, the mirror
// point has not been reached, the end correction divides by zero and L is
// +infinity.  (Run under KOLVE_CHECKED_INDEX, any write past the array
// aborts.)
TEST(Shell, LongTracesStayInsideTheTraceArray) {
  ScopedWorkDir wd;
  const double g10 = -3.0e7;
  load_dipole_set(wd, g10);
  struct Case {
    double d, L;
    bool fits;
  } cases[] = {{0.1, 5.0, true}, {0.08, 10.0, false}, {0.05, 10.0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "d " << c.d << " L " << c.L);
    const double lat = std::acos(std::sqrt(c.d / c.L)) / kDeg;
    const Array1<float, 3> v = to_float(dipole_point({0, 0, 1}, c.d, lat, 0.0));
    blk::fidb0.sp(3) = 99.0f;
    float fl = 0.0f, b0 = 0.0f;
    kolve::shellc(v, fl, b0);
    if (c.fits) {
      EXPECT_NEAR(fl, c.L, 1e-2 * c.L);
    } else {
      EXPECT_EQ(fl, kInf);
    }
    // Recorded weakest point: near the equator of the line, where row 3 is
    // z/d^2 of the equatorial point (tiny for L >= 5), within a column or two.
    EXPECT_LT(std::fabs(blk::fidb0.sp(3)), 0.5f);
    // b0 is the field at the start.
    const double m = -g10 * 1e-5;
    const double sl = std::sin(lat * kDeg);
    const double bwant = m * std::sqrt(1.0 + 3.0 * sl * sl) / (c.d * c.d * c.d);
    EXPECT_NEAR(b0, bwant, 2e-6 * bwant);
  }
}

// --------------------------------------------------------------------------
// shellg and shellc

// shellc at the cartesian position of a geodetic point is shellg at that
// point: same b0, same weakest point, same L (shellc takes the moment of the
// current set, which equals feldcof's).
TEST(Shell, CartesianEntryMatchesGeodeticEntryExactly) {
  ScopedWorkDir wd;
  wd.copy_data();
  kolve::initize();
  float dimo = 0.0f;
  kolve::feldcof(2016.6f, dimo);
  const float points[][3] = {
      {-11.95f, 283.13f, 300.0f}, {45.0f, 10.0f, 500.0f}, {-60.0f, 140.0f, 100.0f},
      {0.0f, 0.0f, 0.0f},         {55.0f, 250.0f, 2000.0f}};
  for (const auto& pt : points) {
    SCOPED_TRACE(::testing::Message() << pt[0] << " " << pt[1] << " " << pt[2]);
    float flg = 0.0f, b0g = 0.0f;
    int icode = 0;
    kolve::shellg(pt[0], pt[1], pt[2], dimo, flg, icode, b0g);
    const auto spg = blk::fidb0.sp;
    blk::fidb0.sp(1) = blk::fidb0.sp(2) = blk::fidb0.sp(3) = 0.0f;
    float flc = 0.0f, b0c = 0.0f;
    kolve::shellc(geodetic_to_cartesian(pt[0], pt[1], pt[2]), flc, b0c);
    ASSERT_LE(icode, 2) << "a point whose trace records its weakest point";
    EXPECT_EQ(b0c, b0g);
    EXPECT_EQ(flc, flg);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(blk::fidb0.sp(i), spg(i)) << "sp(" << i << ")";
  }
}

// The step magnitudes 0.2 and 0.03 survive any number of traces; the signs
// follow the direction of the last trace, which runs toward weaker field:
// toward the equator, that is toward smaller |z|/d^2.  On an axial dipole
// with a start off the meridian where the frames tilt apart, north of the
// equator means row 3 > 0.
TEST(Shell, StepSignsFollowTheTraceAndMagnitudesStay) {
  ScopedWorkDir wd;
  load_dipole_set(wd, -30000.0);
  struct Case {
    double r, lat, lon;
    float sign;  // direction of the trace in row 3
  } cases[] = {{1.0, 40, 90, -1}, {1.3, -25, 270, 1}, {2.0, 60, 90, -1}, {1.0, -70, 90, 1},
               {1.5, 30, 90, -1}, {1.0, -40, 270, 1}};
  for (int round = 0; round < 3; ++round)
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << "round " << round << " lat " << c.lat);
      const Array1<float, 3> v = to_float(dipole_point({0, 0, 1}, c.r, c.lat, c.lon));
      float p[8] = {};
      trace_column({v(1), v(2), v(3)}, p);
      ASSERT_LT(p[2] * c.sign, 0.0f) << "the trace runs toward row 3 = 0";
      float fl = 0.0f, b0 = 0.0f;
      kolve::shellc(v, fl, b0);
      const kolve::ShellTracerSteps s = kolve::shell_tracer_steps();
      EXPECT_EQ(s.step, 0.2f * c.sign);
      EXPECT_EQ(s.steq, 0.03f * c.sign);
    }
}

// --------------------------------------------------------------------------
// The IGRF field


// Geodetic latitude and longitude of the point at dipole latitude lat and
// dipole longitude lon (degrees) of the current set's dipole: the geocentric
// direction, taken as geodetic (a difference of at most 0.2 degrees, which
// does not matter for what is checked here).
void geomagnetic_to_geographic(double lat, double lon, float& glat, float& glon) {
  const V3 e3 = dipole_north(blk::dipol.ghi1, blk::dipol.ghi2, blk::dipol.ghi3);
  const V3 x = dipole_point(e3, 1.0, lat, lon);
  glat = static_cast<float>(std::asin(x.z) / kDeg);
  glon = static_cast<float>(std::atan2(x.y, x.x) / kDeg);
}

// Points on the geomagnetic equator at 1000 km and at 60 degrees
// geomagnetic latitude at 300 km, all round the globe, in the 2016.6 set.
// L agrees with the independent computation (the remaining difference is the
// tracer's coarse step).  On the equator L is near (6371.2 + 1000)/6371.2 =
// 1.16 and stays within 1.05 to 1.35.  At 60 degrees the centred-dipole
// value 1.05/cos^2(60) = 4.2 is only a guide: the real field's offset from a
// centred dipole moves L there from about 3.1 to 5.7 with longitude, and
// lines in the weak-field South Atlantic sector dip below 1/1.01 Earth radii
// (status 2).
TEST(Shell, IgrfLMatchesIndependentTrace) {
  ScopedWorkDir wd;
  wd.copy_data();
  kolve::initize();
  float dimo = 0.0f;
  kolve::feldcof(2016.6f, dimo);
  const kolve::test::GaussSet set = kolve::test::extrapolate(
      kolve::test::read_gauss_file("igrf2015.dat"), kolve::test::read_gauss_file("igrf2015s.dat"),
      2016.6f - 2015.0f);
  for (double lat : {0.0, 60.0, -60.0})
    for (double lon : {0.0, 60.0, 120.0, 180.0, 240.0, 300.0}) {
      SCOPED_TRACE(::testing::Message() << "geomagnetic latitude " << lat << " longitude " << lon);
      const float alt = lat == 0.0 ? 1000.0f : 300.0f;
      float glat = 0.0f, glon = 0.0f, fl = 0.0f, b0 = 0.0f;
      int icode = 0;
      geomagnetic_to_geographic(lat, lon, glat, glon);
      kolve::shellg(glat, glon, alt, dimo, fl, icode, b0);
      EXPECT_LE(icode, 2);
      const Array1<float, 3> v = geodetic_to_cartesian(glat, glon, alt);
      const double want = independent_l(set, {v(1), v(2), v(3)}, dimo, 0.004);
      EXPECT_NEAR(fl, want, 0.006 * want);
      if (lat == 0.0) {
        EXPECT_EQ(icode, 1);
        EXPECT_GT(fl, 1.05f);
        EXPECT_LT(fl, 1.35f);
      } else {
        EXPECT_GT(fl, 3.0f);
        EXPECT_LT(fl, 6.0f);
      }
    }
}

}  // namespace
