// Dip and modified dip: the example place against an independent double
// evaluation, the poles and the equator, the split into preparation and
// evaluation, and fmodip.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "field_reference.h"
#include "port/detail/blocks.h"
#include "port/dip.h"
#include "port/field_model.h"
#include "port/field_synthesis.h"
#include "base/input_error.h"
#include "support/test_support.h"

namespace kolve {
namespace {

using test::ScopedWorkDir;

constexpr double kDeg = 180.0 / 3.14159265358979323846;

struct DipAngles {
  float dec, dip, dipl, ymodip;
};

DipAngles dip_at(float lat, float lon, float year, float height) {
  DipAngles a{};
  igrf_dip(lat, lon, year, height, a.dec, a.dip, a.dipl, a.ymodip);
  return a;
}

TEST(IgrfDip, ExamplePlaceMatchesIndependentDoubleEvaluation) {
  ScopedWorkDir dir;
  dir.copy_data({"igrf2015.dat", "igrf2015s.dat"});
  const float lat = -11.95f, lon = 283.13f, year = 2016.6f, height = 300.0f;
  const DipAngles a = dip_at(lat, lon, year, height);

  const test::GaussSet set =
      test::extrapolate(test::read_gauss_file("igrf2015.dat"),
                        test::read_gauss_file("igrf2015s.dat"), static_cast<double>(year) - 2015.0);
  const test::LocalField f = test::field_geodetic_nT(set, lat, lon, height);
  const double hor = std::sqrt(f.north * f.north + f.east * f.east);
  const double dec = std::asin(f.east / hor) * kDeg;
  const double inc = std::asin(f.down / f.total);
  const double dipl = std::atan(f.down / 2.0 / hor) * kDeg;
  const double mu =
      std::asin(inc / std::sqrt(inc * inc + std::cos(static_cast<double>(lat) / kDeg))) * kDeg;
  // 32-bit field components carry about 3e-7 relative error: a few 1e-6
  // degrees here.
  EXPECT_NEAR(a.dec, dec, 2e-5);
  EXPECT_NEAR(a.dip, inc * kDeg, 2e-5);
  EXPECT_NEAR(a.dipl, dipl, 2e-5);
  EXPECT_NEAR(a.ymodip, mu, 2e-5);
  // Close to the dip equator, south of it: small negative angles.
  EXPECT_LT(a.dip, 0.0f);
  EXPECT_GT(a.dip, -2.0f);
  EXPECT_EQ(blk::model.nmax, 13);
  EXPECT_EQ(std::string(blk::model.name.data(), 13), "igrf2015.dat ");
}

TEST(IgrfDip, AnglesHaveTheSignOfTheDownwardField) {
  ScopedWorkDir dir;
  dir.copy_data({"igrf2015.dat", "igrf2015s.dat"});
  struct {
    float lat, lon;
  } places[] = {{-11.95f, 283.13f}, {50.0f, 10.0f}, {-40.0f, 150.0f}, {10.0f, 30.0f},
                {-5.0f, 0.0f},      {75.0f, 280.0f}};
  for (const auto& p : places) {
    SCOPED_TRACE(testing::Message() << p.lat << ", " << p.lon);
    const DipAngles a = dip_at(p.lat, p.lon, 2016.6f, 300.0f);
    float bn = 0, be = 0, bd = 0, bab = 0;
    feldg(p.lat, p.lon, 300.0f, bn, be, bd, bab);
    ASSERT_NE(bd, 0.0f);
    EXPECT_EQ(std::signbit(a.dip), std::signbit(bd));
    EXPECT_EQ(std::signbit(a.dipl), std::signbit(bd));
    EXPECT_EQ(std::signbit(a.ymodip), std::signbit(bd));
    // The dip latitude lies between the dip and zero, the modified dip
    // beyond the dip latitude: |dipl| <= |mu| <= 90 and |dipl| < |dip|.
    EXPECT_LT(std::fabs(a.dipl), std::fabs(a.dip));
    EXPECT_LE(std::fabs(a.ymodip), 90.0f);
  }
}

TEST(IgrfDip, PolesGiveModifiedDipOfExactlyNinety) {
  ScopedWorkDir dir;
  dir.copy_data({"igrf2015.dat", "igrf2015s.dat"});
  // The 32-bit arc sine of 1 divided by the 32-bit degree factor.
  const float ninety = std::asin(1.0f) / 0.0174532924f;
  EXPECT_EQ(ninety, 90.0f);
  for (float lon : {0.0f, 77.0f, 283.13f}) {
    SCOPED_TRACE(lon);
    EXPECT_EQ(dip_at(90.0f, lon, 2016.6f, 300.0f).ymodip, 90.0f);
    EXPECT_EQ(dip_at(-90.0f, lon, 2016.6f, 300.0f).ymodip, -90.0f);
  }
}

// A nearly equatorial dipole makes the field at the pole almost horizontal.
// With the 32-bit cosine of 90 degrees slightly negative the quotient
// dip / sqrt(dip^2 + cos) then exceeds 1 (held at 1: ymodip 90), or, once
// dip^2 is below 4.37e-8, is not a number (left so: ymodip NaN).
TEST(IgrfDip, NearlyHorizontalPolarFieldIsClampedOrNan) {
  struct {
    float g10;
    bool nan;
  } cases[] = {{-4.5f, false}, {-1.0f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.g10);
    ScopedWorkDir dir;
    dir.write_file("igrf2015.dat", "tilted\n2 6371.2 2015.0\n" + std::to_string(c.g10) +
                                       " -30000 0\n0 0 0 0 0\n");
    dir.write_file("igrf2015s.dat", "none\n1 6371.2 2015.0\n0 0 0\n");
    const DipAngles a = dip_at(90.0f, 0.0f, 2015.0f, 0.0f);
    const double rad = a.dip / kDeg;
    ASSERT_GT(a.dip, 0.0f);
    ASSERT_LT(a.dip, 0.03f);
    if (c.nan) {
      ASSERT_LT(rad * rad, 4.371139e-8);
      EXPECT_TRUE(std::isnan(a.ymodip));
    } else {
      ASSERT_GT(rad / std::sqrt(rad * rad - 4.371139e-8), 1.0);
      EXPECT_EQ(a.ymodip, 90.0f);
    }
  }
}

TEST(IgrfDip, OnTheEquatorModifiedDipIsTheArcTangentOfTheDip) {
  ScopedWorkDir dir;
  dir.copy_data({"igrf2015.dat", "igrf2015s.dat"});
  for (float lon : {0.0f, 100.0f, 200.0f, 300.0f}) {
    SCOPED_TRACE(lon);
    const DipAngles a = dip_at(0.0f, lon, 2016.6f, 300.0f);
    EXPECT_NEAR(a.ymodip, std::atan(a.dip / kDeg) * kDeg, 2e-5);
  }
}

TEST(IgrfDip, DeclinationStaysWithinNinetyWhereTheFieldPointsSouth) {
  ScopedWorkDir dir;
  dir.copy_data({"igrf2015.dat", "igrf2015s.dat"});
  // Between the north dip pole (near 86N, 160W in 2016) and the geographic
  // pole the horizontal field points south.
  float bn = 0, be = 0, bd = 0, bab = 0;
  const DipAngles a = dip_at(88.5f, 200.0f, 2016.6f, 0.0f);
  feldg(88.5f, 200.0f, 0.0f, bn, be, bd, bab);
  ASSERT_LT(bn, 0.0f);
  EXPECT_GE(a.dec, -90.0f);
  EXPECT_LE(a.dec, 90.0f);
  // The compass bearing is beyond 90 degrees; the result is its reflection.
  const double bearing = std::atan2(be, bn) * kDeg;
  EXPECT_GT(std::fabs(bearing), 90.0);
  EXPECT_NEAR(a.dec, std::copysign(180.0, bearing) - bearing, 1e-3);
}

TEST(IgrfDip, NanLatitudeGivesNan) {
  ScopedWorkDir dir;
  dir.copy_data({"igrf2015.dat", "igrf2015s.dat"});
  const DipAngles a = dip_at(std::numeric_limits<float>::quiet_NaN(), 10.0f, 2016.6f, 300.0f);
  EXPECT_TRUE(std::isnan(a.dec) && std::isnan(a.dip) && std::isnan(a.dipl) &&
              std::isnan(a.ymodip));
}

TEST(IgrfDip, EqualsPreparationThenEvaluationAndAnglesOfComponentsBitForBit) {
  ScopedWorkDir dir;
  dir.copy_data();
  struct {
    float lat, lon, year, height;
  } cases[] = {{-11.95f, 283.13f, 2016.6f, 300.0f}, {40.0f, 20.0f, 1987.3f, 0.0f},
               {-65.0f, 300.0f, 2003.0f, 800.0f},  {90.0f, 0.0f, 1950.0f, 300.0f},
               {12.0f, -60.0f, 1940.0f, 100.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lat << ", " << c.lon << ", " << c.year);
    // A different year prepared before, to show igrf_dip prepares its own.
    initize();
    float dimo = 0.0f;
    feldcof(2030.0f, dimo);
    const DipAngles a = dip_at(c.lat, c.lon, c.year, c.height);
    initize();
    feldcof(c.year, dimo);
    DipAngles b{};
    dip_of_current_set(c.lat, c.lon, c.height, b.dec, b.dip, b.dipl, b.ymodip);
    EXPECT_EQ(a.dec, b.dec);
    EXPECT_EQ(a.dip, b.dip);
    EXPECT_EQ(a.dipl, b.dipl);
    EXPECT_EQ(a.ymodip, b.ymodip);
    // The same angles from components of one synthesis done by the caller.
    float bn = 0.0f, be = 0.0f, bd = 0.0f, babs = 0.0f;
    feldg(c.lat, c.lon, c.height, bn, be, bd, babs);
    DipAngles d{};
    dip_angles(c.lat, bn, be, bd, babs, d.dec, d.dip, d.dipl, d.ymodip);
    EXPECT_EQ(a.dec, d.dec);
    EXPECT_EQ(a.dip, d.dip);
    EXPECT_EQ(a.dipl, d.dipl);
    EXPECT_EQ(a.ymodip, d.ymodip);
  }
}

TEST(Fmodip, IsTheModifiedDipAt300KmOfTheKeptPlace) {
  ScopedWorkDir dir;
  dir.copy_data({"igrf2015.dat", "igrf2015s.dat", "dgrf1995.dat", "dgrf2000.dat"});
  struct {
    float lat, lon, year;
  } cases[] = {{-11.95f, 283.13f, 2016.6f}, {30.0f, 100.0f, 1996.0f}};
  for (const auto& c : cases) {
    blk::findrlat.xlong = c.lon;
    blk::findrlat.year = c.year;
    EXPECT_EQ(fmodip(c.lat), dip_at(c.lat, c.lon, c.year, 300.0f).ymodip);
  }
}

// The model state is per thread: threads preparing different years side by
// side get exactly the serial results.
TEST(IgrfDip, ThreadsPreparingDifferentYearsAgreeWithSerialRun) {
  ScopedWorkDir dir;
  dir.copy_data();
  set_coefficient_directory(dir.path().string());
  const float years[4] = {1950.0f, 1987.3f, 2007.0f, 2016.6f};
  DipAngles serial[4];
  for (int t = 0; t < 4; ++t) serial[t] = dip_at(-11.95f, 283.13f, years[t], 300.0f);
  DipAngles parallel[4][50];
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < 50; ++k) parallel[t][k] = dip_at(-11.95f, 283.13f, years[t], 300.0f);
    });
  }
  for (auto& th : threads) th.join();
  set_coefficient_directory("");
  for (int t = 0; t < 4; ++t) {
    SCOPED_TRACE(years[t]);
    for (int k = 0; k < 50; ++k) {
      ASSERT_EQ(parallel[t][k].ymodip, serial[t].ymodip);
      ASSERT_EQ(parallel[t][k].dec, serial[t].dec);
    }
  }
  // Different years do give different angles, so a shared state would show.
  EXPECT_NE(serial[0].dec, serial[3].dec);
}

TEST(IgrfDip, MissingFileThrowsNamingIt) {
  ScopedWorkDir dir;
  dir.copy_data({"igrf2015.dat"});
  float dec = 0, dip = 0, dipl = 0, ymodip = 0;
  try {
    igrf_dip(-11.95f, 283.13f, 2016.6f, 300.0f, dec, dip, dipl, ymodip);
    FAIL() << "no throw";
  } catch (const InputError& e) {
    EXPECT_EQ(e.file(), "igrf2015s.dat");
  }
}

}  // namespace
}  // namespace kolve
