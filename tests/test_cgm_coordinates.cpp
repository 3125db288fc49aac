// CGM coordinates of a point and its conjugate point without the rest of
// the driver: the same rows as geocgm01, bit for bit, on every path.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "port/detail/cgm_blocks.h"
#include "cgm/cgm_coordinates.h"
#include "port/cgm.h"
#include "cgm/geocgm01.h"
#include "cgm/geocor.h"
#include "port/frames.h"
#include "port/generation.h"
#include "support/cgm_fixtures.h"

namespace kolve {
namespace {

using test::kFill;
using test::kFillField;
using test::kFillTime;
using test::Unit7Dir;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

struct Case {
  int icor;
  float a, b;  // latitude and longitude, geocentric (icor 1) or CGM
  float hi;
  int year;
  const char* what;
};

// Points of every path of the driver: high latitudes with L of 16 or more
// (fills), the auroral zone, middle latitudes, the low-latitude path near
// the magnetic equator (geocor has no answer there), points near the CGM
// equator, the poles, inputs folded into range, fills and NaN; both
// hemispheres, at the ground, 300 km and far out; the inverse direction
// with CGM latitudes too close to the CGM equator and ones whose
// conversion back fails the one-degree check; out-of-range years.
const Case kCases[] = {
    {1, 84.0f, 100.0f, 300.0f, 2010, "polar cap, L fill"},
    {1, -82.0f, 100.0f, 300.0f, 2010, "southern polar cap, L fill"},
    {1, 70.0f, 20.0f, 300.0f, 2010, "auroral"},
    {1, -65.0f, 140.0f, 0.0f, 2010, "southern auroral, ground"},
    {1, 60.0f, 20.0f, 300.0f, 1965, "auroral, 1965"},
    {1, 45.0f, 30.0f, 300.0f, 2010, "middle"},
    {1, -45.0f, 280.0f, 300.0f, 2000, "southern middle"},
    {1, 40.0f, 255.0f, 0.0f, 2010, "middle, ground"},
    {1, 25.0f, 300.0f, 300.0f, 2010, "low, within 30 degrees"},
    {1, -20.0f, 10.0f, 0.0f, 2005, "low, South Atlantic"},
    {1, 1.92f, 0.0f, 300.0f, 2010, "low-latitude path"},
    {1, 4.66f, 30.0f, 300.0f, 2010, "low-latitude path"},
    {1, -3.5f, 0.0f, 100000.0f, 2010, "low-latitude path, far out"},
    {1, 10.0f, 285.0f, 0.0f, 2010, "near the magnetic equator, ground"},
    {1, -11.95f, 283.13f, 300.0f, 2016, "example place, year beyond 2015"},
    {1, 8.0f, 100.0f, 300.0f, 2010, "near the CGM equator"},
    {1, 90.0f, 45.0f, 300.0f, 2010, "north pole"},
    {1, -90.0f, 45.0f, 0.0f, 2010, "south pole"},
    {1, 95.0f, 370.0f, 300.0f, 2010, "folded inputs"},
    {1, -100.0f, -400.0f, 300.0f, 2010, "folded inputs, south"},
    {1, 50.0f, 10.0f, 300.0f, 1890, "year before 1900"},
    {1, kFill, 100.0f, 300.0f, 2010, "fill"},
    {1, kNaN, 100.0f, 300.0f, 2010, "NaN"},
    {-1, 60.0f, 100.0f, 300.0f, 2010, "inverse, middle"},
    {-1, -70.0f, 200.0f, 0.0f, 2010, "inverse, southern, ground"},
    {-1, 25.0f, 10.0f, 300.0f, 2010, "inverse, low"},
    {-1, 15.0f, 300.0f, 300.0f, 2010, "inverse, too near the equator"},
    {-1, 0.05f, 100.0f, 300.0f, 2010, "inverse, on the CGM equator"},
    {-1, 90.0f, 30.0f, 300.0f, 2010, "inverse, CGM pole"},
    {-1, 80.0f, 30.0f, 300.0f, 2010, "inverse, L fill"},
    {-1, kFill, 100.0f, 300.0f, 2010, "inverse, fill"},
    {-1, kNaN, 100.0f, 300.0f, 2010, "inverse, NaN"},
};

void set_input(const Case& c, Array2<float, 11, 4>& dat) {
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= 11; ++i) dat(i, j) = -7.0f;  // spoiled
  dat(c.icor == 1 ? 1 : 3, 1) = c.a;
  dat(c.icor == 1 ? 2 : 4, 1) = c.b;
}

// Rows 1 to 5 of columns 1 and 2 (the folded inputs included) are
// geocgm01's bit for bit, whichever of the two runs first, and the blocks
// iyr and nm are left as geocgm01 leaves them.
TEST(CgmCoordinates, SameBitsAsTheDriver) {
  Unit7Dir dir;
  test::CaptureUnit6 year_messages;
  int k = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.what << ": icor " << c.icor << " " << c.a << " "
                                      << c.b << " hi " << c.hi << " year " << c.year);
    Array2<float, 11, 4> full, coords;
    Array1<float, 4> pla, plo;
    set_input(c, full);
    set_input(c, coords);
    if (k++ % 2 == 0) {
      geocgm01(c.icor, c.year, c.hi, full, pla, plo);
      blk::nm.nm = 3;  // spoiled; the entry sets it itself
      cgm_coordinates(c.icor, c.year, c.hi, coords);
    } else {
      cgm_coordinates(c.icor, c.year, c.hi, coords);
      blk::nm.nm = 3;
      geocgm01(c.icor, c.year, c.hi, full, pla, plo);
    }
    for (int j = 1; j <= 2; ++j)
      for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(bits(coords(i, j)), bits(full(i, j)))
            << "dat(" << i << "," << j << "): " << coords(i, j) << " vs " << full(i, j);
    EXPECT_EQ(blk::iyr.iyr, c.year);
    EXPECT_EQ(blk::nm.nm, 10);
  }
}

