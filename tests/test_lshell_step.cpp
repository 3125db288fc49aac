// L-shell tracer with a chosen step: shellg_step, shellc_step, igrf_sub_step.
//
// The default step must give shellg's bits; smaller steps must converge to
// the L of the true field line, checked against the dipole relation
// L = r / cos^2(lat) and against an independent double-precision trace of
// the IGRF line.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

#include "port/detail/blocks.h"
#include "port/detail/shell_tracer.h"
#include "port/field_model.h"
#include "port/field_synthesis.h"
#include "port/lshell.h"
#include "port/lshell_step.h"
#include "port/prepared_set.h"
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

using namespace kolve::test::lshell;

// Same bits, NaN included.
std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// Geocentric cartesian position (Earth radii) of a geodetic point, in double.
V3 geodetic_position(double glat, double glon, double alt) {
  const double a2 = 6378.16 * 6378.16, b2 = 6356.775 * 6356.775;
  const double ct = std::sin(glat * kDeg), st = std::cos(glat * kDeg);
  const double d = std::sqrt(a2 - (a2 - b2) * ct * ct);
  const double rho = (alt + a2 / d) * st / 6371.2, z = (alt + b2 / d) * ct / 6371.2;
  return {rho * std::cos(glon * kDeg), rho * std::sin(glon * kDeg), z};
}

void prepare_igrf(ScopedWorkDir& wd, float year, float& dimo) {
  wd.copy_data();
  kolve::initize();
  kolve::feldcof(year, dimo);
}

// --------------------------------------------------------------------------
// The default step is shellg

// With the default step every output of shellg (L, status, field strength,
// recorded weakest point) comes out bit for bit, over points of every
// status: low and high latitudes, the ground, 300 km, 2000 km, below the
// ground (status 2), far out (status 3), a start inside the Earth whose line
// overflows (status 4), NaN.  shellc_step and igrf_sub_step likewise.
TEST(ShellStep, DefaultStepGivesShellgBitForBit) {
  ScopedWorkDir wd;
  float dimo = 0.0f;
  prepare_igrf(wd, 2016.6f, dimo);
  for (float alt : {0.0f, 300.0f, 2000.0f, -200.0f, 30000.0f, -3000.0f})
    for (float glat = -85.0f; glat <= 85.0f; glat += 17.0f)
      for (float glon = 0.0f; glon < 360.0f; glon += 45.0f) {
        SCOPED_TRACE(::testing::Message() << glat << " " << glon << " " << alt);
        float fl = 0.0f, b0 = 0.0f, fls = 0.0f, b0s = 0.0f;
        int icode = 0, icodes = 0;
        blk::fidb0.sp(1) = blk::fidb0.sp(2) = blk::fidb0.sp(3) = 7.0f;
        kolve::shellg(glat, glon, alt, dimo, fl, icode, b0);
        const auto sp = blk::fidb0.sp;
        blk::fidb0.sp(1) = blk::fidb0.sp(2) = blk::fidb0.sp(3) = 7.0f;
        kolve::shellg_step(glat, glon, alt, dimo, kolve::kShellDefaultStep, fls, icodes, b0s);
        ASSERT_EQ(bits(fls), bits(fl)) << fls << " vs " << fl;
        ASSERT_EQ(icodes, icode);
        ASSERT_EQ(bits(b0s), bits(b0));
        for (int i = 1; i <= 3; ++i) ASSERT_EQ(bits(blk::fidb0.sp(i)), bits(sp(i)));
      }

  // The cartesian entry and the one-call service.
  for (const V3 x : {V3{1.05, 0.2, 0.3}, V3{-0.3, 0.9, -0.6}, V3{0.0, 0.0, 1.2}, V3{3.0, 1.0, 0.1},
                     V3{kNaN, 0.0, 1.0}}) {
    SCOPED_TRACE(::testing::Message() << x.x << " " << x.y << " " << x.z);
    float fl = 0.0f, b0 = 0.0f, fls = 0.0f, b0s = 0.0f;
    kolve::shellc(to_float(x), fl, b0);
    kolve::shellc_step(to_float(x), 0.2f, fls, b0s);
    EXPECT_EQ(bits(fls), bits(fl));
    EXPECT_EQ(bits(b0s), bits(b0));
  }
  for (const float year : {1965.3f, 2005.5f, 2016.6f}) {
    SCOPED_TRACE(year);
    float xl = 0.0f, dipl = 0.0f, babs = 0.0f, xls = 0.0f, dipls = 0.0f, babss = 0.0f;
    int icode = 0, icodes = 0;
    kolve::igrf_sub(-20.0f, 10.0f, year, 300.0f, xl, icode, dipl, babs);
    kolve::igrf_sub_step(-20.0f, 10.0f, year, 300.0f, 0.2f, xls, icodes, dipls, babss);
    EXPECT_EQ(bits(xls), bits(xl));
    EXPECT_EQ(icodes, icode);
    EXPECT_EQ(bits(dipls), bits(dipl));
    EXPECT_EQ(bits(babss), bits(babs));
  }
}

