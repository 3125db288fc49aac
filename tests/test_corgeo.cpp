// CGM to geocentric conversion: round trips through geocor, the dipole L
// value, the equator and too-close warnings on message unit 7, and inputs
// that have no answer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "port/detail/cgm_blocks.h"
#include "cgm/corgeo.h"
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

struct Result {
  float sla = 0, slo = 0, dla = 0, dlo = 0, pmi = 0;
};

Result run_corgeo(float rh, float cla, float clo) {
  Result r;
  corgeo(r.sla, r.slo, rh, r.dla, r.dlo, cla, clo, r.pmi);
  return r;
}

// geocor of the point corgeo finds gives back the CGM coordinates.  Above
// about 70 degrees the entry point of corgeo (10 Earth radii) and the exit of
// geocor (rh + 10) differ, so the two are inverse only to the accuracy of
// the dipole mapping out there; a few hundredths of a degree of arc.
// Longitude errors are measured as arc (times cos of the CGM latitude), since
// a degree of longitude near the CGM pole is a short distance.
TEST(Corgeo, GeocorOfTheResultGivesBackTheCgmCoordinates) {
  Unit7Dir dir;
  set_reference(2010);
  for (int lat = 35; lat <= 85; lat += 10) {
    for (int hemi : {1, -1}) {
      for (int lon = 0; lon < 360; lon += 30) {
        const float cla = static_cast<float>(hemi * lat);
        const float clo = static_cast<float>(lon);
        SCOPED_TRACE("cla " + std::to_string(cla) + " clo " + std::to_string(clo));
        const Result g = run_corgeo(kRh300, cla, clo);
        ASSERT_LT(std::fabs(g.sla), 90.0f);
        EXPECT_GE(g.slo, 0.0f);
        EXPECT_LE(g.slo, 360.0f);
        // The point is in the hemisphere of its CGM latitude.
        EXPECT_EQ(std::signbit(g.sla), std::signbit(cla));

        float dla = 0, dlo = 0, cla2 = 0, clo2 = 0, pmi2 = 0;
        geocor(g.sla, g.slo, kRh300, dla, dlo, cla2, clo2, pmi2);
        EXPECT_NEAR(cla2, cla, 0.05) << "latitude back";
        EXPECT_NEAR(lon_diff(clo2, clo) * std::cos(cla * M_PI / 180.0), 0.0, 0.05)
            << "longitude back: " << clo2;
        // The dipole coordinates are those of the point found.
        EXPECT_NEAR(dla, g.dla, 1e-3);
        EXPECT_NEAR(lon_diff(dlo, g.dlo), 0.0, 1e-3);
        EXPECT_EQ(blk::nm.nm, 10);
      }
    }
  }
  EXPECT_FALSE(dir.has_file()) << "no warning expected at middle and high latitudes";
}

