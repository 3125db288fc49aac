// Field components, Ridders derivative, the CGM latitude circle functions,
// overlap angle, azimuth of the CGM pole and magnetic local midnight.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "port/detail/cgm_blocks.h"
#include "cgm/cgm_services.h"
#include "port/cgm.h"
#include "cgm/corgeo.h"
#include "cgm/geocor.h"
#include "port/refield.h"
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

// ---- mfc --------------------------------------------------------------------

// The reference field at 45 N, 30 E on the ground in 2010 is
// (br, bt, bf) = (-43287, -22047, 2127) nT to within 1 nT: Z = 43287,
// H = sqrt(22047^2 + 2127^2) = 22149.4, D = atan(2127 / 22047) = 5.5105 deg.
TEST(Mfc, CheckPointOfTheReferenceField) {
  set_reference(2010);
  float h = 0, d = 0, z = 0;
  mfc(45.0f, 30.0f, 1.0f, h, d, z);
  EXPECT_NEAR(z, 43287.0f, 1.0f);
  EXPECT_NEAR(h, 22149.4f, 1.5f);
  EXPECT_NEAR(d, 5.5105f, 0.003f);
}

// H, D and Z are the horizontal intensity, the declination and the downward
// component of igrf's field: H^2 + Z^2 = |B|^2, Z points down in the north
// and up in the south, and the declination is the angle of the horizontal
// field east of north.
TEST(Mfc, ComponentsOfTheIgrfField) {
  set_reference(2000);
  struct Case {
    float sla, slo, r;
  };
  const Case cases[] = {{60.0f, 250.0f, 1.0f}, {-40.0f, 140.0f, kRh300}, {10.0f, 280.0f, 1.2f},
                        {-70.0f, 10.0f, 2.0f}, {30.0f, 355.0f, kRh300}};
  for (const Case& c : cases) {
    SCOPED_TRACE("sla " + std::to_string(c.sla) + " slo " + std::to_string(c.slo));
    float br = 0, bt = 0, bf = 0;
    igrf(2000, 10, c.r, (90.0f - c.sla) * 0.017453292f, c.slo * 0.017453292f, br, bt, bf);
    float h = 0, d = 0, z = 0;
    mfc(c.sla, c.slo, c.r, h, d, z);
    EXPECT_NEAR(h, std::hypot(double(bt), double(bf)), 0.05);
    EXPECT_EQ(z, -br);
    EXPECT_NEAR(d, std::atan2(double(bf), -double(bt)) / kDeg, 1e-3);
    if (std::fabs(c.sla) > 25.0f) {
      EXPECT_EQ(std::signbit(z), std::signbit(c.sla));
    }
  }
}