// On a prepared set, the L-shell service with a step gives igrf_sub_step's
// outputs bit for bit (and with the default step igrf_sub's), also after
// another year was prepared and put back from a saved copy.
TEST(ShellStep, PreparedSetFormMatchesOneCallService) {
  ScopedWorkDir wd;
  wd.copy_data();
  const float pts[][3] = {{-20.0f, 10.0f, 300.0f}, {60.0f, 270.0f, 0.0f}, {5.0f, 100.0f, 800.0f}};
  for (const float year : {1995.0f, 2016.6f}) {
    kolve::initize();
    float dimo = 0.0f;
    kolve::feldcof(year, dimo);
    kolve::PreparedFieldSet saved;
    kolve::save_prepared_field_set(saved);
    kolve::initize();
    kolve::feldcof(1965.0f, dimo);
    kolve::restore_prepared_field_set(saved);
    for (const auto& pt : pts)
      for (const float step : {0.2f, 0.05f, 0.01f}) {
        SCOPED_TRACE(::testing::Message() << year << " " << pt[0] << " " << pt[1] << " " << pt[2]
                                          << " step " << step);
        float xl = 0.0f, dipl = 0.0f, babs = 0.0f;
        int icode = 0;
        kolve::lshell_of_current_set(pt[0], pt[1], pt[2], xl, icode, dipl, babs, step);
        const kolve::PreparedFieldSet keep = saved;
        float xl1 = 0.0f, dipl1 = 0.0f, babs1 = 0.0f;
        int icode1 = 0;
        if (step == 0.2f) {
          kolve::igrf_sub(pt[0], pt[1], year, pt[2], xl1, icode1, dipl1, babs1);
        } else {
          kolve::igrf_sub_step(pt[0], pt[1], year, pt[2], step, xl1, icode1, dipl1, babs1);
        }
        kolve::restore_prepared_field_set(keep);
        EXPECT_EQ(bits(xl), bits(xl1));
        EXPECT_EQ(icode, icode1);
        EXPECT_EQ(bits(dipl), bits(dipl1));
        EXPECT_EQ(bits(babs), bits(babs1));
      }
  }
  float xl = 0.0f, dipl = 0.0f, babs = 0.0f;
  int icode = 0;
  EXPECT_THROW(kolve::lshell_of_current_set(10.0f, 10.0f, 300.0f, xl, icode, dipl, babs, 0.5f),
               std::invalid_argument);
}

// The step option leaves the steps that shellg keeps between calls alone:
// their magnitudes stay 0.2 and 0.03 and their signs those of the last
// shellg trace.
TEST(ShellStep, KeptStepsOfShellgUntouched) {
  ScopedWorkDir wd;
  float dimo = 0.0f;
  prepare_igrf(wd, 2016.6f, dimo);
  float fl = 0.0f, b0 = 0.0f;
  int icode = 0;
  kolve::shellg(50.0f, 10.0f, 300.0f, dimo, fl, icode, b0);
  const kolve::ShellTracerSteps before = kolve::shell_tracer_steps();
  ASSERT_EQ(std::fabs(before.step), 0.2f);
  // A trace the other way round, with another step.
  kolve::shellg_step(-50.0f, 10.0f, 300.0f, dimo, 0.05f, fl, icode, b0);
  const kolve::ShellTracerSteps after = kolve::shell_tracer_steps();
  EXPECT_EQ(bits(after.step), bits(before.step));
  EXPECT_EQ(bits(after.steq), bits(before.steq));
}

// --------------------------------------------------------------------------
// Convergence

