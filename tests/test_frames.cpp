// Dipole and solar frame set-up and the rotations between GEO, MAG, SM and
// GSM; the built-in IGRF-11 tables they start from.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "port/detail/frames_blocks.h"
#include "port/frames.h"
#include "refield/detail/igrf11_tables.h"
#include "sun/sun.h"
#include "support/test_support.h"

namespace {

using namespace kolve;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 180.0 / kPi;

// Every thread starts with a fresh c1 block and fresh kept values, so a body
// run on a new thread sees the routines as a new process does.
template <class F>
void in_fresh_thread(F&& f) {
  std::thread t(std::forward<F>(f));
  t.join();
}

// Table value at 1-based position i of epoch year y.
float g_at(int y, int i) { return igrf11_g[static_cast<std::size_t>((y - 1900) / 5)][static_cast<std::size_t>(i - 1)]; }
float h_at(int y, int i) { return igrf11_h[static_cast<std::size_t>((y - 1900) / 5)][static_cast<std::size_t>(i - 1)]; }

TEST(Igrf11Tables, PublishedValues) {
  struct Case {
    const char* what;
    float got, want;
  };
  const Case cases[] = {
      {"g1900(2)", g_at(1900, 2), -31543.0f},    {"g1945(2)", g_at(1945, 2), -30594.0f},
      {"g2000(2)", g_at(2000, 2), -29619.4f},    {"g2005(2)", g_at(2005, 2), -29554.63f},
      {"g2010(2)", g_at(2010, 2), -29496.5f},    {"g2010(3)", g_at(2010, 3), -1585.9f},
      {"h2010(3)", h_at(2010, 3), 4945.1f},      {"g2010(66)", g_at(2010, 66), -2.8f},
      {"h2010(66)", h_at(2010, 66), -8.3f},      {"dg(2)", igrf11_dg[1], 11.4f},
      {"dg(3)", igrf11_dg[2], 16.7f},            {"dh(3)", igrf11_dh[2], -28.8f},
      // The degree-1 terms of the dipole set-up at the listed epochs.
      {"g1905(2)", g_at(1905, 2), -31464.0f},    {"g1905(3)", g_at(1905, 3), -2298.0f},
      {"h1905(3)", h_at(1905, 3), 5909.0f},      {"g1950(2)", g_at(1950, 2), -30554.0f},
      {"g1950(3)", g_at(1950, 3), -2250.0f},     {"h1950(3)", h_at(1950, 3), 5815.0f},
      {"g1975(2)", g_at(1975, 2), -30100.0f},    {"g1975(3)", g_at(1975, 3), -2013.0f},
      {"h1975(3)", h_at(1975, 3), 5675.0f},      {"g1995(2)", g_at(1995, 2), -29692.0f},
      {"g1995(3)", g_at(1995, 3), -1784.0f},     {"h1995(3)", h_at(1995, 3), 5306.0f},
      {"g2000(3)", g_at(2000, 3), -1728.2f},     {"h2000(3)", h_at(2000, 3), 5186.1f},
      {"g2005(3)", g_at(2005, 3), -1669.05f},    {"h2005(3)", h_at(2005, 3), 5077.99f},
      {"g1900(3)", g_at(1900, 3), -2298.0f},     {"h1900(3)", h_at(1900, 3), 5922.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got, c.want);
  }
  // Degree 0 and the h terms of order 0 (positions n(n-1)/2 + 1) are zero.
  for (int e = 0; e < igrf11_epochs; ++e) {
    SCOPED_TRACE(e);
    for (int n = 1; n <= 11; ++n) {
      const auto i = static_cast<std::size_t>(n * (n - 1) / 2);
      EXPECT_EQ(igrf11_h[static_cast<std::size_t>(e)][i], 0.0f);
    }
    EXPECT_EQ(igrf11_g[static_cast<std::size_t>(e)][0], 0.0f);
  }
}

// The northern dipole pole in GEO worked out in double from the degree-1
// coefficients: the dipole moment points along (g11, h11, g10), the north
// pole along its opposite.
struct PoleD {
  double st0, ct0, sl0, cl0;
};
PoleD pole_double(int iy, int iday) {
  const double t = iday / 365.0 + iy;
  double g10, g11, h11;
  if (iy < 2010) {
    const int e = (iy - 1900) / 5;
    const double f2 = (t - (1900 + 5 * e)) / 5.0;
    const auto& a = igrf11_g[static_cast<std::size_t>(e)];
    const auto& b = igrf11_g[static_cast<std::size_t>(e + 1)];
    const auto& ha = igrf11_h[static_cast<std::size_t>(e)];
    const auto& hb = igrf11_h[static_cast<std::size_t>(e + 1)];
    g10 = (1 - f2) * a[1] + f2 * b[1];
    g11 = (1 - f2) * a[2] + f2 * b[2];
    h11 = (1 - f2) * ha[2] + f2 * hb[2];
  } else {
    const double dt = t - 2010.0;
    g10 = igrf11_g[22][1] + igrf11_dg[1] * dt;
    g11 = igrf11_g[22][2] + igrf11_dg[2] * dt;
    h11 = igrf11_h[22][2] + igrf11_dh[2] * dt;
  }
  const double b0 = std::sqrt(g10 * g10 + g11 * g11 + h11 * h11);
  const double px = -g11 / b0, py = -h11 / b0, pz = -g10 / b0;
  const double st = std::sqrt(px * px + py * py);
  return {st, pz, py / st, px / st};
}

TEST(Recalc, DipolePoleOfKnownEpochs) {
  struct Case {
    int year;
    double colat, elon, tol;  // degrees
  };
  for (const Case c : {Case{2000, 10.457, -71.57, 0.001}, Case{2010, 9.985, -72.22, 0.001}}) {
    SCOPED_TRACE(c.year);
    recalc(c.year, 0, 25, 0, 0);
    const auto& b = blk::c1;
    EXPECT_NEAR(std::atan2(b.st0, b.ct0) * kDeg, c.colat, c.tol);
    EXPECT_NEAR(std::atan2(b.sl0, b.cl0) * kDeg, c.elon, 0.01);
    EXPECT_GT(b.cl0, 0.0f);
    EXPECT_LT(b.sl0, 0.0f);
  }
}

// Interpolation between epochs, extrapolation beyond 2010 and clamping of the
// year, against the double evaluation; the day enters as day/365 of a year.
TEST(Recalc, DipoleMembersAgainstDoubleInterpolation) {
  struct Case {
    int year, day, year_used;
  };
  const Case cases[] = {{1900, 0, 1900},   {1903, 100, 1903}, {1977, 1, 1977},  {1979, 365, 1979},
                        {1999, 365, 1999}, {2005, 200, 2005}, {2009, 364, 2009}, {2010, 0, 2010},
                        {2012, 50, 2012},  {2015, 364, 2015}, {2016, 10, 2015}, {1850, 100, 1900}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << " day " << c.day);
    in_fresh_thread([&] {
      kolve::test::CaptureUnit6 quiet;
      recalc(c.year, c.day, 25, 0, 0);
      const auto& b = blk::c1;
      const PoleD p = pole_double(c.year_used, c.day);
      EXPECT_EQ(b.iy, c.year_used);
      EXPECT_NEAR(b.st0, p.st0, 2e-6);
      EXPECT_NEAR(b.ct0, p.ct0, 2e-6);
      EXPECT_NEAR(b.sl0, p.sl0, 2e-6);
      EXPECT_NEAR(b.cl0, p.cl0, 2e-6);
      EXPECT_NEAR(b.stcl, p.st0 * p.cl0, 2e-6);
      EXPECT_NEAR(b.stsl, p.st0 * p.sl0, 2e-6);
      EXPECT_NEAR(b.ctsl, p.ct0 * p.sl0, 2e-6);
      EXPECT_NEAR(b.ctcl, p.ct0 * p.cl0, 2e-6);
    });
  }
}