// The table paths are really exercised: a low-latitude case gets its CGM
// latitude from geolow (geocor alone has none), a polar case has an L fill,
// the inverse case on the CGM equator gives fills, and a middle case a
// conjugate point in the other hemisphere.
TEST(CgmCoordinates, CasesReachTheirPaths) {
  Unit7Dir dir;
  auto coords_of = [](int icor, float a, float b, float hi) {
    Array2<float, 11, 4> dat;
    dat(icor == 1 ? 1 : 3, 1) = a;
    dat(icor == 1 ? 2 : 4, 1) = b;
    cgm_coordinates(icor, 2010, hi, dat);
    return dat;
  };
  test::set_reference(2010);
  float dla = 0, dlo = 0, cla = 0, clo = 0, pmi = 0;
  geocor(1.92f, 0.0f, test::kRh300, dla, dlo, cla, clo, pmi);
  ASSERT_EQ(cla, kFill);
  const auto low = coords_of(1, 1.92f, 0.0f, 300.0f);
  EXPECT_LT(std::fabs(low(3, 1)), 30.0f);
  EXPECT_LT(std::fabs(low(1, 2)), 30.0f);

  EXPECT_EQ(coords_of(1, 84.0f, 100.0f, 300.0f)(5, 1), kFill);
  const auto equator = coords_of(-1, 0.05f, 100.0f, 300.0f);
  EXPECT_EQ(equator(1, 1), kFill);
  EXPECT_EQ(equator(1, 2), kFill);
  const auto mid = coords_of(1, 45.0f, 30.0f, 300.0f);
  EXPECT_LT(mid(1, 2), 0.0f);
  EXPECT_EQ(mid(3, 2), -mid(3, 1));
  EXPECT_EQ(mid(4, 2), mid(4, 1));
}

// What the entry does not compute is a fill: rows 6 to 11 of the point and
// the conjugate point, and the two footprint columns.
TEST(CgmCoordinates, RestOfTheTableIsFills) {
  Unit7Dir dir;
  Array2<float, 11, 4> dat;
  set_input(kCases[5], dat);
  cgm_coordinates(1, 2010, 300.0f, dat);
  for (int j = 1; j <= 4; ++j) {
    for (int i = j <= 2 ? 6 : 1; i <= 11; ++i) {
      const float want = (i == 6 || i == 8) ? kFillField : i == 11 ? kFillTime : kFill;
      EXPECT_EQ(dat(i, j), want) << "dat(" << i << "," << j << ")";
    }
  }
}

