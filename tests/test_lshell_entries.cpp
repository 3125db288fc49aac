// L-shell tracer at its entry points: non-finite input and fields, igrf_sub
// preparing its year, the L of a prepared set, and saved sets.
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
using namespace kolve::test::lshell;
constexpr double kDeg = 3.14159265358979323846 / 180.0;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();


// --------------------------------------------------------------------------
// Non-finite input

template <class F>
void expect_quick(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(s, 1.0) << "took " << s << " s";
}

// A NaN or infinite position, the centre, or an unusable dipole moment:
// nothing is traced, status 4, L NaN, the weakest-point block untouched, and
// the step magnitudes intact.
TEST(Shell, NonFiniteInputIsRejectedQuickly) {
  ScopedWorkDir wd;
  wd.copy_data();
  kolve::initize();
  float dimo = 0.0f;
  kolve::feldcof(2016.6f, dimo);
  struct Case {
    const char* what;
    float glat, glon, alt, dimo;
  } cases[] = {
      {"NaN latitude", kNaN, 10.0f, 300.0f, dimo},
      {"infinite latitude", kInf, 10.0f, 300.0f, dimo},
      {"NaN longitude", 40.0f, kNaN, 300.0f, dimo},
      {"infinite longitude", 40.0f, -kInf, 300.0f, dimo},
      {"NaN height", 40.0f, 10.0f, kNaN, dimo},
      {"infinite height", 40.0f, 10.0f, kInf, dimo},
      {"NaN dipole moment", 40.0f, 10.0f, 300.0f, kNaN},
      {"infinite dipole moment", 40.0f, 10.0f, 300.0f, kInf},
      {"zero dipole moment", 40.0f, 10.0f, 300.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    blk::fidb0.sp(2) = 5.0f;
    float fl = 0.0f, b0 = 0.0f;
    int icode = 0;
    expect_quick([&] { kolve::shellg(c.glat, c.glon, c.alt, c.dimo, fl, icode, b0); });
    EXPECT_EQ(icode, kolve::kShellNotTraced);
    EXPECT_TRUE(std::isnan(fl)) << fl;
    EXPECT_EQ(blk::fidb0.sp(2), 5.0f);
    EXPECT_EQ(std::fabs(kolve::shell_tracer_steps().step), 0.2f);
  }
  const Array1<float, 3> vs[] = {
      to_float({kNaN, 0.5, 0.5}), to_float({1.0, kInf, 0.0}), to_float({0.0, 0.0, -kInf}),
      to_float({0.0, 0.0, 0.0})};
  for (const auto& v : vs) {
    SCOPED_TRACE(::testing::Message() << "shellc at " << v(1) << " " << v(2) << " " << v(3));
    float fl = 0.0f, b0 = 0.0f;
    expect_quick([&] { kolve::shellc(v, fl, b0); });
    EXPECT_TRUE(std::isnan(fl)) << fl;
  }
}

// A field that stops being finite along the line (here: no usable set, the
// synthesis returns NaN) is noticed in the quadrature instead of looping.
TEST(Shell, NonFiniteFieldAlongTheLineEndsTheTrace) {
  ScopedWorkDir wd;
  const float dimo = load_dipole_set(wd, -30000.0);
  blk::model.nmax = 0;  // the synthesis now gives NaN
  blk::fidb0.sp(1) = 4.0f;
  float fl = 0.0f, b0 = 0.0f;
  int icode = 0;
  expect_quick([&] { kolve::shellg(45.0f, 0.0f, 300.0f, dimo, fl, icode, b0); });
  EXPECT_EQ(icode, kolve::kShellNotTraced);
  EXPECT_TRUE(std::isnan(fl));
  EXPECT_EQ(blk::fidb0.sp(1), 4.0f);

  // shellc with no dipole moment in the current set (nothing prepared).
  load_dipole_set(wd, -30000.0);
  blk::dipol = {};
  expect_quick([&] { kolve::shellc(to_float({1.0, 0.5, 0.5}), fl, b0); });
  EXPECT_TRUE(std::isnan(fl));
}

// Inside the Earth the field of degree n grows as d^-(n+2).  A line from
// 3000 km below the ground at 10N 30E (a finite field of about 5.6 Gauss at
// the start) runs toward the centre, where the degree-13 field overflows 32
// bits; from 6300 km down the field at the start already overflows.  The
// invariant is then not a number: status 4, L NaN, no weakest point
// recorded, and the same from shellc.
TEST(Shell, LineIntoOverflowingFieldIsNotTraced) {
  ScopedWorkDir wd;
  wd.copy_data();
  kolve::initize();
  float dimo = 0.0f;
  kolve::feldcof(2016.6f, dimo);
  struct Case {
    float glat, glon, alt;
    bool finite_start;
  } cases[] = {{10.0f, 30.0f, -3000.0f, true}, {45.0f, 30.0f, -6300.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.glat << " " << c.glon << " " << c.alt);
    float bn = 0.0f, be = 0.0f, bd = 0.0f, babs = 0.0f;
    kolve::feldg(c.glat, c.glon, c.alt, bn, be, bd, babs);
    EXPECT_EQ(std::isfinite(babs), c.finite_start) << babs;
    blk::fidb0.sp(1) = 6.0f;
    float fl = 0.0f, b0 = 0.0f;
    int icode = 0;
    expect_quick([&] { kolve::shellg(c.glat, c.glon, c.alt, dimo, fl, icode, b0); });
    EXPECT_EQ(icode, kolve::kShellNotTraced);
    EXPECT_TRUE(std::isnan(fl)) << fl;
    EXPECT_EQ(blk::fidb0.sp(1), 6.0f);
    if (c.finite_start) {
      EXPECT_NEAR(b0, babs, 4e-6 * babs);
    }
    float flc = 0.0f, b0c = 0.0f;
    kolve::shellc(geodetic_to_cartesian(c.glat, c.glon, c.alt), flc, b0c);
    EXPECT_TRUE(std::isnan(flc)) << flc;
    EXPECT_EQ(blk::fidb0.sp(1), 6.0f);
  }
}

// --------------------------------------------------------------------------
// igrf_sub

// igrf_sub prepares the set itself, returns feldg's field strength (not the
// tracer's b0), the L and status of shellg with feldcof's moment, and the
// dip latitude atan(tan(I)/2) of the field at the point.
TEST(IgrfSub, PreparesTheYearAndCombinesFeldgAndShellg) {
  ScopedWorkDir wd;
  wd.copy_data();
  const float points[][4] = {{-11.95f, 283.13f, 2016.6f, 300.0f},
                             {52.0f, 13.0f, 2000.5f, 100.0f},
                             {-35.0f, 310.0f, 1985.25f, 800.0f},
                             {10.0f, 80.0f, 2019.0f, 0.0f}};
  for (const auto& pt : points) {
    SCOPED_TRACE(::testing::Message() << pt[0] << " " << pt[1] << " " << pt[2] << " " << pt[3]);
    // Spoil the state igrf_sub must set up itself.
    blk::igrf1.era = 1.0f;
    blk::model.nmax = 0;
    float xl = 0.0f, dipl = 0.0f, babs = 0.0f;
    int icode = 0;
    kolve::igrf_sub(pt[0], pt[1], pt[2], pt[3], xl, icode, dipl, babs);

    kolve::initize();
    float dimo = 0.0f;
    kolve::feldcof(pt[2], dimo);
    float bn = 0.0f, be = 0.0f, bd = 0.0f, bf = 0.0f;
    kolve::feldg(pt[0], pt[1], pt[3], bn, be, bd, bf);
    float fl = 0.0f, b0 = 0.0f;
    int ic = 0;
    kolve::shellg(pt[0], pt[1], pt[3], dimo, fl, ic, b0);

    EXPECT_EQ(babs, bf);
    EXPECT_EQ(xl, fl);
    EXPECT_EQ(icode, ic);
    EXPECT_NEAR(babs, b0, 4e-6 * b0) << "the two strengths differ only by rounding";
    const double inc = std::atan2(double(bd), std::sqrt(double(bn) * bn + double(be) * be));
    EXPECT_NEAR(dipl, std::atan(std::tan(inc) / 2.0) / kDeg, 1e-4);
  }
}

TEST(IgrfSub, NonFiniteInputEndsWithStatusFour) {
  ScopedWorkDir wd;
  wd.copy_data();
  const float cases[][4] = {{kNaN, 10.0f, 2016.6f, 300.0f},
                            {40.0f, 10.0f, kNaN, 300.0f},
                            {40.0f, 10.0f, 2016.6f, kInf}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c[0] << " " << c[1] << " " << c[2] << " " << c[3]);
    float xl = 0.0f, dipl = 0.0f, babs = 0.0f;
    int icode = 0;
    expect_quick([&] { kolve::igrf_sub(c[0], c[1], c[2], c[3], xl, icode, dipl, babs); });
    EXPECT_EQ(icode, kolve::kShellNotTraced);
    EXPECT_TRUE(std::isnan(xl)) << xl;
  }
}