// The dipole members to the last bit.  The reference works through the
// stated 32-bit steps: f2 = ((day/365 + year) - epoch)/5 with the day divided
// first, formed in 64 bits for the 1975 epoch only; beyond 2010 the secular
// variation per year.
struct DipoleF {
  float sl0, cl0, st0, ct0;
};
DipoleF dipole_reference(int iy, int iday, bool f2_in_64_bits) {
  float g10, g11, h11;
  if (iy < 2010) {
    const int e = (iy - 1900) / 5;
    const int epoch = 1900 + 5 * e;
    const float f2 =
        f2_in_64_bits
            ? static_cast<float>(((double(iday) / 365.0 + double(iy)) - double(epoch)) / 5.0)
            : ((float(iday) / 365.0f + float(iy)) - float(epoch)) / 5.0f;
    const float f1 = 1.0f - f2;
    const float a10 = -igrf11_g[std::size_t(e)][1], b10 = -igrf11_g[std::size_t(e + 1)][1];
    const float a11 = -igrf11_g[std::size_t(e)][2], b11 = -igrf11_g[std::size_t(e + 1)][2];
    const float ah = igrf11_h[std::size_t(e)][2], bh = igrf11_h[std::size_t(e + 1)][2];
    g10 = f1 * a10 + f2 * b10;
    g11 = -(f1 * a11) - f2 * b11;
    h11 = f1 * ah + f2 * bh;
  } else {
    const float dt = (float(iday) / 365.0f + float(iy)) - 2010.0f;
    g10 = 29496.5f - 11.4f * dt;
    g11 = 16.7f * dt - 1585.9f;
    h11 = 4945.1f - 28.8f * dt;
  }
  const float sq = g11 * g11 + h11 * h11;
  const float sqq = std::sqrt(sq);
  const float sqr = std::sqrt(g10 * g10 + sq);
  return {-h11 / sqq, -g11 / sqq, sqq / sqr, g10 / sqr};
}