// Low-latitude points on twelve meridians, every 30 degrees, inside the band
// around the magnetic equator where geocor has no answer at 300 km in 2010:
// more meridians than the entry keeps, whole and fractional latitudes.
struct LowPoint {
  float lat, lon;
};
const LowPoint kLowPoints[] = {{10.3f, 0.0f},    {9.1f, 30.0f},     {7.0f, 60.0f},
                               {8.2f, 90.0f},    {7.4f, 120.0f},    {7.0f, 150.0f},
                               {2.75f, 180.0f},  {-1.2f, 210.0f},   {-5.1f, 240.0f},
                               {-10.75f, 270.0f}, {-8.25f, 300.0f}, {-2.4f, 330.0f}};

struct Rows {
  Array2<float, 11, 4> dat;
};

Rows driver_rows(float lat, float lon, float hi, int year) {
  Rows r;
  Array1<float, 4> pla, plo;
  r.dat(1, 1) = lat;
  r.dat(2, 1) = lon;
  geocgm01(1, year, hi, r.dat, pla, plo);
  return r;
}

Rows coordinate_rows(float lat, float lon, float hi, int year) {
  Rows r;
  r.dat(1, 1) = lat;
  r.dat(2, 1) = lon;
  cgm_coordinates(1, year, hi, r.dat);
  return r;
}

void expect_same_rows(const Rows& got, const Rows& want) {
  for (int j = 1; j <= 2; ++j)
    for (int i = 1; i <= 5; ++i)
      EXPECT_EQ(bits(got.dat(i, j)), bits(want.dat(i, j)))
          << "dat(" << i << "," << j << "): " << got.dat(i, j) << " vs " << want.dat(i, j);
}

// Every low point really takes the low-latitude path.
void assert_low_path(float lat, float lon, float hi, int year) {
  test::set_reference(year);
  float dla = 0, dlo = 0, cla = 0, clo = 0, pmi = 0;
  geocor(lat, lon, (hi + 6371.2f) / 6371.2f, dla, dlo, cla, clo, pmi);
  ASSERT_EQ(cla, kFill) << lat << " " << lon << " hi " << hi << " year " << year;
}

// The meridian tables kept between calls never stand in for another
// meridian, year, height or the same one after it was dropped: a sequence
// that fills the store, overruns it, comes back in reverse, moves along a
// kept meridian, and changes year and height back and forth gives the
// driver's bits at every step.
TEST(CgmCoordinates, KeptMeridiansGiveTheDriversBitsInAnyOrder) {
  Unit7Dir dir;
  struct Step {
    float lat, lon, hi;
    int year;
  };
  std::vector<Step> steps;
  for (const LowPoint& p : kLowPoints) steps.push_back({p.lat, p.lon, 300.0f, 2010});
  for (int k = 11; k >= 0; --k) steps.push_back({kLowPoints[k].lat, kLowPoints[k].lon, 300.0f, 2010});
  const Step more[] = {
      {1.92f, 0.0f, 300.0f, 2010},   // same meridian as the first point, another latitude
      {6.0f, 0.0f, 300.0f, 2010},    // a whole degree on it
      {1.92f, 0.0f, 0.0f, 2010},     // same point at the ground
      {1.92f, 0.0f, 300.0f, 2010},   //   and back
      {1.92f, 0.0f, 300.0f, 1965},   // another year
      {1.92f, 0.0f, 300.0f, 2010},   //   and back
      {4.66f, 30.0f, 300.0f, 1965},
      {10.3f, 0.0f, 300.0f, 2010},
      {-3.5f, 0.0f, 300.0f, 1965},
      {1.92f, -0.0f, 300.0f, 2010},  // negative zero longitude
  };
  for (const Step& s : more) steps.push_back(s);

  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << s.lat << " " << s.lon << " hi " << s.hi << " year "
                                      << s.year);
    assert_low_path(s.lat, s.lon, s.hi, s.year);
    const Rows got = coordinate_rows(s.lat, s.lon, s.hi, s.year);
    expect_same_rows(got, driver_rows(s.lat, s.lon, s.hi, s.year));
    EXPECT_LT(std::fabs(got.dat(3, 1)), 30.0f);
  }
}