// pmi is the dipole L value rh / cos^2(cla), with the fill above 99.999.
TEST(Corgeo, LValueOfTheCgmLatitude) {
  set_reference(2005);
  struct Case {
    float rh, cla;
  };
  // 70 degrees at 300 km has L < 10 (the trace starts on the dipole
  // equator), 72 at 2 Earth radii L > 10 (it starts at 10 Earth radii).
  const Case cases[] = {{kRh300, 35.0f}, {kRh300, -50.0f}, {kRh300, 70.0f}, {2.0f, 72.0f},
                        {1.0f, -60.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("rh " + std::to_string(c.rh) + " cla " + std::to_string(c.cla));
    const Result g = run_corgeo(c.rh, c.cla, 200.0f);
    const double cc = std::cos(c.cla * M_PI / 180.0);
    const double want = c.rh / (cc * cc);
    EXPECT_NEAR(g.pmi, want, 2e-5 * want);
    // In 32 bits: rh over sin^2 of the colatitude, bit for bit.
    const float sn = std::sin((90.0f - c.cla) * 0.017453292f);
    EXPECT_EQ(g.pmi, c.rh / (sn * sn));
    EXPECT_LT(std::fabs(g.sla), 90.0f);
  }
  // L of 85 degrees at 300 km is about 138: fill, the rest is computed.
  const Result far = run_corgeo(kRh300, 85.0f, 10.0f);
  EXPECT_EQ(far.pmi, kFill);
  EXPECT_GT(far.sla, 70.0f);
  EXPECT_LT(far.sla, 90.0f);
}

// At the CGM pole sin^2 of the colatitude is held off zero: L is the fill
// and the trace from near the dipole axis at 10 Earth radii lands at the
// point whose CGM latitude is (nearly) 90.
TEST(Corgeo, CgmPoles) {
  set_reference(2010);
  for (float cla : {90.0f, -90.0f}) {
    SCOPED_TRACE(cla);
    const Result g = run_corgeo(kRh300, cla, 360.0f);
    EXPECT_EQ(g.pmi, kFill);
    EXPECT_GT(std::fabs(g.sla), 70.0f);
    EXPECT_LT(std::fabs(g.sla), 90.0f);
    EXPECT_EQ(std::signbit(g.sla), std::signbit(cla));
    float dla = 0, dlo = 0, cla2 = 0, clo2 = 0, pmi2 = 0;
    geocor(g.sla, g.slo, kRh300, dla, dlo, cla2, clo2, pmi2);
    EXPECT_GT(std::fabs(cla2), 89.9f) << cla2;
    EXPECT_EQ(std::signbit(cla2), std::signbit(cla));
  }
}

// Within 0.1 degree of the CGM equator there is nothing to compute: five
// fills and the equator warning, and nm is not touched.
TEST(Corgeo, EquatorGuardWritesItsWarningOnUnit7) {
  for (float cla : {0.05f, -0.05f, 0.0f}) {
    SCOPED_TRACE(cla);
    Unit7Dir dir;
    test::CaptureUnit6 out;
    blk::iyr.iyr = 2010;
    blk::nm.nm = 7;
    const Result g = run_corgeo(kRh300, cla, 120.0f);
    EXPECT_EQ(g.sla, kFill);
    EXPECT_EQ(g.slo, kFill);
    EXPECT_EQ(g.dla, kFill);
    EXPECT_EQ(g.dlo, kFill);
    EXPECT_EQ(g.pmi, kFill);
    EXPECT_EQ(blk::nm.nm, 7);
    EXPECT_EQ(dir.messages(),
              "\nWARNING - No calculations within +/-0.1 degree near CGM equator\n");
    EXPECT_EQ(out.text(), "") << "warnings never go to standard output";
  }
  // 0.1 itself is outside the guard.
  Unit7Dir dir;
  set_reference(2010);
  const Result g = run_corgeo(kRh300, 0.1f, 180.0f);
  EXPECT_NE(g.dla, kFill);
  EXPECT_EQ(dir.messages().find("No calculations"), std::string::npos);
}

// A low CGM latitude whose back-conversion misses by a degree or more: the
// geocentric position and L are fills, the dipole coordinates of the point
// reached stay, and the warning names the latitude in 6 columns with 2
// decimals.
TEST(Corgeo, TooCloseToTheEquatorWarning) {
  struct Case {
    float cla, clo;
    const char* text;
  };
  const Case cases[] = {{2.0f, 90.0f, "  2.00"}, {-0.15f, 180.0f, " -0.15"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Unit7Dir dir;
    test::CaptureUnit6 out;
    set_reference(2010);
    const Result g = run_corgeo(kRh300, c.cla, c.clo);
    EXPECT_EQ(g.sla, kFill);
    EXPECT_EQ(g.slo, kFill);
    EXPECT_EQ(g.pmi, kFill);
    EXPECT_LT(std::fabs(g.dla), 90.0f);
    EXPECT_GE(g.dlo, 0.0f);
    EXPECT_LE(g.dlo, 360.0f);
    EXPECT_EQ(blk::nm.nm, 10);
    EXPECT_EQ(dir.messages(), std::string("\nWARNING - Selected CGM_Lat.=") + c.text +
                                  " is too close to geomagnetic\n"
                                  "          equator where CGM coordinates are not defined\n");
    EXPECT_EQ(out.text(), "");
  }
}

// Just off the CGM equator the dipole line tops out only a few millionths of
// an Earth radius above rh, so the very first step already ends below rh.
// The landing then interpolates between the entry point (on the dipole
// equator at dipole longitude clo) and that step, close to the entry point.
TEST(Corgeo, FirstStepBelowTargetLandsNextToTheEntryPoint) {
  Unit7Dir dir;
  set_reference(2010);
  const Result g = run_corgeo(kRh300, 0.15f, 0.0f);
  ASSERT_NE(g.sla, kFill);
  EXPECT_NEAR(g.dla, 0.0f, 0.05f);
  EXPECT_NEAR(lon_diff(g.dlo, 0.0), 0.0, 0.05);
  EXPECT_NEAR(g.pmi, kRh300 / std::pow(std::cos(0.15 * M_PI / 180.0), 2), 1e-5);
}

// Fills passed on and inputs without an answer give fills at once, without
// a warning, and nm is back at its entry value.
TEST(Corgeo, FillAndNonFiniteInputs) {
  Unit7Dir dir;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float rh, cla, clo;
  };
  const Case cases[] = {{kRh300, kFill, 10.0f}, {kRh300, nan, 10.0f}, {kRh300, -inf, 10.0f},
                        {kRh300, 45.0f, nan},   {kRh300, 45.0f, inf}, {nan, 45.0f, 10.0f},
                        {inf, 45.0f, 10.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("rh " + std::to_string(c.rh) + " cla " + std::to_string(c.cla) + " clo " +
                 std::to_string(c.clo));
    blk::iyr.iyr = 2010;
    blk::nm.nm = 9;
    const Result g = run_corgeo(c.rh, c.cla, c.clo);
    EXPECT_EQ(g.sla, kFill);
    EXPECT_EQ(g.slo, kFill);
    EXPECT_EQ(g.dla, kFill);
    EXPECT_EQ(g.dlo, kFill);
    EXPECT_EQ(g.pmi, kFill);
    EXPECT_EQ(blk::nm.nm, 9);
  }
  EXPECT_FALSE(dir.has_file());
}

// A distance inside the Earth's centre has no field line to land on: the
// trace ends (non-finite position or the step bound) with fills, and nm is
// restored.
TEST(Corgeo, AbsurdDistanceEndsWithFills) {
  set_reference(2010);
  blk::nm.nm = 8;
  for (float rh : {-1.0f, 0.0f}) {
    SCOPED_TRACE(rh);
    const Result g = run_corgeo(rh, 45.0f, 100.0f);
    EXPECT_EQ(g.sla, kFill);
    EXPECT_EQ(g.slo, kFill);
    EXPECT_EQ(blk::nm.nm, 8);
  }
}

}  // namespace
}  // namespace kolve