TEST(Recalc, DipoleMembersBitForBit) {
  struct Case {
    int year, day;
    bool f2_64;
  };
  const Case cases[] = {{1977, 1, true},  {1975, 100, true}, {1979, 200, true}, {1982, 1, false},
                        {1903, 77, false}, {2007, 300, false}, {2012, 100, false}, {2015, 365, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << " day " << c.day);
    recalc(c.year, c.day, 25, 0, 0);
    const auto& b = blk::c1;
    const DipoleF w = dipole_reference(c.year, c.day, c.f2_64);
    EXPECT_EQ(b.sl0, w.sl0);
    EXPECT_EQ(b.cl0, w.cl0);
    EXPECT_EQ(b.st0, w.st0);
    EXPECT_EQ(b.ct0, w.ct0);
    EXPECT_EQ(b.stcl, w.st0 * w.cl0);
    EXPECT_EQ(b.stsl, w.st0 * w.sl0);
    EXPECT_EQ(b.ctsl, w.ct0 * w.sl0);
    EXPECT_EQ(b.ctcl, w.ct0 * w.cl0);
  }
  // The 1975 epoch's 64-bit weight does show in the bits (1977 day 1).
  const DipoleF w32 = dipole_reference(1977, 1, false);
  recalc(1977, 1, 25, 0, 0);
  EXPECT_NE(blk::c1.cl0, w32.cl0);
}

// The year message: four records, printed for the first clamped year of a
// thread only; years wider than five columns print as asterisks.
TEST(Recalc, YearMessageOncePerThread) {
  struct Case {
    int year;
    std::string given, used;  // the two I5 fields
  };
  const Case cases[] = {{2016, " 2016", " 2015"},
                        {1850, " 1850", " 1900"},
                        {123456, "*****", " 2015"},
                        {-12345, "*****", " 1900"},
                        {-1, "   -1", " 1900"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year);
    in_fresh_thread([&] {
      kolve::test::CaptureUnit6 cap;
      recalc(c.year, 5, 25, 0, 0);
      const std::vector<std::string> want = {
          "", " RECALC: GIVEN YEAR" + c.given + " IS OUT OF INTERVAL 1900-2010",
          "   *** CALCULATIONS WILL BE DONE FOR YEAR =" + c.used + " ***", ""};
      EXPECT_EQ(kolve::test::lines_of(cap.text()), want);
      EXPECT_EQ(blk::c1.iy, std::stoi(c.used));
      // The same year again, another clamped year, a full call: silent.
      recalc(c.year, 5, 25, 0, 0);
      recalc(3000, 7, 25, 0, 0);
      recalc(1000, 7, 12, 0, 0);
      EXPECT_EQ(kolve::test::lines_of(cap.text()), want);
    });
  }
  // Years inside 1900..2015 are never reported.
  in_fresh_thread([] {
    kolve::test::CaptureUnit6 cap;
    for (int y : {1900, 1901, 1999, 2010, 2015}) recalc(y, 1, 12, 0, 0);
    EXPECT_EQ(cap.text(), "");
  });
}