// The tables follow the dipole of the frame set-up: a set-up for another day
// of the same year tilts the dipole, the conversion changes, and the kept
// table of the earlier set-up is not used.
TEST(CgmCoordinates, KeptMeridiansFollowTheDipoleSetUp) {
  Unit7Dir dir;
  const LowPoint p = kLowPoints[0];
  const Rows before = coordinate_rows(p.lat, p.lon, 300.0f, 2010);
  expect_same_rows(before, driver_rows(p.lat, p.lon, 300.0f, 2010));

  recalc(2010, 200, 25, 0, 0);
  const Rows moved = coordinate_rows(p.lat, p.lon, 300.0f, 2010);
  EXPECT_NE(bits(moved.dat(3, 1)), bits(before.dat(3, 1)));  // the set-up matters here
  recalc(2010, 200, 25, 0, 0);
  expect_same_rows(moved, driver_rows(p.lat, p.lon, 300.0f, 2010));

  recalc(2010, 0, 25, 0, 0);  // the set-up geomag makes for the year
  expect_same_rows(coordinate_rows(p.lat, p.lon, 300.0f, 2010), before);
}

// The tables follow the coefficient generation of the thread: after a
// switch to the 14th generation and back, each conversion has the driver's
// bits for the generation in force, and the two generations differ here.
TEST(CgmCoordinates, KeptMeridiansFollowTheGeneration) {
  Unit7Dir dir;
  const LowPoint p = kLowPoints[0];
  const Rows legacy = coordinate_rows(p.lat, p.lon, 300.0f, 2010);
  expect_same_rows(legacy, driver_rows(p.lat, p.lon, 300.0f, 2010));

  set_generation(Generation::igrf14);
  const Rows newer = coordinate_rows(p.lat, p.lon, 300.0f, 2010);
  EXPECT_NE(bits(newer.dat(3, 1)), bits(legacy.dat(3, 1)));
  expect_same_rows(newer, driver_rows(p.lat, p.lon, 300.0f, 2010));
  expect_same_rows(coordinate_rows(p.lat, p.lon, 300.0f, 2010), newer);

  set_generation(Generation::legacy);
  expect_same_rows(coordinate_rows(p.lat, p.lon, 300.0f, 2010), legacy);
}

// Threads keep their own tables: four threads, each converting the low
// points in its own order and year, twice, give the serial driver's bits.
TEST(CgmCoordinates, ThreadsKeepTheirOwnMeridians) {
  Unit7Dir dir;
  constexpr int n = sizeof kLowPoints / sizeof kLowPoints[0];
  const int years[] = {2010, 2005, 2010, 2005};
  const int strides[] = {1, 5, 7, 11};  // prime to n: each thread visits every point
  std::vector<std::vector<Rows>> serial(4, std::vector<Rows>(n)), parallel(4, std::vector<Rows>(n));
  for (int t = 0; t < 4; ++t)
    for (int k = 0; k < n; ++k)
      serial[t][k] = driver_rows(kLowPoints[k].lat, kLowPoints[k].lon, 300.0f, years[t]);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int rep = 0; rep < 2; ++rep) {
        for (int i = 0; i < n; ++i) {
          const int k = (i * strides[t] + 3 * t + rep) % n;
          parallel[t][k] = coordinate_rows(kLowPoints[k].lat, kLowPoints[k].lon, 300.0f, years[t]);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t)
    for (int k = 0; k < n; ++k) {
      SCOPED_TRACE(::testing::Message() << "thread " << t << " point " << k);
      expect_same_rows(parallel[t][k], serial[t][k]);
    }
}

}  // namespace
}  // namespace kolve
