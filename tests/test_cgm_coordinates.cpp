// CGM coordinates of a point and its conjugate point without the rest of
// the driver: the same rows as geocgm01, bit for bit, on every path.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include "cgm/detail/blocks.h"
#include "cgm/cgm_coordinates.h"
#include "cgm/geocgm01.h"
#include "cgm/geocor.h"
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

}  // namespace
}  // namespace kolve