// The dipole is reused while year and day repeat; the kept year is the
// clamped one, so an out-of-range year recomputes on every call.  The solar
// part is redone on every call with an hour of 24 or less.
TEST(Recalc, DipoleReuseAndSolarRecompute) {
  in_fresh_thread([] {
    kolve::test::CaptureUnit6 quiet;
    auto& b = blk::c1;
    recalc(2005, 10, 12, 0, 0);
    const float st0 = b.st0, a11 = b.a11;
    b.st0 = 42.0f;
    b.a11 = 42.0f;
    recalc(2005, 10, 12, 0, 0);
    EXPECT_EQ(b.st0, 42.0f);  // dipole reused
    EXPECT_EQ(b.a11, a11);    // solar part recomputed
    recalc(2005, 11, 25, 0, 0);
    EXPECT_NE(b.st0, 42.0f);  // another day: recomputed
    recalc(2005, 10, 25, 0, 0);
    EXPECT_EQ(b.st0, st0);

    recalc(2016, 10, 25, 0, 0);
    const float st0_2016 = b.st0;
    b.st0 = 42.0f;
    recalc(2016, 10, 25, 0, 0);
    EXPECT_EQ(b.st0, st0_2016);  // clamped year never matches the kept one
  });
}

// With an hour above 24 only the dipole part runs: the solar members keep
// whatever they held.
TEST(Recalc, HourAbove24LeavesSolarMembersAlone) {
  in_fresh_thread([] {
    auto& b = blk::c1;
    float* solar[] = {&b.sfi, &b.cfi, &b.sps, &b.cps, &b.shi, &b.chi, &b.hi, &b.psi, &b.xmut,
                      &b.a11, &b.a21, &b.a31, &b.a12, &b.a22, &b.a32, &b.a13, &b.a23, &b.a33};
    float v = 0.25f;
    for (float* p : solar) *p = (v += 1.0f);
    recalc(2000, 1, 25, 0, 0);
    v = 0.25f;
    for (float* p : solar) EXPECT_EQ(*p, (v += 1.0f));
    EXPECT_EQ(b.iy, 2000);
    const PoleD p = pole_double(2000, 1);
    EXPECT_NEAR(b.st0, p.st0, 2e-6);
    EXPECT_NEAR(b.stsl, p.st0 * p.sl0, 2e-6);
    EXPECT_NEAR(b.ctcl, p.ct0 * p.cl0, 2e-6);
  });
}