TEST(Mfc, FillLatitudeGivesFills) {
  set_reference(2010);
  for (float sla : {kFill, 999.0f, std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(sla);
    float h = 1, d = 1, z = 1;
    mfc(sla, 10.0f, 1.0f, h, d, z);
    EXPECT_EQ(h, kFillField);
    EXPECT_EQ(z, kFillField);
    EXPECT_EQ(d, kFill);
  }
}

// ---- dfridr -----------------------------------------------------------------

// Functions of a float argument for dfridr, each recording its calls.
std::vector<float> g_calls;
float linear(float& x) {
  g_calls.push_back(x);
  return 3.0f * x + 2.0f;
}
float cubic(float& x) {
  g_calls.push_back(x);
  return x * x * x;
}
float sine(float& x) {
  g_calls.push_back(x);
  return std::sin(x);
}
// Overwrites its argument: harmless, since it gets a temporary.
float spoils_argument(float& x) {
  g_calls.push_back(x);
  const float v = x * x;
  x = 1.0e9f;
  return v;
}
float not_a_number(float& x) {
  g_calls.push_back(x);
  return std::numeric_limits<float>::quiet_NaN();
}

TEST(Dfridr, DerivativesOfKnownFunctions) {
  struct Case {
    const char* name;
    float (*f)(float&);
    float x, h;
    double want, tol;
  };
  const Case cases[] = {{"linear", linear, 5.0f, 1.0f, 3.0, 1e-5},
                        {"cubic", cubic, 2.0f, 0.5f, 12.0, 1e-4},
                        {"sine", sine, 0.5f, 0.2f, std::cos(0.5), 1e-5},
                        {"x^2, argument spoilt", spoils_argument, -1.5f, 0.3f, -3.0, 1e-4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_calls.clear();
    float err = -1.0f;
    const float d = dfridr(c.f, c.x, c.h, err);
    EXPECT_NEAR(d, c.want, c.tol);
    EXPECT_GE(err, 0.0f);
    EXPECT_LT(err, 1e-2f);
    // First call at x + h, then x - h; never more than 20 calls.
    ASSERT_GE(g_calls.size(), 4u);
    EXPECT_EQ(g_calls[0], c.x + c.h);
    EXPECT_EQ(g_calls[1], c.x - c.h);
    EXPECT_LE(g_calls.size(), 20u);
    EXPECT_EQ(g_calls.size() % 2, 0u);
  }
}

TEST(Dfridr, ZeroStepReturnsZeroWithoutCallingTheFunction) {
  g_calls.clear();
  float err = 0.125f;
  EXPECT_EQ(dfridr(linear, 1.0f, 0.0f, err), 0.0f);
  EXPECT_EQ(err, 0.125f);
  EXPECT_TRUE(g_calls.empty());
}

// No estimate is ever accepted when the function gives NaN: the result is
// NaN after all 20 evaluations, and err keeps its start value 1e30.
TEST(Dfridr, NotANumberFunction) {
  g_calls.clear();
  float err = 0.0f;
  EXPECT_TRUE(std::isnan(dfridr(not_a_number, 1.0f, 0.1f, err)));
  EXPECT_EQ(err, 1.0e30f);
  EXPECT_EQ(g_calls.size(), 20u);
}

// ---- cgmgla, cgmglo -----------------------------------------------------------

void set_circle(float clat, float rh, bool cr360, bool cr0) {
  blk::cgmgeo.clat = clat;
  blk::cgmgeo.rh = rh;
  blk::cgmgeo.cr360 = cr360;
  blk::cgmgeo.cr0 = cr0;
}

void corgeo_at(float cla, float clo, float& sla, float& slo) {
  float dla = 0, dlo = 0, pmi = 0;
  corgeo(sla, slo, kRh300, dla, dlo, cla, clo, pmi);
}

// The argument is folded into 0..360 in place and the point is corgeo's.
TEST(CgmCircle, LatitudeFoldsItsArgument) {
  set_reference(2010);
  set_circle(60.0f, kRh300, false, false);
  struct Case {
    float clon, folded;
  };
  const Case cases[] = {{370.0f, 10.0f}, {-10.0f, 350.0f}, {200.0f, 200.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clon);
    float clon = c.clon;
    const float sla = cgmgla(clon);
    EXPECT_EQ(clon, c.folded);
    float want = 0, slo = 0;
    corgeo_at(60.0f, c.folded, want, slo);
    EXPECT_EQ(sla, want);
  }
}

// The longitude is counted past 360 (cr360) or below 0 (cr0) on the side of
// the seam where the point lies.  At CGM latitude 60 in 2010, CGM longitude
// 90 lies near 9 E and CGM longitude 60 near 334 E.
TEST(CgmCircle, LongitudeAcrossTheSeam) {
  set_reference(2010);
  float sla90 = 0, slo90 = 0, sla60 = 0, slo60 = 0;
  corgeo_at(60.0f, 90.0f, sla90, slo90);
  corgeo_at(60.0f, 60.0f, sla60, slo60);
  ASSERT_LE(slo90, 90.0f);
  ASSERT_GE(slo60, 270.0f);
  struct Case {
    bool cr360, cr0;
    float clon, want;
  };
  const Case cases[] = {{true, false, 90.0f, slo90 + 360.0f}, {true, false, 60.0f, slo60},
                        {false, true, 60.0f, slo60 - 360.0f}, {false, true, 90.0f, slo90},
                        {false, false, 90.0f, slo90},          {false, false, 420.0f, slo60},
                        {true, true, 90.0f, slo90 + 360.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("cr360 " + std::to_string(c.cr360) + " cr0 " + std::to_string(c.cr0) +
                 " clon " + std::to_string(c.clon));
    set_circle(60.0f, kRh300, c.cr360, c.cr0);
    float clon = c.clon;
    EXPECT_EQ(cgmglo(clon), c.want);
  }
}

// At a geographic pole the longitude means nothing: cgmglo moves along the
// circle in steps of 0.01 degree of CGM longitude until the point is more
// than 0.01 degree from the pole.  The test finds a CGM point within that
// cap by a search around the CGM coordinates of the north pole.
TEST(CgmCircle, LongitudeStepsAwayFromAGeographicPole) {
  set_reference(2010);
  float dla = 0, dlo = 0, pcla = 0, pclo = 0, pmi = 0;
  geocor(90.0f, 360.0f, kRh300, dla, dlo, pcla, pclo, pmi);
  ASSERT_LT(pcla, 90.0f);
  float clat = 0, clon0 = 0;
  bool found = false;
  for (int i = -20; i <= 20 && !found; ++i) {
    for (int k = -15; k <= 15 && !found; ++k) {
      const float a = pcla + 0.005f * static_cast<float>(i);
      const float o = pclo + 0.02f * static_cast<float>(k);
      float sla = 0, slo = 0;
      corgeo_at(a, o, sla, slo);
      if (sla >= 89.99f) {
        clat = a;
        clon0 = o;
        found = true;
      }
    }
  }
  ASSERT_TRUE(found) << "no CGM point within 0.01 degree of the pole";
  set_circle(clat, kRh300, false, false);
  float clon = clon0;
  const float lon = cgmglo(clon);
  // Walked down in CGM longitude, by a few whole steps of 0.01.
  const float walked = clon0 - clon;
  EXPECT_GT(walked, 0.005f);
  EXPECT_LT(walked, 1.0f);
  EXPECT_NEAR(walked * 100.0f, std::round(walked * 100.0f), 0.01f);
  // The longitude is that of the point reached, which is off the cap, while
  // the point one step back is on it.
  float sla = 0, slo = 0;
  corgeo_at(clat, clon, sla, slo);
  EXPECT_LT(sla, 89.99f);
  EXPECT_EQ(lon, slo);
  corgeo_at(clat, clon + 0.01f, sla, slo);
  EXPECT_GE(sla, 89.98f);
}

// On a circle where corgeo has no answer the walk would never leave: the
// fill comes back at once.
TEST(CgmCircle, NoAnswerGivesTheFill) {
  Unit7Dir dir;
  set_reference(2010);
  set_circle(0.05f, kRh300, false, false);
  float clon = 100.0f;
  EXPECT_EQ(cgmglo(clon), kFill);
  EXPECT_EQ(clon, 100.0f);
  EXPECT_EQ(cgmgla(clon), kFill);
  const std::string m = dir.messages();
  EXPECT_EQ(m, "\nWARNING - No calculations within +/-0.1 degree near CGM equator\n"
               "\nWARNING - No calculations within +/-0.1 degree near CGM equator\n");
}

// ---- ovl_ang ------------------------------------------------------------------

// The overlap angle is the angle of the circle of constant CGM latitude
// above the geographic east direction, sign reversed.  Independently: two
// points of the circle 1 degree of CGM longitude on either side of the
// point give the direction of the circle as a chord.
TEST(OvlAng, DirectionOfTheCgmLatitudeCircle) {
  Unit7Dir dir;
  set_reference(2010);
  struct Case {
    float sla, slo;
  };
  // The points near 0/360 make the circle cross the longitude seam.
  const Case cases[] = {{45.0f, 30.0f},  {60.0f, 250.0f}, {-50.0f, 140.0f}, {55.0f, 358.0f},
                        {-40.0f, 2.0f},  {70.0f, 100.0f}, {80.0f, 200.0f},  {-75.0f, 10.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("sla " + std::to_string(c.sla) + " slo " + std::to_string(c.slo));
    float dla = 0, dlo = 0, cla = 0, clo = 0, pmi = 0;
    geocor(c.sla, c.slo, kRh300, dla, dlo, cla, clo, pmi);
    ASSERT_LT(cla, 999.0f);
    const float ang = ovl_ang(c.sla, c.slo, cla, clo, kRh300);

    float la1 = 0, lo1 = 0, la2 = 0, lo2 = 0;
    corgeo_at(cla, clo + 1.0f, la1, lo1);
    corgeo_at(cla, clo - 1.0f, la2, lo2);
    const double dnorth = la1 - la2;
    const double deast = lon_diff(lo1, lo2) * std::cos(c.sla * kDeg);
    const double want = -std::atan2(dnorth, deast) / kDeg;
    EXPECT_NEAR(ang, want, 0.1);
    EXPECT_LE(std::fabs(ang), 180.0f);

    EXPECT_EQ(blk::cgmgeo.clat, cla);
    EXPECT_EQ(blk::cgmgeo.rh, kRh300);
    EXPECT_EQ(blk::cgmgeo.cr360, c.slo >= 270.0f);
    EXPECT_EQ(blk::cgmgeo.cr0, c.slo <= 90.0f);
  }
  EXPECT_FALSE(dir.has_file());
}

// Points near a geographic pole, at low latitude, or with a fill CGM
// latitude have no overlap angle, and the circle block stays as it was.
TEST(OvlAng, FillsLeaveTheCircleUntouched) {
  set_reference(2010);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float sla, cla;
  };
  const Case cases[] = {{29.99f, 40.0f}, {-29.99f, -40.0f}, {89.99f, 85.0f}, {-89.995f, -80.0f},
                        {60.0f, 89.99f}, {60.0f, kFill},    {nan, 50.0f},    {60.0f, nan}};
  for (const Case& c : cases) {
    SCOPED_TRACE("sla " + std::to_string(c.sla) + " cla " + std::to_string(c.cla));
    set_circle(12.5f, 3.0f, true, true);
    EXPECT_EQ(ovl_ang(c.sla, 100.0f, c.cla, 170.0f, kRh300), kFill);
    EXPECT_EQ(blk::cgmgeo.clat, 12.5f);
    EXPECT_EQ(blk::cgmgeo.rh, 3.0f);
    EXPECT_TRUE(blk::cgmgeo.cr360);
    EXPECT_TRUE(blk::cgmgeo.cr0);
  }
}

// A point whose circle cannot be followed (its CGM latitude is on the CGM
// equator, although the point is at 40 degrees) gets the fill, not a
// derivative of fills.
TEST(OvlAng, CircleWithoutAnswerGivesTheFill) {
  Unit7Dir dir;
  set_reference(2010);
  EXPECT_EQ(ovl_ang(40.0f, 100.0f, 0.05f, 170.0f, kRh300), kFill);
  EXPECT_NE(dir.messages().find("No calculations"), std::string::npos);
}

// ---- azm_ang ------------------------------------------------------------------

// Initial great-circle bearing from (lat1, lon1) to (lat2, lon2), degrees
// east of north.
double bearing(double lat1, double lon1, double lat2, double lon2) {
  const double p1 = lat1 * kDeg, p2 = lat2 * kDeg, dl = (lon2 - lon1) * kDeg;
  return std::atan2(std::sin(dl) * std::cos(p2),
                    std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl)) /
         kDeg;
}

// In the north the azimuth of the CGM pole is its great-circle bearing from
// the point; the southern hemisphere is the mirror image with the sign of
// the angle reversed.
TEST(AzmAng, BearingOfTheCgmPole) {
  Unit7Dir dir;
  struct Case {
    float sla, slo, cla, pla, plo;
  };
  const Case cases[] = {{60.0f, 20.0f, 58.0f, 80.0f, 288.0f},
                        {45.0f, 250.0f, 52.0f, 82.4f, 277.2f},
                        {70.0f, 100.0f, 66.0f, 82.4f, 277.2f},
                        {35.0f, 300.0f, 45.0f, 82.4f, 277.2f},
                        {85.0f, 10.0f, 80.0f, 80.0f, 288.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("sla " + std::to_string(c.sla) + " slo " + std::to_string(c.slo));
    const float north = azm_ang(c.sla, c.slo, c.cla, c.pla, c.plo);
    EXPECT_NEAR(north, bearing(c.sla, c.slo, c.pla, c.plo), 0.01);
    const float south = azm_ang(-c.sla, c.slo, -c.cla, -c.pla, c.plo);
    EXPECT_EQ(south, -north);
  }
  EXPECT_FALSE(dir.has_file());
}

TEST(AzmAng, FillsNearAGeographicPoleOrForAFillLatitude) {
  Unit7Dir dir;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float sla, cla;
  };
  const Case cases[] = {{89.99f, 80.0f}, {-89.99f, -80.0f}, {60.0f, 89.99f},
                        {60.0f, kFill},  {kFill, kFill},    {nan, 60.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("sla " + std::to_string(c.sla) + " cla " + std::to_string(c.cla));
    EXPECT_EQ(azm_ang(c.sla, 20.0f, c.cla, 80.0f, 288.0f), kFill);
  }
  EXPECT_FALSE(dir.has_file());
}

// ---- mltut --------------------------------------------------------------------

// At universal time ut the midnight meridian is at longitude -15 ut.  A
// point on the meridian of the CGM pole, equatorward of it, is at magnetic
// midnight when its own meridian is at midnight; a point beyond the pole
// (on the far meridian, or poleward of the CGM pole on its meridian) when
// the opposite meridian is.
TEST(Mltut, MagneticMidnightOfPointsOnThePoleMeridian) {
  Unit7Dir dir;
  struct Case {
    float sla, slo, pla, plo;
    double want;
  };
  const Case cases[] = {{60.0f, 288.0f, 80.0f, 288.0f, 4.8},
                        {60.0f, 108.0f, 80.0f, 288.0f, 16.8},
                        {85.0f, 288.0f, 80.0f, 288.0f, 16.8},
                        {-60.0f, 126.0f, -74.0f, 126.0f, 15.6},
                        {50.0f, 0.0f, 80.0f, 0.0f, 0.0},
                        {50.0f, 180.0f, 80.0f, 180.0f, 12.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("sla " + std::to_string(c.sla) + " slo " + std::to_string(c.slo));
    float ut = -1;
    mltut(c.sla, c.slo, c.sla, c.pla, c.plo, ut);
    double d = std::fmod(ut - c.want + 36.0, 24.0) - 12.0;  // difference mod 24
    EXPECT_NEAR(d, 0.0, 1e-3) << "ut " << ut;
    EXPECT_GE(ut, 0.0f);
    EXPECT_LE(ut, 24.0f);
  }
  EXPECT_FALSE(dir.has_file());
}

// In general: at the time found, the point and the CGM pole projected on the
// equatorial plane lie on one line parallel to the noon-midnight line, the
// point on the midnight side.  Checked in double precision over a grid of
// points around two poles.
TEST(Mltut, PointAndPoleAlignWithTheMidnightLine) {
  struct Pole {
    float pla, plo;
  };
  for (const Pole p : {Pole{82.4f, 277.2f}, Pole{-74.6f, 125.0f}}) {
    for (int lat = 40; lat <= 85; lat += 15) {
      for (int lon = 0; lon < 360; lon += 40) {
        const float sla = std::copysign(static_cast<float>(lat), p.pla);
        const float slo = static_cast<float>(lon);
        SCOPED_TRACE("pole " + std::to_string(p.pla) + " point " + std::to_string(sla) + " " +
                     std::to_string(slo));
        float ut = -1;
        mltut(sla, slo, sla, p.pla, p.plo, ut);
        ASSERT_GE(ut, 0.0f);
        ASSERT_LT(ut, 24.0f);
        // Rotate the Earth by 15 ut degrees: midnight is then along +x.
        const double u = 15.0 * ut * kDeg;
        const double cff = (90.0 - std::fabs(p.pla)) * kDeg;
        const double cft = (90.0 - std::fabs(sla)) * kDeg;
        const double px = std::sin(cff) * std::cos(p.plo * kDeg + u);
        const double py = std::sin(cff) * std::sin(p.plo * kDeg + u);
        const double tx = std::sin(cft) * std::cos(slo * kDeg + u);
        const double ty = std::sin(cft) * std::sin(slo * kDeg + u);
        EXPECT_NEAR(py, ty, 2e-5);
        EXPECT_GT(tx, px);
      }
    }
  }
}

// The construction always finds the midnight solution first (the point
// ends up on the far side of the pole along the rotated line), so the shift
// by 12 hours is taken only when point and pole coincide: no direction at
// all, rotation angle 0, and the time comes out as 12.
TEST(Mltut, PointAtThePoleItself) {
  for (float plo : {288.0f, 30.0f}) {
    SCOPED_TRACE(plo);
    float ut = -1;
    mltut(80.0f, plo, 80.0f, 80.0f, plo, ut);
    EXPECT_EQ(ut, 12.0f);
  }
}

TEST(Mltut, FillsNearAGeographicPole) {
  Unit7Dir dir;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float sla, cla;
  };
  const Case cases[] = {{89.99f, 85.0f}, {-89.99f, -85.0f}, {70.0f, 89.99f}, {70.0f, kFill},
                        {nan, 70.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("sla " + std::to_string(c.sla) + " cla " + std::to_string(c.cla));
    float ut = 0;
    mltut(c.sla, 20.0f, c.cla, -80.0f, 288.0f, ut);
    EXPECT_EQ(ut, kFillTime);
  }
  EXPECT_FALSE(dir.has_file()) << "no hemisphere warning on the fill path";
}

// ---- bits of the closed forms -------------------------------------------------

// azm_ang and mltut are closed formulas whose every operation and constant
// is fixed (degrees to radians by 0.017453292, back by dividing by it, 2 pi
// as 6.2831855): the results are compared bit for bit with the steps written
// out here in plain 32-bit arithmetic, over points of both hemispheres, on
// either side of the pole, with the pole in the other hemisphere, and with
// a point on the noon side.  The tolerance tests above cannot see a
// conversion done by the other factor or in double precision.
TEST(ClosedForms, AzimuthAndLocalTimeBitForBit) {
  Unit7Dir dir;
  const float k = 0.017453292f;
  auto sgn_same = [](float a, float b) { return std::signbit(a) == std::signbit(b); };
  auto want_azm = [&](float sla, float slo, float pla, float plo) {
    const float am = (90.0f - std::fabs(pla)) * k;
    const float cm = sgn_same(pla, sla) ? (90.0f - std::fabs(sla)) * k
                                        : (90.0f + std::fabs(sla)) * k;
    const float bet = sla >= 0.0f ? (plo - slo) * k : (slo - plo) * k;
    const float sb = std::sin(bet);
    const float st = std::sin(cm) / std::tan(am) - std::cos(bet) * std::cos(cm);
    return std::atan2(sb, st) / k;
  };
  auto want_mlt = [&](float sla, float slo, float pla, float plo) {
    const float qq = plo * k;
    float cff = (90.0f - std::fabs(pla)) * k;
    if (cff < 1.0e-7f) cff = 1.0e-7f;
    float cft = sgn_same(pla, sla) ? 90.0f - std::fabs(sla) : 90.0f + std::fabs(sla);
    cft = cft * k;
    if (cft < 1.0e-7f) cft = 1.0e-7f;
    const float qt = slo * k;
    const float a = std::sin(cff) / std::sin(cft);
    const float y = std::sin(qq) * a - std::sin(qt);
    const float x = std::cos(qt) - std::cos(qq) * a;
    float u = std::atan2(y, x);
    if (u < 0.0f) u = u + 6.2831855f;
    const float bp = std::sin(cff) * std::cos(u + qq);
    const float bt = std::sin(cft) * std::cos(u + qt);
    float ut = (u / k) / 15.0f;
    if (!(bt > bp)) {
      if (ut < 12.0f) {
        ut = ut + 12.0f;
      } else if (ut > 12.0f) {
        ut = ut - 12.0f;
      }
    }
    return ut;
  };
  struct Case {
    float sla, slo, cla, pla, plo;
  };
  const Case cases[] = {{60.0f, 20.0f, 58.0f, 80.37f, 287.6f},  {45.3f, 251.7f, 52.1f, 82.4f, 277.2f},
                        {-55.5f, 140.2f, -63.0f, -74.6f, 125.9f}, {-41.0f, 300.0f, -30.5f, -74.6f, 125.9f},
                        {85.0f, 290.0f, 83.0f, 80.37f, 287.6f},   {-35.0f, 20.0f, -40.0f, 80.37f, 287.6f},
                        {30.0f, 100.0f, 20.0f, -74.6f, 125.9f},   {80.37f, 287.6f, 80.0f, 80.37f, 287.6f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("sla " + std::to_string(c.sla) + " slo " + std::to_string(c.slo) + " pla " +
                 std::to_string(c.pla));
    EXPECT_EQ(azm_ang(c.sla, c.slo, c.cla, c.pla, c.plo), want_azm(c.sla, c.slo, c.pla, c.plo));
    float ut = -1.0f;
    mltut(c.sla, c.slo, c.cla, c.pla, c.plo, ut);
    EXPECT_EQ(ut, want_mlt(c.sla, c.slo, c.pla, c.plo));
  }
}

// ---- hemisphere warnings ------------------------------------------------------

// A CGM pole and a CGM latitude in different hemispheres: a warning on
// message unit 7 (never on standard output), and the result is still given.
TEST(HemisphereWarning, AzimuthAndLocalTime) {
  Unit7Dir dir;
  test::CaptureUnit6 out;
  const float az = azm_ang(-55.0f, 20.0f, -60.0f, 80.0f, 288.0f);
  EXPECT_LE(std::fabs(az), 180.0f);
  float ut = -1;
  mltut(-55.0f, 20.0f, -60.0f, 80.0f, 288.0f, ut);
  EXPECT_GE(ut, 0.0f);
  EXPECT_LT(ut, 24.0f);
  // -0 counts as southern, +0 as northern.
  mltut(50.0f, 20.0f, -0.0f, 5.0f, 288.0f, ut);
  EXPECT_EQ(dir.messages(),
            "\nWARNING - The CGM pole PLA =  80.00 and station CLAT = -60.00 are not in the "
            "same hemisphere: AZM_ANG is incorrect!\n"
            "\nWARNING - The CGM pole PLA =  80.00 and station CLAT = -60.00 are not in the "
            "same hemisphere: MLTMN is incorrect!\n"
            "\nWARNING - The CGM pole PLA =   5.00 and station CLAT =  -0.00 are not in the "
            "same hemisphere: MLTMN is incorrect!\n");
  EXPECT_EQ(out.text(), "");
}

}  // namespace
}  // namespace kolve
