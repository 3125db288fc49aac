// Field-line footprints: the dipole mapping of the CGM latitude, the
// geographic footprint through corgeo, the direct trace where corgeo has no
// answer, and the fills.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "port/detail/cgm_blocks.h"
#include "cgm/footprint.h"
#include "port/cgm.h"
#include "cgm/geocor.h"
#include "records/output.h"
#include "support/cgm_fixtures.h"
#include "support/test_support.h"

namespace kolve {
namespace {

using test::kFill;
using test::kFillField;
using test::kFillTime;
using test::kRh300;
using test::kDeg;
using test::lon_diff;
using test::set_reference;
using test::Unit7Dir;

struct Foot {
  float acla = 0, aclo = 0, slaf = 0, slof = 0;
};

Foot run_ftprnt(float rh, float sla, float slo, float cla, float clo, float rf) {
  Foot f;
  ftprnt(rh, sla, slo, cla, clo, f.acla, f.aclo, f.slaf, f.slof, rf);
  return f;
}

// Footprints on the ground of points at 300 km.  The CGM footprint lies on
// the dipole line with the same L: sin^2 of the CGM colatitude scales with
// rf / rh, so the footprint is slightly farther from the CGM equator, on the
// same CGM meridian.  The geographic footprint is on the ground at the CGM
// coordinates of the footprint (geocor there gives them back) and, for a
// field line this short, close to the point itself.
TEST(Ftprnt, GroundFootprintsOfPointsAt300km) {
  Unit7Dir dir;
  set_reference(2010);
  struct Case {
    float sla, slo;
  };
  const Case cases[] = {{45.0f, 30.0f}, {60.0f, 250.0f}, {-50.0f, 140.0f},
                        {-65.0f, 300.0f}, {72.0f, 10.0f}, {-38.0f, 20.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("sla " + std::to_string(c.sla) + " slo " + std::to_string(c.slo));
    float dla = 0, dlo = 0, cla = 0, clo = 0, pmi = 0;
    geocor(c.sla, c.slo, kRh300, dla, dlo, cla, clo, pmi);
    ASSERT_LT(cla, 999.0f);
    const Foot f = run_ftprnt(kRh300, c.sla, c.slo, cla, clo, 1.0f);

    const double col = (90.0 - cla) * M_PI / 180.0;
    const double acol = std::asin(std::sqrt(std::sin(col) * std::sin(col) / kRh300));
    const double want = std::copysign(90.0 - acol * 180.0 / M_PI, cla);
    EXPECT_NEAR(f.acla, want, 2e-4);
    // The same in 32 bits, with the factors of the mapping (to radians by
    // 0.017453292, back by 57.29578), bit for bit.
    const float colf = (90.0f - cla) * 0.017453292f;
    const float sn2f = std::sin(colf) * std::sin(colf);
    const float acolf = std::asin(std::sqrt((1.0f * sn2f) / kRh300));
    const float wantf = 90.0f - acolf * 57.29578f;
    EXPECT_EQ(f.acla, cla < 0.0f ? -wantf : wantf);
    EXPECT_GT(std::fabs(f.acla), std::fabs(cla));
    EXPECT_LT(std::fabs(f.acla) - std::fabs(cla), 3.0f);
    EXPECT_EQ(std::signbit(f.acla), std::signbit(cla));
    EXPECT_EQ(f.aclo, clo);

    ASSERT_LT(f.slaf, 999.0f);
    float dla1 = 0, dlo1 = 0, cla1 = 0, clo1 = 0, pmi1 = 0;
    geocor(f.slaf, f.slof, 1.0f, dla1, dlo1, cla1, clo1, pmi1);
    EXPECT_NEAR(cla1, f.acla, 0.05);
    EXPECT_NEAR(lon_diff(clo1, f.aclo) * std::cos(f.acla * M_PI / 180.0), 0.0, 0.05);
    EXPECT_NEAR(f.slaf, c.sla, 4.0);
    EXPECT_NEAR(lon_diff(f.slof, c.slo) * std::cos(c.sla * M_PI / 180.0), 0.0, 4.0);
    EXPECT_EQ(blk::nm.nm, 10);
  }
  EXPECT_FALSE(dir.has_file());
}

TEST(Ftprnt, FillsWithoutAPointOrWithoutADrop) {
  Unit7Dir dir;
  set_reference(2010);
  struct Case {
    float rh, sla, cla, rf;
  };
  const Case cases[] = {{kRh300, kFill, 40.0f, 1.0f},
                        {kRh300, 45.0f, kFill, 1.0f},
                        {kRh300, 45.0f, 40.0f, kRh300},
                        {1.0f, 45.0f, 40.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("rh " + std::to_string(c.rh) + " sla " + std::to_string(c.sla) + " cla " +
                 std::to_string(c.cla));
    const Foot f = run_ftprnt(c.rh, c.sla, 30.0f, c.cla, 100.0f, c.rf);
    EXPECT_EQ(f.acla, kFill);
    EXPECT_EQ(f.aclo, kFill);
    EXPECT_EQ(f.slaf, kFill);
    EXPECT_EQ(f.slof, kFill);
  }
  EXPECT_FALSE(dir.has_file());
}

// A point a couple of metres above rf whose CGM latitude is given as 0 (or
// just below): its dipole footprint is within 0.1 degree of the CGM
// equator, where corgeo has no answer (equator warning), so the geographic
// footprint comes from tracing the field line from the point itself.  It
// ends right below the point.  With a negative CGM latitude the first step
// climbs (the step sign is that of the southern hemisphere), the trace
// starts again with the step reversed and finds the same footprint.
TEST(Ftprnt, DirectTraceWhereCorgeoHasNoAnswer) {
  const float rh = 1.0000003f;
  for (float cla : {0.0f, -1.0e-6f}) {
    SCOPED_TRACE(cla);
    Unit7Dir dir;
    set_reference(2010);
    const Foot f = run_ftprnt(rh, 40.0f, 100.0f, cla, 75.0f, 1.0f);
    EXPECT_LT(std::fabs(f.acla), 0.1f);
    EXPECT_GT(std::fabs(f.acla), 0.0f);
    EXPECT_EQ(std::signbit(f.acla), std::signbit(cla));
    EXPECT_EQ(f.aclo, 75.0f);
    EXPECT_NEAR(f.slaf, 40.0f, 1e-3);
    EXPECT_NEAR(f.slof, 100.0f, 1e-3);
    EXPECT_EQ(dir.messages(),
              "\nWARNING - No calculations within +/-0.1 degree near CGM equator\n");
  }
}

// A direct trace that climbs above rh with the step in either direction
// would restart for ever.  With a negative distance (rh = -1, rf = -2) the
// start point lies at distance 1, above rh whichever way the step goes, and
// corgeo has no answer at rf either: after both directions have climbed the
// geographic footprint is the fill, while the dipole mapping still gives
// the CGM footprint (sin^2 of colatitude 30 is 1/4, times rf/rh = 2 gives
// 1/2: colatitude 45).
TEST(Ftprnt, TraceClimbingBothWaysEndsWithFills) {
  Unit7Dir dir;
  set_reference(2010);
  const Foot f = run_ftprnt(-1.0f, 40.0f, 100.0f, 60.0f, 100.0f, -2.0f);
  EXPECT_NEAR(f.acla, 45.0f, 1e-4);
  EXPECT_EQ(f.aclo, 100.0f);
  EXPECT_EQ(f.slaf, kFill);
  EXPECT_EQ(f.slof, kFill);
  EXPECT_EQ(blk::nm.nm, 10);
}

// Non-finite inputs are taken as fills, as in the other CGM conversions.
TEST(Ftprnt, NonFiniteInputsGiveFills) {
  Unit7Dir dir;
  set_reference(2010);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float rh, sla, slo, cla, clo, rf;
  };
  const Case cases[] = {{kRh300, nan, 30.0f, 40.0f, 100.0f, 1.0f},
                        {kRh300, 45.0f, 30.0f, nan, 100.0f, 1.0f},
                        {kRh300, 45.0f, inf, 40.0f, 100.0f, 1.0f},
                        {kRh300, 45.0f, 30.0f, 40.0f, -inf, 1.0f},
                        {nan, 45.0f, 30.0f, 40.0f, 100.0f, 1.0f},
                        {kRh300, 45.0f, 30.0f, 40.0f, 100.0f, nan}};
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    const Foot f = run_ftprnt(c.rh, c.sla, c.slo, c.cla, c.clo, c.rf);
    EXPECT_EQ(f.acla, kFill);
    EXPECT_EQ(f.aclo, kFill);
    EXPECT_EQ(f.slaf, kFill);
    EXPECT_EQ(f.slof, kFill);
  }
  EXPECT_FALSE(dir.has_file());
}

}  // namespace
}  // namespace kolve