double dot(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

struct Instant {
  int y, d, h, mi, s;
};

// The GSM frame against the geometry it is defined by: x toward the sun (the
// sun's direction in GEO from its declination and hour angle at Greenwich),
// y perpendicular to the dipole, z in the plane of x and the dipole; the
// tilt, the MAG-to-SM angle and the magnetic local time follow.
TEST(Recalc, SolarFramesMatchTheirDefinitions) {
  const Instant cases[] = {{2000, 173, 1, 48, 0}, {2010, 355, 23, 38, 0}, {2016, 144, 12, 0, 0},
                           {1950, 50, 6, 30, 15}, {2015, 300, 18, 0, 0}, {1901, 1, 0, 0, 0},
                           {1977, 200, 9, 59, 59}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << " day " << c.d << " " << c.h << ":" << c.mi);
    in_fresh_thread([&] {
      kolve::test::CaptureUnit6 quiet;
      recalc(c.y, c.d, c.h, c.mi, c.s);
      const auto& b = blk::c1;
      // The sun is placed for the year actually used (2016 is clamped to 2015).
      float gst = 0, slong = 0, srasn = 0, sdec = 0;
      sun(b.iy, c.d, c.h, c.mi, c.s, gst, slong, srasn, sdec);
      const double ha = double(srasn) - double(gst);
      const std::array<double, 3> sun_geo = {std::cos(double(sdec)) * std::cos(ha),
                                             std::cos(double(sdec)) * std::sin(ha),
                                             std::sin(double(sdec))};
      const std::array<double, 3> x = {b.a11, b.a12, b.a13}, y = {b.a21, b.a22, b.a23},
                                  z = {b.a31, b.a32, b.a33};
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(x[static_cast<std::size_t>(k)], sun_geo[static_cast<std::size_t>(k)], 3e-6);
      // Subsolar longitude: noon at Greenwich at 12 UT, to within the
      // equation of time (at most about 4.1 degrees).
      double lon = std::atan2(x[1], x[0]) * kDeg - (12.0 - (c.h + c.mi / 60.0)) * 15.0;
      lon -= 360.0 * std::round(lon / 360.0);
      EXPECT_NEAR(lon, 0.0, 4.5);

      // An orthonormal right-handed triad.
      EXPECT_NEAR(dot(x, x), 1.0, 1e-5);
      EXPECT_NEAR(dot(y, y), 1.0, 1e-5);
      EXPECT_NEAR(dot(z, z), 1.0, 1e-5);
      EXPECT_NEAR(dot(x, y), 0.0, 1e-5);
      EXPECT_NEAR(dot(y, z), 0.0, 1e-5);
      EXPECT_NEAR(dot(z, x), 0.0, 1e-5);
      EXPECT_NEAR(x[1] * y[2] - x[2] * y[1], z[0], 1e-5);

      // Dipole axis in GEO: no y component in GSM; tilt toward the sun.
      const std::array<double, 3> d = {double(b.st0) * b.cl0, double(b.st0) * b.sl0, b.ct0};
      EXPECT_NEAR(dot(y, d), 0.0, 1e-5);
      EXPECT_NEAR(b.sps, dot(x, d), 1e-5);
      EXPECT_NEAR(b.cps, dot(z, d), 1e-5);
      EXPECT_NEAR(b.psi, std::asin(dot(x, d)), 1e-5);
      EXPECT_NEAR(double(b.shi) * b.shi + double(b.chi) * b.chi, 1.0, 1e-5);
      EXPECT_NEAR(b.hi, std::asin(double(b.shi)), 1e-6);

      // MAG axes in GEO, the sun in MAG, its magnetic local time.
      const std::array<double, 3> ym = {-double(b.sl0), b.cl0, 0.0};
      const std::array<double, 3> xm = {double(b.ct0) * b.cl0, double(b.ct0) * b.sl0, -double(b.st0)};
      const double sx = dot(sun_geo, xm), sy = dot(sun_geo, ym);
      double mlt = 12.0 - std::atan2(sy, sx) * 12.0 / kPi;
      double dm = b.xmut - mlt;
      dm -= 24.0 * std::round(dm / 24.0);
      EXPECT_NEAR(dm, 0.0, 2e-4) << "xmut " << b.xmut << " wanted " << mlt;
      EXPECT_GE(b.xmut, 0.0f);
      EXPECT_LE(b.xmut, 24.0f);
      // SM x lies in the plane of the dipole and the sun, on the sun side:
      // the sun's SM y component vanishes.
      EXPECT_NEAR(sx * b.sfi + sy * b.cfi, 0.0, 1e-5);
      EXPECT_GT(sx * b.cfi - sy * b.sfi, 0.0);
    });
  }
}

// Near the June solstice the northern dipole pole leans toward the sun,
// near the December solstice away from it.
TEST(Recalc, TiltSignFollowsTheSeason) {
  kolve::test::CaptureUnit6 quiet;
  for (int h = 0; h < 24; h += 3) {
    SCOPED_TRACE(h);
    recalc(2016, 172, h, 0, 0);
    EXPECT_GT(blk::c1.psi, 13.0 / kDeg);
    EXPECT_LT(blk::c1.psi, 35.0 / kDeg);
    recalc(2016, 356, h, 0, 0);
    EXPECT_LT(blk::c1.psi, -13.0 / kDeg);
    EXPECT_GT(blk::c1.psi, -35.0 / kDeg);
  }
}