// On a dipole the line through distance r at dipole latitude lat has
// L = r / cos^2(lat).  The worst error over lines of L from 1.1 to 7.8
// (axial and tilted dipole, both hemispheres) falls from about a percent at
// the default step to a few parts in a million at 0.01: the tracer's error
// is its step, not the final fit.  (Between 0.1 and 0.05 the worst error
// sits near 1e-4 and need not fall further; below 0.05 it falls again.)
TEST(ShellStep, DipoleLConvergesAsTheStepFalls) {
  struct Case {
    double r, lat, lon;
  } cases[] = {{1.0, 10, 0},    {1.0, 30, 100}, {1.0, 45, 200}, {1.0, 60, 300},
               {1.0, -30, 150}, {1.0, -60, 20}, {1.5, 30, 250}, {1.5, -45, 80},
               {2.0, -35, 60},  {1.2, -50, 270}, {1.1, 5, 90},  {1.0, 69, 10}};
  struct Set {
    const char* what;
    double g10, g11, h11;
  } sets[] = {{"axial", -30000.0, 0.0, 0.0}, {"tilted", -29442.0, -1501.0, 4797.1}};
  const float steps[] = {0.2f, 0.1f, 0.05f, 0.02f, 0.01f};
  // Worst relative error allowed at each step.
  const double bound[] = {3e-2, 1e-3, 1e-3, 2e-5, 1e-5};
  for (const Set& s : sets) {
    ScopedWorkDir wd;
    load_dipole_set(wd, s.g10, s.g11, s.h11);
    const V3 e3 = scale(V3{-s.g11, -s.h11, -s.g10},
                        1.0 / std::sqrt(s.g10 * s.g10 + s.g11 * s.g11 + s.h11 * s.h11));
    double coarsest = 0.0;
    for (std::size_t k = 0; k < std::size(steps); ++k) {
      double worst = 0.0;
      for (const Case& c : cases) {
        float fl = 0.0f, b0 = 0.0f;
        kolve::shellc_step(to_float(dipole_point(e3, c.r, c.lat, c.lon)), steps[k], fl, b0);
        const double cl = std::cos(c.lat * kDeg);
        const double want = c.r / (cl * cl);
        worst = std::max(worst, std::fabs(fl - want) / want);
      }
      SCOPED_TRACE(::testing::Message() << s.what << " step " << steps[k] << " worst " << worst);
      EXPECT_LT(worst, bound[k]);
      if (k == 0) coarsest = worst;
      if (k + 1 == std::size(steps)) {
        EXPECT_LT(worst, coarsest / 1000.0);
      }
    }
  }
}

// The IGRF line through 20 S 10 E at 300 km in 2005.5: the fixed step gives
// 1.4134, the converged tracer 1.4333 (1.4 percent more), in agreement with
// an independent double-precision trace of the same line.
TEST(ShellStep, SouthAtlanticLineConverges) {
  ScopedWorkDir wd;
  wd.copy_data();
  float xl = 0.0f, dipl = 0.0f, babs = 0.0f;
  int icode = 0;
  kolve::igrf_sub(-20.0f, 10.0f, 2005.5f, 300.0f, xl, icode, dipl, babs);
  EXPECT_NEAR(xl, 1.4134, 1e-4);
  float xlf = 0.0f, diplf = 0.0f, babsf = 0.0f;
  int icodef = 0;
  kolve::igrf_sub_step(-20.0f, 10.0f, 2005.5f, 300.0f, 0.01f, xlf, icodef, diplf, babsf);
  EXPECT_NEAR(xlf, 1.4333, 2e-4);
  EXPECT_LE(icodef, 2);
  EXPECT_EQ(bits(diplf), bits(dipl));
  EXPECT_EQ(bits(babsf), bits(babs));
}