TEST(IgrfSub, MissingCoefficientFileThrows) {
  ScopedWorkDir wd;  // empty directory
  float xl = 0.0f, dipl = 0.0f, babs = 0.0f;
  int icode = 0;
  EXPECT_THROW(kolve::igrf_sub(40.0f, 10.0f, 2016.6f, 300.0f, xl, icode, dipl, babs),
               kolve::InputError);
}

// The entry on the prepared set gives igrf_sub's outputs bit for bit, both
// right after the preparation and after a saved set of another year has
// been put back over a later preparation.
TEST(LshellOfCurrentSet, EqualsIgrfSubOnAFreshAndARestoredSet) {
  ScopedWorkDir wd;
  wd.copy_data();
  struct Case {
    float lat, lon, year, height;
  };
  const Case cases[] = {{-11.95f, 283.13f, 2016.6f, 300.0f},  // Jicamarca, near the dip equator
                        {52.0f, 13.0f, 2000.5f, 100.0f},
                        {-35.0f, 310.0f, 1985.25f, 800.0f},  // South Atlantic anomaly
                        {75.0f, 250.0f, 1947.0f, 0.0f},      // near the north dip pole
                        {10.0f, 80.0f, 2021.0f, 20000.0f}};  // extrapolated, far out
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.lat << " " << c.lon << " " << c.year << " " << c.height);
    float xl = 0.0f, dipl = 0.0f, babs = 0.0f;
    int icode = 0;
    kolve::igrf_sub(c.lat, c.lon, c.year, c.height, xl, icode, dipl, babs);

    kolve::initize();
    float dimo = 0.0f;
    kolve::feldcof(c.year, dimo);
    kolve::PreparedFieldSet saved;
    kolve::save_prepared_field_set(saved);
    float xl1 = 0.0f, dipl1 = 0.0f, babs1 = 0.0f;
    int icode1 = 0;
    kolve::lshell_of_current_set(c.lat, c.lon, c.height, xl1, icode1, dipl1, babs1);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(xl1), std::bit_cast<std::uint32_t>(xl));
    EXPECT_EQ(icode1, icode);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(dipl1), std::bit_cast<std::uint32_t>(dipl));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(babs1), std::bit_cast<std::uint32_t>(babs));

    // Another year over it, then the saved set back.
    kolve::initize();
    kolve::feldcof(c.year < 1990.0f ? 2010.0f : 1960.0f, dimo);
    kolve::restore_prepared_field_set(saved);
    float xl2 = 0.0f, dipl2 = 0.0f, babs2 = 0.0f;
    int icode2 = 0;
    kolve::lshell_of_current_set(c.lat, c.lon, c.height, xl2, icode2, dipl2, babs2);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(xl2), std::bit_cast<std::uint32_t>(xl));
    EXPECT_EQ(icode2, icode);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(dipl2), std::bit_cast<std::uint32_t>(dipl));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(babs2), std::bit_cast<std::uint32_t>(babs));
  }
}

// A saved set is a copy: later preparations in the thread do not reach it,
// and a copy of a snapshot restores the same state.
TEST(PreparedFieldSet, SnapshotIsIndependentOfLaterPreparations) {
  ScopedWorkDir wd;
  wd.copy_data();
  kolve::initize();
  float dimo = 0.0f;
  kolve::feldcof(1975.5f, dimo);
  const float dimo1975 = dimo;
  const float era = blk::igrf1.era;
  const int nmax = blk::model.nmax;
  const float g2 = blk::model.g(2);
  kolve::PreparedFieldSet saved;
  kolve::save_prepared_field_set(saved);
  const kolve::PreparedFieldSet copy = saved;
  kolve::initize();
  kolve::feldcof(2016.0f, dimo);
  ASSERT_NE(blk::model.g(2), g2) << "the two years must give different sets";
  kolve::restore_prepared_field_set(copy);
  EXPECT_EQ(blk::igrf1.era, era);
  EXPECT_EQ(blk::model.nmax, nmax);
  EXPECT_EQ(blk::model.g(2), g2);
  EXPECT_EQ(blk::model.time, 1975.5f);
  EXPECT_EQ(kolve::dipole_moment_of_current_set(), dimo1975);
}


}  // namespace