// The year 1900 (given or clamped) has a solar set-up from the same day count
// as later years, which runs on without a break into 1901.
TEST(Recalc, Year1900HasASolarSetUp) {
  in_fresh_thread([] {
    kolve::test::CaptureUnit6 quiet;
    auto& b = blk::c1;
    // June solstice 1900: declination about +23.45 degrees, noon near 12 UT.
    recalc(1900, 172, 12, 0, 0);
    EXPECT_NEAR(std::asin(double(b.a13)) * kDeg, 23.45, 0.05);
    EXPECT_NEAR(std::atan2(double(b.a12), double(b.a11)) * kDeg, 0.0, 4.5);
    const float a11 = b.a11, xmut = b.xmut;
    recalc(1850, 172, 12, 0, 0);  // clamped to 1900: the same set-up
    EXPECT_EQ(b.a11, a11);
    EXPECT_EQ(b.xmut, xmut);
    // The end of 1900 is the start of 1901: the sun's direction agrees
    // bit for bit.
    recalc(1900, 365, 24, 0, 0);
    const std::array<float, 3> end1900 = {b.a11, b.a12, b.a13};
    recalc(1901, 1, 0, 0, 0);
    EXPECT_EQ(b.a11, end1900[0]);
    EXPECT_EQ(b.a12, end1900[1]);
    EXPECT_EQ(b.a13, end1900[2]);
  });
}

// Before any set-up the block is zero: the rotations give zeros but for the
// component they copy.
TEST(Frames, InitialBlockRotatesWithZeros) {
  in_fresh_thread([] {
    float x = 1.0f, y = 2.0f, z = 3.0f, a = 9.0f, bb = 9.0f, c = 9.0f;
    magsm(x, y, z, a, bb, c, 1);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(bb, 0.0f);
    EXPECT_EQ(c, 3.0f);
    smgsm(x, y, z, a, bb, c, 1);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(bb, 2.0f);
    EXPECT_EQ(c, 0.0f);
    // geomag's kept year starts at 1: year 1 asks for no set-up.
    kolve::test::CaptureUnit6 cap;
    geomag(x, y, z, a, bb, c, 1, 1);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(bb, 0.0f);
    EXPECT_EQ(c, 0.0f);
    EXPECT_EQ(cap.text(), "");
    EXPECT_EQ(blk::c1.iy, 0);
  });
}

// geomag sets up the dipole at the start of its year once, and only when
// its year changes: a recalc in between is used as it stands.
TEST(Frames, GeomagSetsUpOncePerYear) {
  // The dipole at the very start of 2000 (day 0), set up on its own.
  DipoleF start{};
  in_fresh_thread([&] {
    recalc(2000, 0, 25, 0, 0);
    start = {blk::c1.sl0, blk::c1.cl0, blk::c1.st0, blk::c1.ct0};
  });
  in_fresh_thread([&] {
    auto& b = blk::c1;
    float x = 0.0f, y = 0.0f, z = 3.0f, xm = 0, ym = 0, zm = 0;
    geomag(x, y, z, xm, ym, zm, 1, 2000);
    EXPECT_EQ(b.iy, 2000);
    EXPECT_EQ(b.sl0, start.sl0);
    EXPECT_EQ(b.cl0, start.cl0);
    EXPECT_EQ(b.st0, start.st0);
    EXPECT_EQ(b.ct0, start.ct0);
    // The GEO z axis maps to (-st0, 0, ct0) times its length.
    EXPECT_EQ(xm, -3.0f * b.st0);
    EXPECT_EQ(ym, 0.0f);
    EXPECT_EQ(zm, 3.0f * b.ct0);

    recalc(2005, 0, 25, 0, 0);
    const float st0_2005 = b.st0;
    geomag(x, y, z, xm, ym, zm, 1, 2000);  // same year: no new set-up
    EXPECT_EQ(b.iy, 2005);
    EXPECT_EQ(xm, -3.0f * st0_2005);
    geomag(x, y, z, xm, ym, zm, 1, 2001);  // new year: set up again
    EXPECT_EQ(b.iy, 2001);
    EXPECT_NEAR(b.st0, pole_double(2001, 0).st0, 2e-6);
  });
}

