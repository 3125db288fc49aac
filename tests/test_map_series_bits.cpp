// Map series, bit for bit: the library's evaluators against a plain,
// step-by-step evaluation written out here, on random coefficient sets,
// random layouts, random places and hours, and the four sample sets.
//
// The evaluation below follows the arithmetic of the series literally: one
// spatial function at a time, its diurnal weight built in 64 bits from the
// constant, then for each harmonic the sine term added before the cosine
// term, then the 32-bit trend product widened; then the sum over the spatial
// functions in their fixed order.  Any faster evaluation must give the very
// same 32-bit result, so the comparison is of the bit patterns (memcmp), not
// of values within a tolerance.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kolvemap/map_series.h"
#include "port/map_series.h"
#include "port/readkolvecof.h"
#include "base/legacy_constants.h"
#include "support/test_support.h"

namespace {

using Set1064 = std::array<float, 1064>;
using Set988 = std::array<float, 988>;

// ---- The plain evaluation ---------------------------------------------------
// Arrays are kept 1-based (element 0 unused) so that every index reads as in
// the formulas.

struct Layout {
  int iharm;
  int nq[10];  // nq[1..k1]
  int k1;
  int m;
  int mm;
};

float plain_series(bool trend, float smodip, float slat, float slong, float hour, float tov,
                   const Layout& lay, const float* sfe1 /* sfe1[1..m3] */) {
  const float umr = kolve::kUmr32;
  const int iharm = lay.iharm, k1 = lay.k1, m = lay.m, mm = lay.mm;
  const int* nq = lay.nq;
  double s[13], c[13], coef[101], sum;
  float xsinx[14], hou, xmin = 0.0f, ss, s3, s0, s1, s2;
  int np, mmm = 0;

  if (trend) {
    xmin = hour - tov;
    xmin = xmin * 60.0f;
    xmin = xmin + 720.0f;
  }
  hou = 15.0f * hour;
  hou = hou - 180.0f;
  hou = hou * umr;
  s[1] = static_cast<double>(std::sin(hou));
  c[1] = static_cast<double>(std::cos(hou));
  for (int h = 2; h <= iharm; ++h) {
    const double ch = c[h - 1] * c[1] - s[h - 1] * s[1];
    const double sh = c[h - 1] * s[1] + s[h - 1] * c[1];
    c[h] = ch;
    s[h] = sh;
  }
  if (trend) mmm = m * mm;
  for (int i = 1; i <= m; ++i) {
    const int mi = (i - 1) * mm;
    coef[i] = static_cast<double>(sfe1[mi + 1]);
    for (int h = 1; h <= iharm; ++h) {
      const double sine_term = static_cast<double>(sfe1[mi + 2 * h]) * s[h];
      coef[i] = coef[i] + sine_term;
      const double cosine_term = static_cast<double>(sfe1[mi + 2 * h + 1]) * c[h];
      coef[i] = coef[i] + cosine_term;
    }
    if (trend) {
      const float t32 = sfe1[mmm + i] * xmin;
      coef[i] = coef[i] + static_cast<double>(t32);
    }
  }
  sum = coef[1];
  ss = std::sin(smodip * umr);
  s3 = ss;
  xsinx[1] = 1.0f;
  for (int j = 1; j <= nq[1]; ++j) {
    sum = sum + coef[1 + j] * static_cast<double>(ss);
    xsinx[j + 1] = ss;
    ss = ss * s3;
  }
  xsinx[nq[1] + 2] = ss;
  np = nq[1] + 1;
  ss = std::cos(slat * umr);
  s3 = ss;
  for (int j = 2; j <= k1; ++j) {
    const float order = static_cast<float>(j - 1);
    s0 = order * slong;
    s0 = s0 * umr;
    s1 = std::cos(s0);
    s2 = std::sin(s0);
    for (int l = 1; l <= nq[j] + 1; ++l) {
      np = np + 1;
      double t = coef[np] * static_cast<double>(xsinx[l]);
      t = t * static_cast<double>(ss);
      t = t * static_cast<double>(s1);
      sum = sum + t;
      np = np + 1;
      t = coef[np] * static_cast<double>(xsinx[l]);
      t = t * static_cast<double>(ss);
      t = t * static_cast<double>(s2);
      sum = sum + t;
    }
    ss = ss * s3;
  }
  return static_cast<float>(sum);
}

const Layout kFixed{6, {0, 11, 11, 8, 4, 1, 0, 0, 0, 0}, 9, 76, 13};

float plain_fout1(float xmodip, float xlati, float xlongi, float ut, float tov, const Set1064& ff) {
  std::vector<float> one(ff.size() + 1, 0.0f);
  std::memcpy(one.data() + 1, ff.data(), sizeof(float) * ff.size());
  return plain_series(true, xmodip, xlati, xlongi, ut, tov, kFixed, one.data());
}

float plain_fout(float xmodip, float xlati, float xlongi, float ut, const Set988& ff) {
  std::vector<float> one(ff.size() + 1, 0.0f);
  std::memcpy(one.data() + 1, ff.data(), sizeof(float) * ff.size());
  return plain_series(false, xmodip, xlati, xlongi, ut, 0.0f, kFixed, one.data());
}

// ---- Inputs -----------------------------------------------------------------

std::uint32_t bits(float x) {
  std::uint32_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

// A coefficient: random sign, mantissa and decimal exponent from -4 to 3, so
// that terms of very different size meet in the sums and the order of the
// additions shows in the last bit; now and then an exact zero.
float random_coefficient(std::mt19937& rng) {
  std::uniform_real_distribution<float> mant(-1.0f, 1.0f);
  std::uniform_int_distribution<int> expo(-4, 3);
  std::uniform_int_distribution<int> zero(0, 49);
  if (zero(rng) == 0) return 0.0f;
  return mant(rng) * std::pow(10.0f, static_cast<float>(expo(rng)));
}

struct Place {
  float modip, lat, lon, hour, tov;
};

// Places anywhere (longitude over two turns either way), hours in the report
// window and well outside it, times of validity on the hour and between.
Place random_place(std::mt19937& rng) {
  std::uniform_real_distribution<float> lat(-90.0f, 90.0f);
  std::uniform_real_distribution<float> lon(-720.0f, 720.0f);
  std::uniform_real_distribution<float> window(-12.0f, 17.0f);
  std::uniform_real_distribution<float> outside(-200.0f, 200.0f);
  std::uniform_real_distribution<float> tov(0.0f, 24.0f);
  std::uniform_int_distribution<int> pick(0, 9);
  Place p;
  p.modip = lat(rng);
  p.lat = lat(rng);
  p.lon = lon(rng);
  const int k = pick(rng);
  if (k < 6) {
    p.hour = window(rng);
  } else if (k < 8) {
    p.hour = -12.0f + 0.25f * static_cast<float>(std::uniform_int_distribution<int>(0, 116)(rng));
  } else {
    p.hour = outside(rng);
  }
  p.tov = pick(rng) < 5 ? 12.0f : tov(rng);
  return p;
}

// Places that sit on special values of the series: the equator of modified
// dip, the poles, noon (zero diurnal angle), hour equal to the time of
// validity, longitude 0 and whole turns, and the driver's place.
std::vector<Place> special_places() {
  return {
      {0.0f, 0.0f, 0.0f, 12.0f, 12.0f},       {90.0f, 90.0f, 360.0f, 0.0f, 12.0f},
      {-90.0f, -90.0f, -720.0f, 17.0f, 12.0f}, {0.0f, 45.0f, 180.0f, 12.0f, 12.0f},
      {-4.3f, -11.95f, 283.13f, -12.0f, 12.0f}, {-4.3f, -11.95f, 283.13f, 5.75f, 12.0f},
      {30.0f, 60.0f, -90.0f, 3.0f, 3.0f},     {-60.0f, 10.0f, 720.0f, 24.0f, 0.0f},
      {1e-3f, -1e-3f, 1e-3f, -1000.0f, 12.0f}, {45.0f, 45.0f, 45.0f, 1000.0f, 12.0f},
  };
}

Set1064 random_set(std::mt19937& rng) {
  Set1064 ff;
  for (float& v : ff) v = random_coefficient(rng);
  return ff;
}

Set988 first988(const Set1064& ff) {
  Set988 f;
  std::memcpy(f.data(), ff.data(), sizeof(float) * f.size());
  return f;
}

Set1064 sample_set(int isel) {
  Set1064 ff{};
  kolve::set_kolve_directory(kolve::test::data_dir().string());
  const bool ok = kolve::readkolvecof(isel, 20160523, 1200, 1064, ff);
  kolve::set_kolve_directory("");
  EXPECT_TRUE(ok) << "sample set " << isel << " not read";
  return ff;
}

// Compares one place on one set through all four entry points; the general
// evaluators are called with the fixed layout.
void expect_same_everywhere(const Set1064& ff, const Place& p) {
  static constexpr int qf[9] = {11, 11, 8, 4, 1, 0, 0, 0, 0};
  const Set988 f988 = first988(ff);
  const float want2 = plain_fout1(p.modip, p.lat, p.lon, p.hour, p.tov, ff);
  const float want1 = plain_fout(p.modip, p.lat, p.lon, p.hour, f988);
  const float got_fout1 = kolve::fout1(p.modip, p.lat, p.lon, p.hour, p.tov, ff);
  const float got_gamma2 =
      kolve::gamma2(p.modip, p.lat, p.lon, p.hour, p.tov, 6, qf, 9, 76, 13, 1064, ff.data());
  const float got_fout = kolve::fout(p.modip, p.lat, p.lon, p.hour, f988);
  const float got_gamma1 =
      kolve::gamma1(p.modip, p.lat, p.lon, p.hour, 6, qf, 9, 76, 13, 988, f988.data());
  // The same through caches the caller owns: one kept over every call of
  // this thread, and a fresh one.
  thread_local kolve::MapSeriesCache kept;
  kolve::MapSeriesCache fresh;
  const float got_kept = kolve::fout1(kept, p.modip, p.lat, p.lon, p.hour, p.tov, ff);
  const float got_fresh = kolve::fout1(fresh, p.modip, p.lat, p.lon, p.hour, p.tov, ff);
  const float got_kept1 = kolve::fout(kept, p.modip, p.lat, p.lon, p.hour, f988);
  auto show = [&](const char* what, float want, float got) {
    return ::testing::Message()
           << what << " at modip " << p.modip << " lat " << p.lat << " lon " << p.lon << " hour "
           << p.hour << " tov " << p.tov << ": wanted " << std::hexfloat << want << " (0x"
           << std::hex << bits(want) << "), got " << std::hexfloat << got << " (0x" << std::hex
           << bits(got) << ")";
  };
  EXPECT_TRUE(same_bits(want2, got_fout1)) << show("fout1", want2, got_fout1);
  EXPECT_TRUE(same_bits(want2, got_gamma2)) << show("gamma2", want2, got_gamma2);
  EXPECT_TRUE(same_bits(want1, got_fout)) << show("fout", want1, got_fout);
  EXPECT_TRUE(same_bits(want1, got_gamma1)) << show("gamma1", want1, got_gamma1);
  EXPECT_TRUE(same_bits(want2, got_kept)) << show("fout1, kept cache", want2, got_kept);
  EXPECT_TRUE(same_bits(want2, got_fresh)) << show("fout1, fresh cache", want2, got_fresh);
  EXPECT_TRUE(same_bits(want1, got_kept1)) << show("fout, kept cache", want1, got_kept1);
}

// ---- Tests ------------------------------------------------------------------

// The plain evaluation itself, checked against values derived by hand from
// the definition of the series, so that the comparisons below rest on a
// correct yardstick and not only on agreement.
TEST(MapSeriesBits, PlainEvaluationMatchesHandDerivedCases) {
  const float umr = kolve::kUmr32;
  struct Case {
    const char* what;
    int index;  // 0-based position of the single non-zero coefficient
    float value;
    Place p;
    float want;
  };
  const float mu = 30.0f, lat = 50.0f, lon = 100.0f;
  const float smu = std::sin(mu * umr), clat = std::cos(lat * umr);
  const float hou7 = (15.0f * 7.0f - 180.0f) * umr;
  const Case cases[] = {
      {"constant term", 0, 2.5f, {mu, lat, lon, 7.0f, 12.0f}, 2.5f},
      // Trend alone: coefficient times (60 (hour - tov) + 720), formed in 32 bits.
      {"trend of function 1", 988, 0.125f, {mu, lat, lon, 7.0f, 12.0f}, 0.125f * 420.0f},
      // Sine of harmonic 1 of function 2 (sin(modip)^1).
      {"sin T of sin(modip)", 14, 1.0f, {mu, lat, lon, 7.0f, 12.0f},
       static_cast<float>(static_cast<double>(std::sin(hou7)) * static_cast<double>(smu))},
      // Cosine of harmonic 1 at noon: cos 0 = 1, so the value of function 2.
      {"cos T at noon", 15, 1.0f, {mu, lat, lon, 12.0f, 12.0f}, smu},
      // Function 13: cos(lat) cos(lon), constant term.
      {"cos lat cos lon", 12 * 13, 1.0f, {mu, lat, lon, 7.0f, 12.0f},
       static_cast<float>(static_cast<double>(clat) * static_cast<double>(std::cos(lon * umr)))},
      // Function 14: cos(lat) sin(lon).
      {"cos lat sin lon", 13 * 13, 1.0f, {mu, lat, lon, 7.0f, 12.0f},
       static_cast<float>(static_cast<double>(clat) * static_cast<double>(std::sin(lon * umr)))},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Set1064 ff{};
    ff[static_cast<std::size_t>(k.index)] = k.value;
    const float got = plain_fout1(k.p.modip, k.p.lat, k.p.lon, k.p.hour, k.p.tov, ff);
    EXPECT_EQ(got, k.want);
  }

  // Harmonic 6 from the angle-addition recursion against the cosine of 6T
  // directly: only the 32-bit rounding of sin T and cos T shows.
  Set1064 ff{};
  ff[12] = 1.0f;  // cosine coefficient of harmonic 6 of function 1
  const float hour = 5.3f;
  const float hou = (15.0f * hour - 180.0f) * umr;
  EXPECT_NEAR(plain_fout1(0.0f, 0.0f, 0.0f, hour, 12.0f, ff), std::cos(6.0 * double(hou)), 1e-6);
}

// Many random sets, every value random, at random and special places: all
// four entry points give the bits of the plain evaluation.
TEST(MapSeriesBits, RandomSetsAndPlacesBitForBit) {
  std::mt19937 rng(20160523);
  const std::vector<Place> specials = special_places();
  for (int set = 0; set < 300; ++set) {
    const Set1064 ff = random_set(rng);
    for (int n = 0; n < 40; ++n) expect_same_everywhere(ff, random_place(rng));
    for (const Place& p : specials) expect_same_everywhere(ff, p);
    if (::testing::Test::HasFailure()) break;  // one set's failures are enough to read
  }
}

// Sets that make the order of the 64-bit operations show in the 32-bit
// result.  With ordinary coefficients two orders of the same additions
// differ only in the last bits of a 64-bit value, which the final rounding
// to 32 bits nearly always hides; these sets cancel large terms so that the
// 64-bit rounding errors become the leading bits of the result.
//
// Cancelling weights: every spatial function gets a large constant term
// B_i = 2^k xmin and the trend coefficient -2^k, so that the 32-bit trend
// product is exactly -B_i and the weight keeps only the rounding errors of
// adding the diurnal terms to B_i, in their order (sine before cosine,
// harmonic by harmonic, trend last).
TEST(MapSeriesBits, CancellingWeightsShowTheOrderOfTheDiurnalSums) {
  std::mt19937 rng(13);
  std::uniform_int_distribution<int> expo(20, 40), sign(0, 1);
  for (int n = 0; n < 3000; ++n) {
    const Place p = random_place(rng);
    const float xmin = (p.hour - p.tov) * 60.0f + 720.0f;
    if (!std::isfinite(xmin) || xmin == 0.0f) continue;
    Set1064 ff = random_set(rng);
    for (int i = 0; i < 76; ++i) {
      const float t = std::ldexp(sign(rng) ? 1.0f : -1.0f, expo(rng));
      ff[static_cast<std::size_t>(13 * i)] = t * xmin;
      ff[static_cast<std::size_t>(988 + i)] = -t;
    }
    expect_same_everywhere(ff, p);
    if (::testing::Test::HasFailure()) break;
  }
}

// Cancelling series: large constant terms everywhere, and the weight of
// function 1 chosen (from two plain evaluations) to cancel the whole sum
// down to its rounding errors, so that the order of the products of each
// term and of the additions over the spatial functions shows.  No trend, so
// that the 988-value twin sees the same set.
TEST(MapSeriesBits, CancellingSeriesShowTheOrderOfTheSpatialSum) {
  std::mt19937 rng(1064);
  std::uniform_real_distribution<float> big(0.5f, 1.0f);
  std::uniform_int_distribution<int> expo(25, 40), sign(0, 1);
  int informative = 0;
  for (int n = 0; n < 3000; ++n) {
    const Place p = random_place(rng);
    Set1064 ff = random_set(rng);
    for (int i = 988; i < 1064; ++i) ff[static_cast<std::size_t>(i)] = 0.0f;
    for (int i = 1; i < 76; ++i) {
      ff[static_cast<std::size_t>(13 * i)] =
          std::ldexp(sign(rng) ? big(rng) : -big(rng), expo(rng));
    }
    // Function 1: no diurnal terms but the cosine of harmonic 1, which
    // takes the second correction.
    for (int k = 0; k < 13; ++k) ff[static_cast<std::size_t>(k)] = 0.0f;
    const float rest = plain_fout1(p.modip, p.lat, p.lon, p.hour, p.tov, ff);
    ff[0] = -rest;
    const float residual = plain_fout1(p.modip, p.lat, p.lon, p.hour, p.tov, ff);
    const float c1 = std::cos((15.0f * p.hour - 180.0f) * kolve::kUmr32);
    if (std::isfinite(residual) && std::fabs(c1) > 0.1f) ff[2] = -residual / c1;
    const float left = plain_fout1(p.modip, p.lat, p.lon, p.hour, p.tov, ff);
    if (std::isfinite(rest) && std::fabs(left) < 1e-6f * std::fabs(rest)) ++informative;
    expect_same_everywhere(ff, p);
    if (::testing::Test::HasFailure()) break;
  }
  // The construction must really have cancelled most of the sums, or the
  // comparisons above would not see the order of the operations.
  EXPECT_GT(informative, 2000);
}

// The four sample sets at the driver's place over the report window (every
// quarter hour from -12 to 17) and at random places.
TEST(MapSeriesBits, SampleSetsBitForBit) {
  std::mt19937 rng(1200);
  for (int isel = 0; isel < 4; ++isel) {
    SCOPED_TRACE("sample set " + std::to_string(isel));
    const Set1064 ff = sample_set(isel);
    for (int q = 0; q <= 116; ++q) {
      const float hour = -12.0f + 0.25f * static_cast<float>(q);
      expect_same_everywhere(ff, {-4.3f, -11.95f, 283.13f, hour, 12.0f});
    }
    for (int n = 0; n < 2000; ++n) expect_same_everywhere(ff, random_place(rng));
    for (const Place& p : special_places()) expect_same_everywhere(ff, p);
  }
}

// The evaluators may keep work between calls (a set made ready for the
// arithmetic, the sines and cosines of the last place), but never at the cost
// of a bit: every change of anything a result depends on must show.  Each
// step below changes one thing by the smallest amount and compares with the
// plain evaluation.
TEST(MapSeriesBits, NothingKeptBetweenCallsGoesStale) {
  std::mt19937 rng(4);
  Set1064 ff = random_set(rng);
  Place p{12.5f, -33.25f, 101.75f, 3.5f, 12.0f};
  auto check = [&](const char* what) {
    SCOPED_TRACE(what);
    expect_same_everywhere(ff, p);
  };
  check("first call");
  check("same call again");
  // One coefficient of the same array changed in place, in every part of a
  // block (constant, sine, cosine, last harmonic) and in the trend.
  for (int index : {0, 1, 2, 12, 13 * 37 + 5, 13 * 75 + 12, 988, 1063}) {
    SCOPED_TRACE(::testing::Message() << "coefficient " << index);
    float& v = ff[static_cast<std::size_t>(index)];
    v = std::nextafter(v, 1e30f);
    check("changed in place");
    v = -v;
    check("sign changed in place");
  }
  // The place changed by one unit in the last place, one coordinate at a
  // time, and back.
  for (float Place::*coord : {&Place::modip, &Place::lat, &Place::lon}) {
    const float was = p.*coord;
    p.*coord = std::nextafter(was, 1e30f);
    check("coordinate one unit up");
    p.*coord = was;
    check("coordinate back");
  }
  // Minus zero and zero are different inputs to the sines.
  p.lon = 0.0f;
  check("longitude +0");
  p.lon = -0.0f;
  check("longitude -0");

  // More sets in turn than are likely to be kept, copies of one set at other
  // addresses, and the 988-value twin over the first values of a larger set.
  std::vector<Set1064> sets;
  for (int k = 0; k < 7; ++k) sets.push_back(random_set(rng));
  sets.push_back(sets[2]);
  for (int round = 0; round < 3; ++round) {
    for (std::size_t k = 0; k < sets.size(); ++k) {
      SCOPED_TRACE(::testing::Message() << "set " << k << " round " << round);
      expect_same_everywhere(sets[k], random_place(rng));
    }
  }
  // gamma1 and gamma2 on the very same memory: with and without trend.
  static constexpr int qf[9] = {11, 11, 8, 4, 1, 0, 0, 0, 0};
  for (int n = 0; n < 5; ++n) {
    const Place q = random_place(rng);
    const float want2 = plain_fout1(q.modip, q.lat, q.lon, q.hour, q.tov, ff);
    const float want1 = plain_fout(q.modip, q.lat, q.lon, q.hour, first988(ff));
    const float got2 =
        kolve::gamma2(q.modip, q.lat, q.lon, q.hour, q.tov, 6, qf, 9, 76, 13, 1064, ff.data());
    const float got1 =
        kolve::gamma1(q.modip, q.lat, q.lon, q.hour, 6, qf, 9, 76, 13, 988, ff.data());
    EXPECT_TRUE(same_bits(want2, got2)) << "gamma2 wanted " << want2 << ", got " << got2;
    EXPECT_TRUE(same_bits(want1, got1)) << "gamma1 wanted " << want1 << ", got " << got1;
  }
}

// Threads evaluating different sets at different places at the same time
// each get the bits of the plain evaluation.
TEST(MapSeriesBits, ThreadsDoNotShareKeptWork) {
  constexpr int kThreads = 4;
  std::vector<Set1064> sets;
  std::vector<std::vector<Place>> places(kThreads);
  std::mt19937 rng(17);
  for (int t = 0; t < kThreads; ++t) {
    sets.push_back(random_set(rng));
    for (int n = 0; n < 300; ++n) places[t].push_back(random_place(rng));
  }
  // Wanted values first, on this thread.
  std::vector<std::vector<float>> want(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    for (const Place& p : places[t]) {
      want[t].push_back(plain_fout1(p.modip, p.lat, p.lon, p.hour, p.tov, sets[t]));
    }
  }
  std::vector<std::vector<float>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int rep = 0; rep < 20; ++rep) {
        got[t].clear();
        // Every thread changes place and set often, so that a shared keep
        // would be overwritten by the others between calls.
        for (const Place& p : places[t]) {
          got[t].push_back(kolve::fout1(p.modip, p.lat, p.lon, p.hour, p.tov, sets[t]));
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(got[t].size(), want[t].size());
    for (std::size_t n = 0; n < want[t].size(); ++n) {
      EXPECT_TRUE(same_bits(want[t][n], got[t][n]))
          << "thread " << t << " call " << n << ": wanted " << want[t][n] << ", got "
          << got[t][n];
    }
  }
}

// The general evaluators with other layouts (fewer or more harmonics, fewer
// longitude orders, other powers of sin(modip)) within the limits of the
// working storage: up to 12 harmonics and 100 spatial functions.
TEST(MapSeriesBits, OtherLayoutsBitForBit) {
  std::mt19937 rng(76);
  std::uniform_int_distribution<int> harm(1, 12), orders(1, 9), nq1(0, 11);
  int tried = 0;
  while (tried < 400) {
    Layout lay{};
    lay.iharm = harm(rng);
    lay.k1 = orders(rng);
    lay.nq[1] = nq1(rng);
    int m = 1 + lay.nq[1];
    for (int j = 2; j <= lay.k1; ++j) {
      lay.nq[j] = std::uniform_int_distribution<int>(0, lay.nq[1] + 1)(rng);
      m += 2 * (lay.nq[j] + 1);
    }
    if (m > 100) continue;
    ++tried;
    lay.m = m;
    lay.mm = 1 + 2 * lay.iharm;
    const int m3 = lay.m * lay.mm + lay.m;
    std::vector<float> one(static_cast<std::size_t>(m3) + 1, 0.0f);
    for (int n = 1; n <= m3; ++n) one[static_cast<std::size_t>(n)] = random_coefficient(rng);
    const float* sfe = one.data() + 1;
    const int* nq = lay.nq + 1;
    for (int n = 0; n < 10; ++n) {
      const Place p = random_place(rng);
      SCOPED_TRACE(::testing::Message() << "iharm " << lay.iharm << " k1 " << lay.k1 << " nq1 "
                                        << lay.nq[1] << " m " << lay.m);
      const float want2 = plain_series(true, p.modip, p.lat, p.lon, p.hour, p.tov, lay, one.data());
      const float want1 = plain_series(false, p.modip, p.lat, p.lon, p.hour, 0.0f, lay, one.data());
      const float got2 = kolve::gamma2(p.modip, p.lat, p.lon, p.hour, p.tov, lay.iharm, nq,
                                       lay.k1, lay.m, lay.mm, m3, sfe);
      const float got1 = kolve::gamma1(p.modip, p.lat, p.lon, p.hour, lay.iharm, nq, lay.k1,
                                       lay.m, lay.mm, lay.m * lay.mm, sfe);
      EXPECT_TRUE(same_bits(want2, got2))
          << "gamma2 wanted " << std::hexfloat << want2 << ", got " << got2;
      EXPECT_TRUE(same_bits(want1, got1))
          << "gamma1 wanted " << std::hexfloat << want1 << ", got " << got1;
    }
    if (::testing::Test::HasFailure()) break;
  }
}

// Non-finite inputs: an infinite or NaN coefficient, place or hour gives the
// same class of result as the plain evaluation (a NaN where it gives a NaN;
// which NaN may differ with the order of operands inside one addition, so
// NaNs are compared as NaNs, everything else by its bits).
TEST(MapSeriesBits, NonFiniteInputsAsThePlainEvaluation) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  std::mt19937 rng(988);
  const Set1064 base = random_set(rng);
  struct Case {
    const char* what;
    int index;  // coefficient to spoil, -1 for none
    float value;
    Place p;
    int index2 = -1;  // a second one
    float value2 = 0.0f;
  };
  const Place here{20.0f, 30.0f, 40.0f, 5.0f, 12.0f};
  const Case cases[] = {
      {"infinite constant term", 0, inf, here},
      {"NaN sine coefficient", 1, nan, here},
      {"infinite cosine coefficient of harmonic 6", 13 * 40 + 12, -inf, here},
      {"infinite trend", 1000, inf, here},
      {"two infinities of opposite sign", 0, inf, here, 13, -inf},
      {"NaN modip", -1, 0.0f, {nan, 30.0f, 40.0f, 5.0f, 12.0f}},
      {"NaN latitude", -1, 0.0f, {20.0f, nan, 40.0f, 5.0f, 12.0f}},
      {"infinite longitude", -1, 0.0f, {20.0f, 30.0f, inf, 5.0f, 12.0f}},
      {"NaN hour", -1, 0.0f, {20.0f, 30.0f, 40.0f, nan, 12.0f}},
      {"infinite time of validity", -1, 0.0f, {20.0f, 30.0f, 40.0f, 5.0f, inf}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Set1064 ff = base;
    if (k.index >= 0) ff[static_cast<std::size_t>(k.index)] = k.value;
    if (k.index2 >= 0) ff[static_cast<std::size_t>(k.index2)] = k.value2;
    const Set988 f988 = first988(ff);
    const Place& p = k.p;
    const float want2 = plain_fout1(p.modip, p.lat, p.lon, p.hour, p.tov, ff);
    const float want1 = plain_fout(p.modip, p.lat, p.lon, p.hour, f988);
    const float got2 = kolve::fout1(p.modip, p.lat, p.lon, p.hour, p.tov, ff);
    const float got1 = kolve::fout(p.modip, p.lat, p.lon, p.hour, f988);
    for (auto [want, got] : {std::pair{want2, got2}, std::pair{want1, got1}}) {
      if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << "wanted NaN, got " << got;
      } else {
        EXPECT_TRUE(same_bits(want, got)) << "wanted " << want << ", got " << got;
      }
    }
  }
}

}  // namespace
