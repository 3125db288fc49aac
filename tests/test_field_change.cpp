// The annual change of the main field (FieldModel::change) against an
// independent double-precision computation from the published coefficient
// table: the field's coefficients are linear in time on each interval, so
// the rate of a component is the synthesis of the coefficients' rates (the
// analytic derivative) and equals a central difference of the field inside
// the interval.  The angles' rates are checked against central differences
// of the angles themselves, which shares nothing with the chain rule the
// library uses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "field_reference.h"
#include "igrf14_table.h"
#include "mainfield/model.h"
#include "support/test_support.h"

namespace {

using kolve::FieldChange;
using kolve::FieldModel;
using kolve::Generation;
using kolve::test::GaussSet;
using kolve::test::LocalField;

constexpr double kPi = 3.14159265358979323846;

// The coefficients' rates of the 14th generation at a year, from the table:
// the difference of the bracketing epochs per year, after 2025 the secular
// variation.  At an epoch, the interval that starts there.
GaussSet igrf14_rates(double year) {
  const kolve::test::Igrf14Table& t = kolve::test::igrf14_table();
  const std::size_t last = t.epochs.size() - 1;
  if (year >= t.epochs[last]) return t.sv;
  std::size_t e = static_cast<std::size_t>((year - t.epochs[0]) / 5.0);
  if (e >= last) e = last - 1;
  GaussSet r;
  const GaussSet& a = t.main[e];
  const GaussSet& b = t.main[e + 1];
  for (int n = 1; n <= 13; ++n)
    for (int m = 0; m <= n; ++m) {
      r.g[n][m] = (b.g[n][m] - a.g[n][m]) / 5.0;
      r.h[n][m] = (b.h[n][m] - a.h[n][m]) / 5.0;
    }
  r.nmax = a.nmax > b.nmax ? a.nmax : b.nmax;
  return r;
}

struct Angles {
  double dec, inc, horizontal, total;  // degrees, degrees, nT, nT
};
Angles angles_of(const LocalField& f) {
  const double h = std::hypot(f.north, f.east);
  return {std::atan2(f.east, f.north) * 180.0 / kPi, std::atan2(f.down, h) * 180.0 / kPi, h,
          std::sqrt(h * h + f.down * f.down)};
}

// Central difference of the model's field over +-dt years (inside one
// interval: the caller keeps year +- dt away from the epochs).
struct Reference {
  LocalField field, rate_analytic, rate_difference;
  double dec_rate, inc_rate, horizontal_rate, total_rate;
};
Reference reference(double lat, double lon, double height, double year) {
  const double dt = 1.0e-3;
  const auto& t = kolve::test::igrf14_table();
  Reference r;
  r.field = kolve::test::field_geodetic_nT(kolve::test::igrf14_model(t, year), lat, lon, height);
  r.rate_analytic = kolve::test::field_geodetic_nT(igrf14_rates(year), lat, lon, height);
  const LocalField a =
      kolve::test::field_geodetic_nT(kolve::test::igrf14_model(t, year + dt), lat, lon, height);
  const LocalField b =
      kolve::test::field_geodetic_nT(kolve::test::igrf14_model(t, year - dt), lat, lon, height);
  r.rate_difference = {(a.north - b.north) / (2 * dt), (a.east - b.east) / (2 * dt),
                       (a.down - b.down) / (2 * dt), 0.0};
  const Angles aa = angles_of(a), ab = angles_of(b);
  double ddec = aa.dec - ab.dec;
  if (ddec > 180.0) ddec -= 360.0;
  if (ddec < -180.0) ddec += 360.0;
  r.dec_rate = ddec / (2 * dt);
  r.inc_rate = (aa.inc - ab.inc) / (2 * dt);
  r.horizontal_rate = (aa.horizontal - ab.horizontal) / (2 * dt);
  r.total_rate = (aa.total - ab.total) / (2 * dt);
  return r;
}

const std::string kData = KOLVE_DATA_DIR;

// Random places, heights 0 to 800 km, dates 1950 to 2029 (kept 0.01 year
// away from the epochs, where the central difference would straddle two
// intervals): components and intensities within 0.1 nT/year, angles within
// 0.001 degree/year where the horizontal field is at least 1000 nT.
TEST(FieldChange, MatchesIndependentRatesOfThePublishedTable) {
  std::mt19937 rng(2026);
  std::uniform_real_distribution<double> ulat(-89.0, 89.0), ulon(-180.0, 360.0),
      uh(0.0, 800.0), uy(1950.0, 2029.0);
  kolve::FieldModelCache cache;
  int compared_angles = 0;
  for (int k = 0; k < 400; ++k) {
    double year = uy(rng);
    if (std::fmod(year - 1900.0, 5.0) < 0.01) year += 0.02;
    if (std::fmod(year - 1900.0, 5.0) > 4.99) year -= 0.02;
    const float lat = static_cast<float>(ulat(rng)), lon = static_cast<float>(ulon(rng));
    const float h = static_cast<float>(uh(rng)), y = static_cast<float>(year);
    SCOPED_TRACE(::testing::Message() << "lat " << lat << " lon " << lon << " h " << h << " year "
                                      << y);
    const FieldModel& model = cache.find(Generation::igrf14, kData, y);
    const FieldChange c = model.change(lat, lon, h);
    const Reference r = reference(lat, lon, h, y);
    // The two references agree (the coefficients are linear in time).
    ASSERT_NEAR(r.rate_analytic.north, r.rate_difference.north, 1e-3);
    ASSERT_NEAR(r.rate_analytic.down, r.rate_difference.down, 1e-3);
    EXPECT_NEAR(c.north * 1e5, r.rate_analytic.north, 0.1);
    EXPECT_NEAR(c.east * 1e5, r.rate_analytic.east, 0.1);
    EXPECT_NEAR(c.down * 1e5, r.rate_analytic.down, 0.1);
    EXPECT_NEAR(c.total * 1e5, r.total_rate, 0.1);
    EXPECT_NEAR(c.horizontal * 1e5, r.horizontal_rate, 0.1);
    if (std::hypot(r.field.north, r.field.east) >= 1000.0) {
      EXPECT_NEAR(c.dec, r.dec_rate, 1e-3);
      EXPECT_NEAR(c.inc, r.inc_rate, 1e-3);
      ++compared_angles;
    }
  }
  EXPECT_GT(compared_angles, 300);
}

// At an epoch the rate is that of the interval that starts there; just
// before it, that of the interval that ends there.  After the last epoch
// (2025) and in the extrapolated years up to 2035 it is the secular
// variation's.
TEST(FieldChange, EpochsAndExtrapolatedYears) {
  const float lat = 45.0f, lon = 10.0f, h = 0.0f;
  const struct {
    float year;
    double rates_year;  // the year whose interval gives the reference rates
  } cases[] = {
      {2020.0f, 2020.0}, {2019.99f, 2019.99}, {1950.0f, 1950.0}, {2025.0f, 2025.0},
      {2027.5f, 2027.5}, {2032.5f, 2032.5},   {2035.0f, 2035.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year);
    const auto model = FieldModel::create(Generation::igrf14, kData, c.year);
    const FieldChange got = model->change(lat, lon, h);
    const LocalField want = kolve::test::field_geodetic_nT(igrf14_rates(c.rates_year), lat, lon, h);
    EXPECT_NEAR(got.north * 1e5, want.north, 0.05);
    EXPECT_NEAR(got.east * 1e5, want.east, 0.05);
    EXPECT_NEAR(got.down * 1e5, want.down, 0.05);
  }
  // The two sides of an epoch differ (the test above would not tell them
  // apart otherwise).
  const auto at = FieldModel::create(Generation::igrf14, kData, 2020.0f)->change(lat, lon, h);
  const auto before = FieldModel::create(Generation::igrf14, kData, 2019.99f)->change(lat, lon, h);
  EXPECT_GT(std::fabs(at.down - before.down) * 1e5, 1.0);
}

// The legacy files: between epochs the difference of two files per year,
// after 2015 the 2015-20 secular variation, before 1945 the 1945-50
// interval extended back.
TEST(FieldChange, LegacyFilesRates) {
  namespace kt = kolve::test;
  auto file = [](const char* name) { return kt::read_gauss_file(kData + "/" + name); };
  auto per_year = [](const GaussSet& a, const GaussSet& b) {
    GaussSet r;
    r.nmax = a.nmax > b.nmax ? a.nmax : b.nmax;
    for (int n = 1; n <= 13; ++n)
      for (int m = 0; m <= n; ++m) {
        r.g[n][m] = (static_cast<float>(b.g[n][m]) - static_cast<double>(static_cast<float>(a.g[n][m]))) / 5.0;
        r.h[n][m] = (static_cast<float>(b.h[n][m]) - static_cast<double>(static_cast<float>(a.h[n][m]))) / 5.0;
      }
    return r;
  };
  const struct {
    float year;
    GaussSet rates;
  } cases[] = {
      {1987.3f, per_year(file("dgrf1985.dat"), file("dgrf1990.dat"))},
      {2012.0f, per_year(file("igrf2010.dat"), file("igrf2015.dat"))},
      {2016.6f, file("igrf2015s.dat")},
      {1940.0f, per_year(file("dgrf1945.dat"), file("dgrf1950.dat"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year);
    const auto model = FieldModel::create(Generation::legacy, kData, c.year);
    for (const float lat : {-60.0f, 0.0f, 35.0f, 80.0f}) {
      const FieldChange got = model->change(lat, 120.0f, 300.0f);
      const LocalField want = kt::field_geodetic_nT(c.rates, lat, 120.0, 300.0);
      EXPECT_NEAR(got.north * 1e5, want.north, 0.05) << lat;
      EXPECT_NEAR(got.east * 1e5, want.east, 0.05) << lat;
      EXPECT_NEAR(got.down * 1e5, want.down, 0.05) << lat;
    }
  }
}

// At a dip pole the horizontal field vanishes: the declination, and so its
// change, has no meaning (NaN); every other rate is finite.  The pole is
// found here by Newton's method on the independent double-precision field.
TEST(FieldChange, AtADipPoleTheDeclinationRateIsUndefined) {
  const double year = 2026.5;
  const GaussSet s = kolve::test::igrf14_model(kolve::test::igrf14_table(), year);
  double lat = 86.0, lon = 140.0;  // near the northern dip pole of the 2020s
  for (int it = 0; it < 30; ++it) {
    const LocalField f = kolve::test::field_geodetic_nT(s, lat, lon, 0.0);
    const double d = 1e-4;
    const LocalField fa = kolve::test::field_geodetic_nT(s, lat + d, lon, 0.0);
    const LocalField fo = kolve::test::field_geodetic_nT(s, lat, lon + d, 0.0);
    const double a11 = (fa.north - f.north) / d, a12 = (fo.north - f.north) / d;
    const double a21 = (fa.east - f.east) / d, a22 = (fo.east - f.east) / d;
    const double det = a11 * a22 - a12 * a21;
    lat -= (a22 * f.north - a12 * f.east) / det;
    lon -= (-a21 * f.north + a11 * f.east) / det;
  }
  const LocalField f = kolve::test::field_geodetic_nT(s, lat, lon, 0.0);
  ASSERT_LT(std::hypot(f.north, f.east), 1e-6);
  const auto model = FieldModel::create(Generation::igrf14, kData, static_cast<float>(year));
  const float flat = static_cast<float>(lat), flon = static_cast<float>(lon);
  const kolve::FieldComponents b = model->field(flat, flon, 0.0f);
  ASSERT_LT(std::hypot(b.north, b.east), kolve::kVanishingHorizontal) << "H " << std::hypot(b.north, b.east) * 1e5 << " nT";
  const FieldChange c = model->change(flat, flon, 0.0f);
  EXPECT_TRUE(std::isnan(c.dec));
  for (const float v : {c.north, c.east, c.down, c.total, c.horizontal, c.inc})
    EXPECT_TRUE(std::isfinite(v)) << v;
  // A degree away the declination's rate is an ordinary number.
  EXPECT_TRUE(std::isfinite(model->change(flat - 1.0f, flon, 0.0f).dec));
}

// The second form, given the field, is the first.
TEST(FieldChange, GivenTheFieldSameBits) {
  const auto model = FieldModel::create(Generation::legacy, kData, 2016.6f);
  const FieldChange a = model->change(-11.95f, 283.13f, 300.0f);
  const FieldChange b = model->change(-11.95f, 283.13f, 300.0f, model->field(-11.95f, 283.13f, 300.0f));
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  const FieldChange n = model->change(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f);
  EXPECT_TRUE(std::isnan(n.north));
}

}  // namespace