// Each rotation and its inverse: lengths kept, the input returned to 32-bit
// rounding, the copied components exact, and the inputs left as they were.
TEST(Frames, RotationsAreInvertibleAndKeepLength) {
  kolve::test::CaptureUnit6 quiet;
  recalc(2016, 144, 12, 0, 0);
  const float vs[][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f},
                         {3.0f, -4.0f, 12.0f}, {-0.2f, 0.7f, -1.1f}, {6.6f, 2.0f, -0.5f}};
  using Rot = void (*)(float&, float&, float&, float&, float&, float&, int);
  auto geomag_rot = +[](float& a, float& b, float& c, float& d, float& e, float& f, int j) {
    geomag(a, b, c, d, e, f, j, 2016);
  };
  const std::pair<const char*, Rot> rots[] = {{"geomag", geomag_rot}, {"magsm", magsm}, {"smgsm", smgsm}};
  for (const auto& [name, rot] : rots) {
    for (const auto& v : vs) {
      SCOPED_TRACE(testing::Message() << name << " (" << v[0] << ", " << v[1] << ", " << v[2] << ")");
      const double len = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
      float a = v[0], b = v[1], c = v[2], d = 7.0f, e = 7.0f, f = 7.0f;
      rot(a, b, c, d, e, f, 1);
      EXPECT_EQ(a, v[0]);
      EXPECT_EQ(b, v[1]);
      EXPECT_EQ(c, v[2]);
      EXPECT_NEAR(std::sqrt(double(d) * d + double(e) * e + double(f) * f), len, 2e-6 * len);
      if (std::string(name) == "magsm") {
        EXPECT_EQ(f, v[2]);
      }
      if (std::string(name) == "smgsm") {
        EXPECT_EQ(e, v[1]);
      }
      const float d0 = d, e0 = e, f0 = f;
      float a2 = 7.0f, b2 = 7.0f, c2 = 7.0f;
      rot(a2, b2, c2, d, e, f, -1);
      EXPECT_EQ(d, d0);
      EXPECT_EQ(e, e0);
      EXPECT_EQ(f, f0);
      EXPECT_NEAR(a2, v[0], 3e-6 * len);
      EXPECT_NEAR(b2, v[1], 3e-6 * len);
      EXPECT_NEAR(c2, v[2], 3e-6 * len);
    }
  }
}

// GEO to GSM through MAG and SM agrees with the GEO-to-GSM matrix of the
// set-up; the sun lands on the GSM x axis, the dipole axis on (sps, 0, cps).
TEST(Frames, ChainGeoMagSmGsmEqualsMatrix) {
  const Instant cases[] = {{2000, 173, 1, 48, 0}, {2010, 355, 23, 38, 0}, {2016, 144, 12, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << " day " << c.d);
    in_fresh_thread([&] {
      kolve::test::CaptureUnit6 quiet;
      float u = 0, v = 0, w = 0, p = 0, q = 0, r = 0;
      geomag(u, v, w, p, q, r, 1, c.y);  // geomag's year now matches
      recalc(c.y, c.d, c.h, c.mi, c.s);  // the day's dipole and solar frames
      const auto& b = blk::c1;
      auto to_gsm = [&c](float gx, float gy, float gz) {
        float mx = 0, my = 0, mz = 0, sx = 0, sy = 0, sz = 0, ox = 0, oy = 0, oz = 0;
        geomag(gx, gy, gz, mx, my, mz, 1, c.y);
        magsm(mx, my, mz, sx, sy, sz, 1);
        smgsm(sx, sy, sz, ox, oy, oz, 1);
        return std::array<float, 3>{ox, oy, oz};
      };
      for (const auto& g : {std::array<float, 3>{1.0f, 2.0f, -0.5f}, std::array<float, 3>{-3.0f, 0.1f, 4.0f}}) {
        const auto o = to_gsm(g[0], g[1], g[2]);
        EXPECT_NEAR(o[0], b.a11 * g[0] + b.a12 * g[1] + b.a13 * g[2], 2e-5);
        EXPECT_NEAR(o[1], b.a21 * g[0] + b.a22 * g[1] + b.a23 * g[2], 2e-5);
        EXPECT_NEAR(o[2], b.a31 * g[0] + b.a32 * g[1] + b.a33 * g[2], 2e-5);
      }
      const auto s = to_gsm(b.a11, b.a12, b.a13);
      EXPECT_NEAR(s[0], 1.0, 1e-5);
      EXPECT_NEAR(s[1], 0.0, 1e-5);
      EXPECT_NEAR(s[2], 0.0, 1e-5);
      const auto d = to_gsm(b.stcl, b.stsl, b.ct0);
      EXPECT_NEAR(d[0], b.sps, 1e-5);
      EXPECT_NEAR(d[1], 0.0, 1e-5);
      EXPECT_NEAR(d[2], b.cps, 1e-5);
    });
  }
}

