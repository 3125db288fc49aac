// Map series evaluation: exact results for sets with a single non-zero
// coefficient, the no-trend twin, and agreement with an independent
// double-precision sum of the series on the sample coefficient sets.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "port/map_series.h"
#include "port/readkolvecof.h"
#include "base/legacy_constants.h"
#include "support/test_support.h"

namespace {

using kolve::fout;
using kolve::fout1;
using kolve::gamma1;
using kolve::gamma2;
using Set1064 = std::array<float, 1064>;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

// A layout of the general evaluators: harmonics, the sin(modip) powers per
// longitude order, number of spatial functions and block length.
struct Layout {
  int iharm;
  std::vector<int> nq;
  int m;
  int mm;
};

const Layout kFixed{6, {11, 11, 8, 4, 1, 0, 0, 0, 0}, 76, 13};

// The series straight from its definition, in double precision:
//   sum over i of f_i(modip, lat, lon) * A_i(hour),
//   A_i = c_i + sum_h (s_ih sin(hT) + c_ih cos(hT)) [+ t_i xmin],
// with T = (15 hour - 180) degrees and xmin = 60 (hour - tov) + 720.  The
// spatial functions are 1, sin(mu)^p, then sin(mu)^p cos(lat)^k cos(k lon)
// and ... sin(k lon) for each longitude order k.  Harmonics and powers come
// from sin/cos/pow directly, not from any recursion.
double reference(const Layout& lay, const float* sfe, bool trend, double mu, double lat,
                 double lon, double hour, double tov) {
  const double t = (15.0 * hour - 180.0) * kDeg;
  const double xmin = 60.0 * (hour - tov) + 720.0;
  auto weight = [&](int i) {  // i is 1-based
    const float* b = sfe + (i - 1) * lay.mm;
    double a = b[0];
    for (int h = 1; h <= lay.iharm; ++h) {
      a += double(b[2 * h - 1]) * std::sin(h * t) + double(b[2 * h]) * std::cos(h * t);
    }
    if (trend) a += double(sfe[lay.m * lay.mm + i - 1]) * xmin;
    return a;
  };
  const double sm = std::sin(mu * kDeg), cl = std::cos(lat * kDeg);
  int i = 1;
  double v = weight(i);
  for (int p = 1; p <= lay.nq[0]; ++p) v += std::pow(sm, p) * weight(++i);
  for (int k = 1; k < static_cast<int>(lay.nq.size()); ++k) {
    for (int p = 0; p <= lay.nq[k]; ++p) {
      const double f = std::pow(sm, p) * std::pow(cl, k);
      v += f * std::cos(k * lon * kDeg) * weight(++i);
      v += f * std::sin(k * lon * kDeg) * weight(++i);
    }
  }
  EXPECT_EQ(i, lay.m) << "layout table inconsistent";
  return v;
}

struct Place {
  float mu, lat, lon;
};
const Place kPlaces[] = {{0.0f, 0.0f, 0.0f},       {-4.3f, -11.95f, 283.13f},
                         {25.0f, 30.0f, 120.0f},   {-55.0f, -62.5f, 77.7f},
                         {60.0f, 70.0f, -170.0f},  {-89.0f, -11.95f, 283.13f},
                         {12.5f, 5.0f, 719.0f}};
const float kHours[] = {-12.0f, -7.25f, -0.75f, 0.0f, 5.5f, 12.0f, 13.75f, 17.0f, 30.0f};

const char* kSampleNames[] = {"foF2", "hmF2", "B0", "B1"};

Set1064 read_sample(int isel) {
  Set1064 ff{};
  kolve::set_kolve_directory(kolve::test::data_dir().string());
  const bool ok = kolve::readkolvecof(isel, 20160523, 1200, 1064, ff);
  kolve::set_kolve_directory("");
  EXPECT_TRUE(ok) << "sample set " << isel << " missing";
  return ff;
}

// A set with one non-zero value at 1-based position pos.
Set1064 single(int pos, float value) {
  Set1064 ff{};
  ff[static_cast<std::size_t>(pos - 1)] = value;
  return ff;
}

TEST(MapSeries, ConstantTermAloneGivesItsValueEverywhere) {
  const Set1064 ff = single(1, 7.12345678f);
  for (const Place& p : kPlaces) {
    for (float h : kHours) {
      SCOPED_TRACE("modip " + std::to_string(p.mu) + " hour " + std::to_string(h));
      EXPECT_EQ(fout1(p.mu, p.lat, p.lon, h, 12.0f, ff), 7.12345678f);
    }
  }
}

TEST(MapSeries, TrendTermAloneIsCoefficientTimesMinutes) {
  // 60 (hour - tov) + 720 is a whole number for quarter hours, so the 32-bit
  // product is the correctly rounded value of the exact product.
  const float t = 1.23456789e-3f;
  const Set1064 ff = single(989, t);
  for (float tov : {12.0f, 0.0f, 13.5f}) {
    for (float h : kHours) {
      SCOPED_TRACE("tov " + std::to_string(tov) + " hour " + std::to_string(h));
      const double minutes = 60.0 * (double(h) - double(tov)) + 720.0;
      EXPECT_EQ(fout1(-4.3f, -11.95f, 283.13f, h, tov, ff), static_cast<float>(double(t) * minutes));
    }
  }
  // At hour = tov the time variable is 720 whatever the place.
  EXPECT_EQ(fout1(33.0f, 44.0f, 55.0f, 13.5f, 13.5f, ff), t * 720.0f);
}

TEST(MapSeries, AtNoonEverySineVanishesAndEveryCosineIsOne) {
  // Function 1 with its constant and all six sine/cosine pairs, values whose
  // sums are exact: at hour 12 the result is the constant plus the cosine
  // coefficients, to the bit.
  Set1064 ff{};
  const float block[13] = {4.0f, 100.0f, 0.5f, -200.0f, 0.25f, 300.0f, -0.125f,
                           400.0f, 1.0f, 500.0f, 2.0f, 600.0f, -4.0f};
  std::array<float, 988> ff988{};
  for (int n = 0; n < 13; ++n) ff[static_cast<std::size_t>(n)] = ff988[static_cast<std::size_t>(n)] = block[n];
  const float want = 4.0f + 0.5f + 0.25f - 0.125f + 1.0f + 2.0f - 4.0f;
  for (const Place& p : kPlaces) {
    EXPECT_EQ(fout1(p.mu, p.lat, p.lon, 12.0f, 12.0f, ff), want);
    EXPECT_EQ(fout(p.mu, p.lat, p.lon, 12.0f, ff988), want);
  }
  // A sine coefficient alone gives exactly zero at noon.
  EXPECT_EQ(fout1(10.0f, 20.0f, 30.0f, 12.0f, 12.0f, single(2, 5.0f)), 0.0f);
}

TEST(MapSeries, FirstSineOfSinModipIsSinMuTimesSinT) {
  // sfe(15) is the sine coefficient of harmonic 1 of function 2 = sin(modip).
  // The series reduces to the 64-bit product of the 32-bit sin(T) and the
  // 32-bit sin(modip), rounded to 32 bits.
  const Set1064 ff = single(15, 1.0f);
  const float umr = kolve::kUmr32;
  for (const Place& p : kPlaces) {
    for (float h : kHours) {
      SCOPED_TRACE("modip " + std::to_string(p.mu) + " hour " + std::to_string(h));
      const float hou = (15.0f * h - 180.0f) * umr;
      const float want = static_cast<float>(double(std::sin(hou)) * double(std::sin(p.mu * umr)));
      const float got = fout1(p.mu, p.lat, p.lon, h, 12.0f, ff);
      EXPECT_EQ(got, want);
      EXPECT_NEAR(got, std::sin(p.mu * kDeg) * std::sin((15.0 * h - 180.0) * kDeg), 2e-6);
    }
  }
}

TEST(MapSeries, ZeroModipLeavesOnlyTheTermsWithoutSinModip) {
  // With sin(modip) = 0 every function with a power p > 0 drops out: the
  // value is that of the set with those coefficients removed, to the bit.
  const Set1064 full = read_sample(0);
  Set1064 p0 = full;
  auto clear = [&p0](int i) {
    for (int n = 1; n <= 13; ++n) p0[static_cast<std::size_t>((i - 1) * 13 + n - 1)] = 0.0f;
    p0[static_cast<std::size_t>(988 + i - 1)] = 0.0f;
  };
  for (int i = 2; i <= 12; ++i) clear(i);  // sin(modip)^1..11
  // Order k: the pair with p = 0 stays, the pairs with p >= 1 go.
  const int nq[9] = {11, 11, 8, 4, 1, 0, 0, 0, 0};
  int i = 12;
  for (int k = 1; k <= 8; ++k) {
    for (int p = 0; p <= nq[k]; ++p) {
      i += 2;
      if (p > 0) {
        clear(i - 1);
        clear(i);
      }
    }
  }
  ASSERT_EQ(i, 76);
  for (const Place& p : kPlaces) {
    for (float h : kHours) {
      SCOPED_TRACE("lat " + std::to_string(p.lat) + " hour " + std::to_string(h));
      EXPECT_EQ(fout1(0.0f, p.lat, p.lon, h, 12.0f, full), fout1(0.0f, p.lat, p.lon, h, 12.0f, p0));
    }
  }
  EXPECT_NE(fout1(5.0f, 20.0f, 30.0f, 3.0f, 12.0f, full), fout1(5.0f, 20.0f, 30.0f, 3.0f, 12.0f, p0));
}

TEST(MapSeries, NoTrendTwinEqualsTrendEvaluatorWithZeroTrend) {
  const Set1064 full = read_sample(0);
  Set1064 notrend = full;
  for (std::size_t n = 988; n < 1064; ++n) notrend[n] = 0.0f;
  std::array<float, 988> first{};
  for (std::size_t n = 0; n < 988; ++n) first[n] = full[n];
  for (const Place& p : kPlaces) {
    for (float h : kHours) {
      SCOPED_TRACE("modip " + std::to_string(p.mu) + " hour " + std::to_string(h));
      EXPECT_EQ(fout(p.mu, p.lat, p.lon, h, first), fout1(p.mu, p.lat, p.lon, h, 12.0f, notrend));
    }
  }
  // The trend does change fout1 away from the reference minute.
  EXPECT_NE(fout1(0.0f, 0.0f, 0.0f, 17.0f, 12.0f, full), fout1(0.0f, 0.0f, 0.0f, 17.0f, 12.0f, notrend));
}

TEST(MapSeries, SampleSetsAgreeWithIndependentDoubleSum) {
  for (int isel = 0; isel < 4; ++isel) {
    const Set1064 ff = read_sample(isel);
    for (const Place& p : kPlaces) {
      for (float h : kHours) {
        for (float tov : {12.0f, 6.0f}) {
          SCOPED_TRACE(std::string(kSampleNames[isel]) + " modip " + std::to_string(p.mu) + " lat " +
                       std::to_string(p.lat) + " lon " + std::to_string(p.lon) + " hour " +
                       std::to_string(h) + " tov " + std::to_string(tov));
          const double want = reference(kFixed, ff.data(), true, p.mu, p.lat, p.lon, h, tov);
          const float got = fout1(p.mu, p.lat, p.lon, h, tov, ff);
          EXPECT_NEAR(got, want, 1e-6 * std::fabs(want));
          std::array<float, 988> first{};
          for (std::size_t n = 0; n < 988; ++n) first[n] = ff[n];
          const double want0 = reference(kFixed, ff.data(), false, p.mu, p.lat, p.lon, h, tov);
          EXPECT_NEAR(fout(p.mu, p.lat, p.lon, h, first), want0, 1e-6 * std::fabs(want0));
        }
      }
    }
  }
}

TEST(MapSeries, GeneralEvaluatorsFollowTheirLayoutArguments) {
  // A small layout: 2 harmonics, orders 0..2 with powers up to 2, 1 and 0:
  // 1 + 2 + 2*(2 + 1) = 9 functions of 5 coefficients, then 9 trend terms.
  const Layout lay{2, {2, 1, 0}, 9, 5};
  std::array<float, 54> sfe{};
  for (std::size_t n = 0; n < sfe.size(); ++n) {
    // Distinct, non-zero, of both signs; the trend terms small.
    const float v = static_cast<float>((n % 7) + 1) * ((n % 2) ? -0.37f : 0.53f);
    sfe[n] = n < 45 ? v : v * 1e-3f;
  }
  for (const Place& p : kPlaces) {
    for (float h : kHours) {
      SCOPED_TRACE("modip " + std::to_string(p.mu) + " hour " + std::to_string(h));
      const double want2 = reference(lay, sfe.data(), true, p.mu, p.lat, p.lon, h, 12.0);
      const double want1 = reference(lay, sfe.data(), false, p.mu, p.lat, p.lon, h, 12.0);
      // The coefficients here are all of order 1, so the rounding of the
      // 32-bit angle k lon umr (about 1e-7 k lon radians) shows beyond one
      // turn of longitude: the tolerance grows with |lon|.
      const double scale = 1.0 + std::fabs(p.lon) / 360.0;
      EXPECT_NEAR(gamma2(p.mu, p.lat, p.lon, h, 12.0f, lay.iharm, lay.nq.data(), 3, lay.m, lay.mm,
                         54, sfe.data()),
                  want2, 2e-6 * (1.0 + std::fabs(want2)) * scale);
      EXPECT_NEAR(gamma1(p.mu, p.lat, p.lon, h, lay.iharm, lay.nq.data(), 3, lay.m, lay.mm, 45,
                         sfe.data()),
                  want1, 2e-6 * (1.0 + std::fabs(want1)) * scale);
    }
  }
}

TEST(MapSeries, NotANumberPropagates) {
  const Set1064 ff = single(1, 3.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_TRUE(std::isnan(fout1(nan, 0.0f, 0.0f, 0.0f, 12.0f, ff)));
  EXPECT_TRUE(std::isnan(fout1(0.0f, nan, 0.0f, 0.0f, 12.0f, ff)));
  EXPECT_TRUE(std::isnan(fout1(0.0f, 0.0f, inf, 0.0f, 12.0f, ff)));
  EXPECT_TRUE(std::isnan(fout1(0.0f, 0.0f, 0.0f, nan, 12.0f, ff)));
  std::array<float, 988> f988{};
  f988[0] = 3.0f;
  EXPECT_TRUE(std::isnan(fout(0.0f, 0.0f, 0.0f, inf, f988)));
}

}  // namespace