// Over IGRF lines of low, middle and high latitude (L from 1.06 to 8) the
// fine step agrees with an independent double-precision trace to the
// accuracy of the two dipole fits (about 1e-4), much better than the fixed
// step at low L.  The lines are ones whose mirror points stay above
// 1/1.01 Earth radii (status 1): below that the tracer damps the integrand
// on purpose and the independent trace does not.
TEST(ShellStep, IgrfLinesAgreeWithIndependentTrace) {
  ScopedWorkDir wd;
  float dimo = 0.0f;
  prepare_igrf(wd, 2016.6f, dimo);
  const kolve::test::GaussSet set = kolve::test::extrapolate(
      kolve::test::read_gauss_file("igrf2015.dat"), kolve::test::read_gauss_file("igrf2015s.dat"),
      2016.6f - 2015.0f);
  const float points[][3] = {{-20.0f, 10.0f, 300.0f}, {10.0f, 100.0f, 1000.0f},
                             {60.0f, 270.0f, 300.0f}, {30.0f, 260.0f, 300.0f},
                             {-40.0f, 150.0f, 500.0f}};
  for (const auto& pt : points) {
    SCOPED_TRACE(::testing::Message() << pt[0] << " " << pt[1] << " " << pt[2]);
    const double want = independent_l(set, geodetic_position(pt[0], pt[1], pt[2]), dimo, 0.002);
    float fl = 0.0f, b0 = 0.0f, flf = 0.0f, b0f = 0.0f;
    int icode = 0, icodef = 0;
    kolve::shellg(pt[0], pt[1], pt[2], dimo, fl, icode, b0);
    kolve::shellg_step(pt[0], pt[1], pt[2], dimo, 0.01f, flf, icodef, b0f);
    ASSERT_EQ(icodef, 1);
    EXPECT_NEAR(flf, want, 3e-4 * want) << "fixed step " << fl;
  }
  // The low line off by 1.9 percent at the fixed step.
  float fl = 0.0f, b0 = 0.0f;
  int icode = 0;
  kolve::shellg(-20.0f, 10.0f, 300.0f, dimo, fl, icode, b0);
  EXPECT_GT(std::fabs(fl - 1.4412) / 1.4412, 0.015);
}

// A line that needs most of the fixed array at the default step (from 0.1
// Earth radii in a dipole 1000 times the Earth's, L = 5) still fits the
// array sized for a ten times smaller step, and L is closer; a line that
// runs out of the fixed array (from 0.08 Earth radii, L = 10) runs out of
// the sized one as well (L = +infinity), without writing past it.
TEST(ShellStep, TraceArrayScalesWithTheStep) {
  ScopedWorkDir wd;
  load_dipole_set(wd, -3.0e7);
  struct Case {
    double d, L;
    bool fits;
  } cases[] = {{0.1, 5.0, true}, {0.08, 10.0, false}};
  for (const auto& c : cases) {
    for (const float step : {0.2f, 0.02f}) {
      SCOPED_TRACE(::testing::Message() << "d " << c.d << " L " << c.L << " step " << step);
      const double lat = std::acos(std::sqrt(c.d / c.L)) / kDeg;
      float fl = 0.0f, b0 = 0.0f;
      kolve::shellc_step(to_float(dipole_point({0, 0, 1}, c.d, lat, 0.0)), step, fl, b0);
      if (c.fits) {
        EXPECT_NEAR(fl, c.L, (step < 0.1f ? 1e-3 : 1e-2) * c.L);
      } else {
        EXPECT_EQ(fl, kInf);
      }
    }
  }
}

// The finest step accepted traces with an array of 196,002 columns to the
// L of the reference step 0.002.
TEST(ShellStep, FinestStep) {
  ScopedWorkDir wd;
  float dimo = 0.0f;
  prepare_igrf(wd, 2016.6f, dimo);
  float ref = 0.0f, fl = 0.0f, b0 = 0.0f;
  int icode = 0;
  kolve::shellg_step(-20.0f, 10.0f, 300.0f, dimo, 0.002f, ref, icode, b0);
  ASSERT_EQ(icode, 1);
  kolve::shellg_step(-20.0f, 10.0f, 300.0f, dimo, kolve::kShellMinStep, fl, icode, b0);
  EXPECT_EQ(icode, 1);
  EXPECT_NEAR(fl, ref, 1e-5 * ref);
}

// Steps outside the accepted range (finer than 1e-4, coarser than the fixed
// 0.2), or not a number, are refused before anything is traced or read.
TEST(ShellStep, StepOutsideRangeIsRefused) {
  ScopedWorkDir wd;  // no coefficient files: igrf_sub_step must refuse first
  for (const float step : {0.0f, -0.2f, 5e-5f, 0.21f, 1.0f, kNaN, kInf}) {
    SCOPED_TRACE(step);
    float fl = 0.0f, b0 = 0.0f, dipl = 0.0f;
    int icode = 0;
    EXPECT_THROW(kolve::shellg_step(40.0f, 10.0f, 300.0f, 0.3f, step, fl, icode, b0),
                 std::invalid_argument);
    EXPECT_THROW(kolve::shellc_step(to_float({1.1, 0.0, 0.3}), step, fl, b0),
                 std::invalid_argument);
    EXPECT_THROW(kolve::igrf_sub_step(40.0f, 10.0f, 2016.6f, 300.0f, step, fl, icode, dipl, b0),
                 std::invalid_argument);
  }
}

}  // namespace