TEST(Frames, NaNPropagates) {
  recalc(2010, 100, 6, 0, 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  float x = nan, y = 1.0f, z = 1.0f, a = 0, b = 0, c = 0;
  geomag(x, y, z, a, b, c, 1, 2010);
  EXPECT_TRUE(std::isnan(a));
  EXPECT_TRUE(std::isnan(c));
  magsm(x, y, z, a, b, c, 1);
  EXPECT_TRUE(std::isnan(a));
  EXPECT_TRUE(std::isnan(b));
  smgsm(x, y, z, a, b, c, 1);
  EXPECT_TRUE(std::isnan(a));
  EXPECT_TRUE(std::isnan(c));
  float sla = nan, slo = 10.0f, dla = 0, dlo = 0;
  geodip(2010, sla, slo, dla, dlo, 0);
  EXPECT_TRUE(std::isnan(dla));
}

// Dipole latitude is 90 degrees less the angle from the dipole pole, worked
// out in double; conversions both ways return the point.
TEST(Geodip, DipoleLatitudeAndRoundTrip) {
  const int year = 2000;
  const PoleD p = pole_double(year, 0);
  const std::array<double, 3> pole = {p.st0 * p.cl0, p.st0 * p.sl0, p.ct0};
  {
    // The dipole pole itself, and the geographic pole.
    float sla = static_cast<float>(90.0 - std::atan2(p.st0, p.ct0) * kDeg);
    float slo = static_cast<float>(std::atan2(p.sl0, p.cl0) * kDeg);
    float dla = 0, dlo = 0;
    geodip(year, sla, slo, dla, dlo, 0);
    EXPECT_NEAR(dla, 90.0, 2e-3);
    float nla = 90.0f, nlo = 0.0f;
    geodip(year, nla, nlo, dla, dlo, -1);
    EXPECT_NEAR(dla, 90.0 - std::atan2(p.st0, p.ct0) * kDeg, 1e-3);
    EXPECT_NEAR(dlo, 180.0, 1e-3);
  }
  const float pts[][2] = {{-11.95f, 283.13f}, {45.0f, -120.0f}, {0.0f, 0.0f},
                          {-60.0f, 150.0f}, {70.0f, 20.0f},   {-89.0f, 359.0f}};
  for (const auto& pt : pts) {
    SCOPED_TRACE(testing::Message() << pt[0] << ", " << pt[1]);
    float sla = pt[0], slo = pt[1], dla = 7.0f, dlo = 7.0f;
    geodip(year, sla, slo, dla, dlo, 0);
    EXPECT_EQ(sla, pt[0]);
    EXPECT_EQ(slo, pt[1]);
    const double la = pt[0] / kDeg, lo = pt[1] / kDeg;
    const std::array<double, 3> r = {std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo), std::sin(la)};
    EXPECT_NEAR(dla, std::asin(dot(r, pole)) * kDeg, 1e-3);
    EXPECT_GE(dlo, 0.0f);
    EXPECT_LE(dlo, 360.0f);
    float dla_m1 = 0, dlo_m1 = 0;
    geodip(year, sla, slo, dla_m1, dlo_m1, -1);
    EXPECT_EQ(dla_m1, dla);
    EXPECT_EQ(dlo_m1, dlo);

    float bla = 7.0f, blo = 7.0f;
    const float dla0 = dla, dlo0 = dlo;
    geodip(year, bla, blo, dla, dlo, 1);
    EXPECT_EQ(dla, dla0);
    EXPECT_EQ(dlo, dlo0);
    EXPECT_NEAR(bla, pt[0], 1e-3);
    double dl = blo - pt[1];
    dl -= 360.0 * std::round(dl / 360.0);
    EXPECT_NEAR(dl * std::cos(la), 0.0, 1e-3);
    EXPECT_GE(blo, 0.0f);
    EXPECT_LE(blo, 360.0f);
  }
}

}  // namespace
