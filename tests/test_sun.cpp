// Solar position and Greenwich sidereal time.
#include <gtest/gtest.h>

#include <cmath>

#include "sun/sun.h"

namespace {

using kolve::sun;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 180.0 / kPi;
constexpr double kTwoPiF = 6.28318548;  // the 32-bit 2 pi

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int day_of_year(int y, int m, int d) {
  static const int cum[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  return cum[m - 1] + d + ((m > 2 && leap(y)) ? 1 : 0);
}

// Days from 2000-01-01 12:00 UT (J2000.0) by the Gregorian calendar.
double days_since_j2000(int y, int doy, int h, int mi, int s) {
  long days = 0;
  for (int k = 2000; k < y; ++k) days += leap(k) ? 366 : 365;
  for (int k = y; k < 2000; ++k) days -= leap(k) ? 366 : 365;
  return static_cast<double>(days) + (doy - 1) - 0.5 + (h * 3600 + mi * 60 + s) / 86400.0;
}

struct SunOut {
  float gst = -9.0f, slong = -9.0f, srasn = -9.0f, sdec = -9.0f;
};

SunOut call(int y, int d, int h, int mi, int s) {
  SunOut o;
  sun(y, d, h, mi, s, o.gst, o.slong, o.srasn, o.sdec);
  return o;
}

TEST(Sun, YearsOutsideTheSpanLeaveOutputsAlone) {
  for (int y : {1900, 2100, 1850, 0, -2016, 123456}) {
    SCOPED_TRACE(y);
    float gst = 1.5f, slong = -2.5f, srasn = 3.5f, sdec = -4.5f;
    sun(y, 100, 12, 0, 0, gst, slong, srasn, sdec);
    EXPECT_EQ(gst, 1.5f);
    EXPECT_EQ(slong, -2.5f);
    EXPECT_EQ(srasn, 3.5f);
    EXPECT_EQ(sdec, -4.5f);
  }
  // The span's ends do compute.
  for (int y : {1901, 2099}) {
    SCOPED_TRACE(y);
    SunOut o = call(y, 100, 12, 0, 0);
    EXPECT_NE(o.gst, -9.0f);
    EXPECT_NE(o.sdec, -9.0f);
  }
}

// The sidereal angle is formed in 64 bits and rounded once; with the day
// count of the instant worked out by hand it is reproduced bit for bit.  The
// ecliptic longitude is checked against the same ephemeris evaluated in
// double (a day's slip in the count would move it by 0.017 rad).
TEST(Sun, DayCountOfKnownInstants) {
  struct Case {
    int y, d, h, mi, s;
    double dj;  // days since 12:00 UT on 31 December 1899
  };
  const Case cases[] = {
      {1901, 1, 0, 0, 0, 365.5},                              // 00:00 1 January 1901
      {1904, 60, 6, 0, 0, 365.0 * 4 + 0 + 60 - 0.5 + 0.25},   // no leap day counted yet
      {1905, 1, 12, 0, 0, 365.0 * 5 + 1 + 1 - 0.5 + 0.5},     // after 29 February 1904
      {2016, 144, 12, 34, 56, 365.0 * 116 + 28 + 144 - 0.5 + (12 * 3600 + 34 * 60 + 56) / 86400.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << " day " << c.d);
    const SunOut o = call(c.y, c.d, c.h, c.mi, c.s);
    const double fday = (c.h * 3600 + c.mi * 60 + c.s) / 86400.0;
    const double rad = 57.295780181884765625;
    const float want_gst = static_cast<float>(
        std::fmod(279.69097900390625 + 0.98564732074737548828125 * c.dj + 360.0 * fday + 180.0,
                  360.0) /
        rad);
    EXPECT_EQ(o.gst, want_gst);

    const double t = c.dj / 36525.0;
    const double vl = std::fmod(279.696685791015625 + 0.98564732074737548828125 * c.dj, 360.0);
    const double g = std::fmod(358.475830078125 + 0.985600292682647705078125 * c.dj, 360.0) / rad;
    double sl = (vl + (1.91946 - 0.004789 * t) * std::sin(g) + 0.020094 * std::sin(2 * g)) / rad;
    if (sl > 2 * kPi) sl -= 2 * kPi;
    EXPECT_NEAR(o.slong, sl, 2e-6);
  }
}

// The Greenwich mean sidereal angle against the standard linear expression
// 280.46061837 + 360.98564736629 (JD - 2451545.0) degrees; over these
// decades the quadratic term is below 0.001 degree.
TEST(Sun, SiderealTimeMatchesStandardExpression) {
  struct Case {
    int y, d, h, mi;
  };
  const Case cases[] = {{2000, 1, 12, 0}, {1990, 45, 3, 15}, {2016, 144, 0, 0},
                        {2010, 300, 18, 45}, {2030, 200, 7, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << " day " << c.d << " " << c.h << ":" << c.mi);
    const SunOut o = call(c.y, c.d, c.h, c.mi, 0);
    const double want =
        std::fmod(280.46061837 + 360.98564736629 * days_since_j2000(c.y, c.d, c.h, c.mi, 0), 360.0);
    double diff = o.gst * kDeg - want;
    diff -= 360.0 * std::round(diff / 360.0);
    EXPECT_NEAR(diff, 0.0, 0.005) << "got " << o.gst * kDeg << " deg, wanted " << want;
  }
}

// Published instants of the equinoxes and solstices (UT).  At a solstice
// the declination is plus or minus the obliquity of the ecliptic,
// 23.4393 - 0.0130 T degrees (T in centuries from 2000); at an equinox it
// is zero.  The ecliptic longitude is 0, 90, 180, 270 degrees.
TEST(Sun, DeclinationAtEquinoxesAndSolstices) {
  struct Event {
    int y, m, d, h, mi;
    int quarter;  // 0 March equinox, 1 June solstice, 2 September, 3 December
  };
  const Event events[] = {
      {2000, 3, 20, 7, 35, 0},  {2000, 6, 21, 1, 48, 1},  {2000, 9, 22, 17, 28, 2},
      {2000, 12, 21, 13, 37, 3}, {2010, 3, 20, 17, 32, 0}, {2010, 6, 21, 11, 28, 1},
      {2010, 9, 23, 3, 9, 2},   {2010, 12, 21, 23, 38, 3}, {2016, 3, 20, 4, 30, 0},
      {2016, 6, 20, 22, 34, 1}, {2016, 9, 22, 14, 21, 2}, {2016, 12, 21, 10, 44, 3},
      {2050, 3, 20, 9, 20, 0},  {2050, 6, 21, 2, 33, 1},  {2050, 9, 22, 18, 28, 2},
      {2050, 12, 21, 15, 38, 3},
  };
  for (const auto& e : events) {
    SCOPED_TRACE(testing::Message() << e.y << "-" << e.m << "-" << e.d << " " << e.h << ":" << e.mi);
    const SunOut o = call(e.y, day_of_year(e.y, e.m, e.d), e.h, e.mi, 0);
    const double eps = 23.4393 - 0.0130 * (e.y - 2000) / 100.0;
    const double want_dec = (e.quarter == 1) ? eps : (e.quarter == 3) ? -eps : 0.0;
    EXPECT_NEAR(o.sdec * kDeg, want_dec, 0.02);
    const double want_long = 90.0 * e.quarter;
    for (double got : {double(o.slong) * kDeg, double(o.srasn) * kDeg}) {
      double diff = got - want_long;
      diff -= 360.0 * std::round(diff / 360.0);
      EXPECT_NEAR(diff, 0.0, 0.06) << "longitude or right ascension " << got;
    }
  }
}

// Only the total of days and seconds matters: hour 24 of one day is hour 0
// of the next, bit for bit, and so are 1440 minutes or 86400 seconds.
TEST(Sun, FullDayOfClockTimeEqualsNextDay) {
  struct Case {
    int y, d;
  };
  for (const Case c : {Case{1901, 1}, Case{1968, 59}, Case{2000, 10}, Case{2016, 366}, Case{2099, 200}}) {
    SCOPED_TRACE(testing::Message() << c.y << " day " << c.d);
    const SunOut next = call(c.y, c.d + 1, 0, 0, 0);
    for (const SunOut& o : {call(c.y, c.d, 24, 0, 0), call(c.y, c.d, 0, 1440, 0),
                            call(c.y, c.d, 0, 0, 86400), call(c.y, c.d, 23, 59, 60)}) {
      EXPECT_EQ(o.gst, next.gst);
      EXPECT_EQ(o.slong, next.slong);
      EXPECT_EQ(o.srasn, next.srasn);
      EXPECT_EQ(o.sdec, next.sdec);
    }
  }
}

// Over the whole span the angles stay in their ranges; the ecliptic
// longitude is folded into 0..2pi once, also minute by minute through the
// March equinox where it passes 2pi.
TEST(Sun, OutputsStayInRange) {
  auto check = [](const SunOut& o) {
    EXPECT_GE(o.gst, 0.0f);
    EXPECT_LE(o.gst, kTwoPiF);
    EXPECT_GE(o.slong, 0.0f);
    EXPECT_LE(o.slong, kTwoPiF);
    EXPECT_GE(o.srasn, 0.0f);
    EXPECT_LE(o.srasn, kTwoPiF);
    EXPECT_LE(std::fabs(o.sdec), 0.41f);
  };
  for (int y : {1901, 1950, 1999, 2000, 2016, 2050, 2099}) {
    for (int d = 1; d <= 366; d += 5) {
      for (int h = 0; h < 24; h += 7) {
        SCOPED_TRACE(testing::Message() << y << " day " << d << " hour " << h);
        check(call(y, d, h, 13, 17));
      }
    }
  }
  // 2016 March equinox: 20 March 04:30 UT, day 80.
  float prev = call(2016, 80, 2, 0, 0).slong;
  for (int mi = 1; mi <= 300; ++mi) {
    SCOPED_TRACE(mi);
    const SunOut o = call(2016, 80, 2, mi, 0);
    check(o);
    double step = double(o.slong) - prev;
    step -= 2 * kPi * std::round(step / (2 * kPi));
    EXPECT_NEAR(step, 2 * kPi / 365.2422 / 1440.0, 2e-6);
    prev = o.slong;
  }
}

}  // namespace
