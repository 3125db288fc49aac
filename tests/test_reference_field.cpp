// Tests of the built-in IGRF-11 reference field: check values, agreement
// with an independent double-precision Schmidt synthesis for several years
// and degrees, the year clamping notice, the kept preparation, pole limits
// and the dipole limit; the synthesis against a literal 32-bit version of
// the formula, bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cgm_reference.h"
#include "port/frames.h"
#include "refield/detail/igrf11_tables.h"
#include "port/refield.h"
#include "frames/spherical.h"
#include "support/test_support.h"

namespace kolve {
namespace {

using cgmtest::Gauss;

struct Field {
  float br = 0.0f, bt = 0.0f, bf = 0.0f;
};

Field eval(int iy, int nm, float r, float t, float f) {
  Field b;
  igrf(iy, nm, r, t, f, b.br, b.bt, b.bf);
  return b;
}

// Runs fn in a fresh thread, so that the kept values (per thread) start
// from their initial state whatever ran before in this process.
template <class Fn>
void in_fresh_thread(Fn fn) {
  std::thread th(fn);
  th.join();
}

TEST(ReferenceField, CheckValueAt45N30E2010) {
  const float pi = 3.14159265f;
  const Field b = eval(2010, 10, 1.0f, pi / 4.0f, pi / 6.0f);
  EXPECT_NEAR(b.br, -43287.0f, 1.0f);
  EXPECT_NEAR(b.bt, -22047.0f, 1.0f);
  EXPECT_NEAR(b.bf, 2127.0f, 1.0f);
}

TEST(ReferenceField, TablesHoldThePublishedCheckValues) {
  struct Case {
    const char* what;
    float got, want;
  } cases[] = {
      {"g1900(2)", igrf11_g[0][1], -31543.0f},    {"g1945(2)", igrf11_g[9][1], -30594.0f},
      {"g2000(2)", igrf11_g[20][1], -29619.4f},   {"g2005(2)", igrf11_g[21][1], -29554.63f},
      {"g2010(2)", igrf11_g[22][1], -29496.5f},   {"g2010(3)", igrf11_g[22][2], -1585.9f},
      {"h2010(3)", igrf11_h[22][2], 4945.1f},     {"g2010(66)", igrf11_g[22][65], -2.8f},
      {"h2010(66)", igrf11_h[22][65], -8.3f},     {"dg(2)", igrf11_dg[1], 11.4f},
      {"dg(3)", igrf11_dg[2], 16.7f},             {"dh(3)", igrf11_dh[2], -28.8f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got, c.want);
  }
  for (int e = 0; e < 23; ++e) EXPECT_EQ(igrf11_g[static_cast<std::size_t>(e)][0], 0.0f);
}

// The 32-bit synthesis (Gauss-normalised recursion on converted
// coefficients) against the double Schmidt synthesis of the same year's
// coefficients, formed independently: 2010 as tabulated, 2015 with five
// years of secular variation on degrees up to 8, 1902 as 0.6 g1900 +
// 0.4 g1905, 1905 as g1905, and a few others.
TEST(ReferenceField, AgreesWithDoubleSchmidtSynthesis) {
  const int years[] = {2010, 2015, 1902, 1905, 1900, 1987, 2007, 2012};
  struct Point {
    float r, t, f;
  } points[] = {{1.0f, 0.785398f, 0.523599f}, {1.0f, 2.2f, 4.0f},   {1.0f, 0.05f, 1.0f},
                {1.5f, 1.4f, 5.9f},           {3.0f, 2.9f, 2.5f},   {1.02f, 1.5708f, 3.3f}};
  const int degrees[] = {10, 4, 1};
  for (int year : years) {
    const Gauss s = cgmtest::igrf11_year(year);
    for (int nm : degrees) {
      for (const auto& p : points) {
        SCOPED_TRACE("year " + std::to_string(year) + " nm " + std::to_string(nm) + " r " +
                     std::to_string(p.r) + " t " + std::to_string(p.t) + " f " +
                     std::to_string(p.f));
        double br, bt, bf;
        cgmtest::field_sph(s, nm, p.r, p.t, p.f, br, bt, bf);
        const Field b = eval(year, nm, p.r, p.t, p.f);
        const double tol = 2e-5 * std::sqrt(br * br + bt * bt + bf * bf) + 0.01;
        EXPECT_NEAR(b.br, br, tol);
        EXPECT_NEAR(b.bt, bt, tol);
        EXPECT_NEAR(b.bf, bf, tol);
      }
    }
  }
}

// The model years differ from their neighbours by far more than the
// tolerance above, so the comparison pins each year's coefficients; check
// that premise for the interpolated and extrapolated years.
TEST(ReferenceField, NeighbouringYearsAreDistinguishable) {
  const float t = 1.0f, f = 2.0f;
  const int pairs[][2] = {{1902, 1900}, {1902, 1905}, {2015, 2010}, {2012, 2015}};
  for (const auto& p : pairs) {
    SCOPED_TRACE(std::to_string(p[0]) + " vs " + std::to_string(p[1]));
    const Field a = eval(p[0], 10, 1.0f, t, f);
    const Field b = eval(p[1], 10, 1.0f, t, f);
    EXPECT_GT(std::fabs(a.br - b.br) + std::fabs(a.bt - b.bt) + std::fabs(a.bf - b.bf), 20.0f);
  }
}

TEST(ReferenceField, DegreeZeroIsAZeroField) {
  const Field b = eval(2000, 0, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(b.br, 0.0f);
  EXPECT_EQ(b.bt, 0.0f);
  EXPECT_EQ(b.bf, 0.0f);
}

// A degree above the tables is summed to degree 10.
TEST(ReferenceField, DegreeAboveTenIsHeldAtTen) {
  const Field a = eval(2000, 10, 1.0f, 1.0f, 1.0f);
  const Field b = eval(2000, 14, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(a.br, b.br);
  EXPECT_EQ(a.bt, b.bt);
  EXPECT_EQ(a.bf, b.bf);
}

TEST(ReferenceField, ClampedYearsPrintOneNoticeAndUseTheEndYears) {
  in_fresh_thread([] {
    const std::string notice =
        "\n"
        "   IGRF: GIVEN YEAR 1899 IS OUT OF INTERVAL 1900-2015\n"
        "   *** CALCULATIONS WILL BE DONE FOR YEAR = 1900 ***\n"
        "\n";
    test::CaptureUnit6 cap;
    const Field early = eval(1899, 10, 1.2f, 0.9f, 2.0f);
    EXPECT_EQ(cap.text(), notice);
    const Field late = eval(2020, 10, 1.2f, 0.9f, 2.0f);
    const Field end = eval(2015, 10, 1.2f, 0.9f, 2.0f);
    const Field start = eval(1900, 10, 1.2f, 0.9f, 2.0f);
    const Field again = eval(1850, 10, 1.2f, 0.9f, 2.0f);
    // The notice is printed once per thread, whatever year comes later.
    EXPECT_EQ(cap.text(), notice);
    EXPECT_EQ(early.br, start.br);
    EXPECT_EQ(early.bt, start.bt);
    EXPECT_EQ(early.bf, start.bf);
    EXPECT_EQ(again.br, start.br);
    EXPECT_EQ(late.br, end.br);
    EXPECT_EQ(late.bt, end.bt);
    EXPECT_EQ(late.bf, end.bf);
  });
}

TEST(ReferenceField, NoticeForALateYearAndOneTooWideForItsField) {
  in_fresh_thread([] {
    test::CaptureUnit6 cap;
    eval(2020, 10, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(cap.text(),
              "\n"
              "   IGRF: GIVEN YEAR 2020 IS OUT OF INTERVAL 1900-2015\n"
              "   *** CALCULATIONS WILL BE DONE FOR YEAR = 2015 ***\n"
              "\n");
  });
  in_fresh_thread([] {
    test::CaptureUnit6 cap;
    eval(123456, 10, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(cap.text(),
              "\n"
              "   IGRF: GIVEN YEAR***** IS OUT OF INTERVAL 1900-2015\n"
              "   *** CALCULATIONS WILL BE DONE FOR YEAR = 2015 ***\n"
              "\n");
  });
  in_fresh_thread([] {
    test::CaptureUnit6 cap;
    eval(1900, 10, 1.0f, 1.0f, 1.0f);
    eval(2015, 10, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(cap.text(), "");
  });
}

// Keeping the prepared year must not change the field: the same year after
// another year, and the same year twice, equal a fresh first preparation.
TEST(ReferenceField, KeptPreparationEqualsAFreshOne) {
  Field fresh;
  in_fresh_thread([&] { fresh = eval(1963, 10, 1.3f, 2.0f, 0.4f); });
  Field after_other, repeated;
  in_fresh_thread([&] {
    eval(2011, 10, 1.0f, 0.5f, 0.5f);
    after_other = eval(1963, 10, 1.3f, 2.0f, 0.4f);
    repeated = eval(1963, 10, 1.3f, 2.0f, 0.4f);
  });
  EXPECT_EQ(after_other.br, fresh.br);
  EXPECT_EQ(after_other.bt, fresh.bt);
  EXPECT_EQ(after_other.bf, fresh.bf);
  EXPECT_EQ(repeated.br, fresh.br);
  EXPECT_EQ(repeated.bt, fresh.bt);
  EXPECT_EQ(repeated.bf, fresh.bf);
}

// On the polar axis the east component is the limit of the off-axis values
// (a derivative in place of P/sin t); at the south pole the same branch
// carries the sign of cos t.  Compare with the double synthesis just off the
// axis.
TEST(ReferenceField, PoleLimits) {
  const Gauss s = cgmtest::igrf11_year(2005);
  struct Case {
    const char* what;
    float t;
    double tref;
  } cases[] = {{"north pole", 0.0f, 1e-7}, {"south pole", 3.14159274f, cgmtest::kPi - 1e-7}};
  const float longitudes[] = {0.0f, 0.7f, 2.5f, 5.0f};
  for (const auto& c : cases) {
    for (float f : longitudes) {
      SCOPED_TRACE(std::string(c.what) + " f " + std::to_string(f));
      const Field b = eval(2005, 10, 1.0f, c.t, f);
      ASSERT_TRUE(std::isfinite(b.br) && std::isfinite(b.bt) && std::isfinite(b.bf));
      double br, bt, bf;
      cgmtest::field_sph(s, 10, 1.0, c.tref, f, br, bt, bf);
      EXPECT_NEAR(b.br, br, 1.0);
      EXPECT_NEAR(b.bt, bt, 1.0);
      EXPECT_NEAR(b.bf, bf, 1.0);
      // The horizontal field at the pole is not small, so the sign is tested.
      EXPECT_GT(std::fabs(bf), 100.0);
    }
  }
}

// Degree 1 alone is the field of a centred dipole.  Its axis must be the one
// the frame rotations use for that year (geomag sets the dipole up at the
// start of the year, so compare at epoch years).
TEST(ReferenceField, DegreeOneIsTheCentredDipoleOfTheFrames) {
  const int years[] = {2000, 2010};
  struct Point {
    float r, t, f;
  } points[] = {{1.0f, 0.4f, 1.0f}, {1.0f, 1.6f, 4.5f}, {2.5f, 2.7f, 0.2f}, {6.0f, 1.0f, 3.0f}};
  for (int year : years) {
    // Northern geomagnetic pole: the MAG z axis in GEO coordinates.
    float gx = 0.0f, gy = 0.0f, gz = 0.0f, mx = 0.0f, my = 0.0f, mz = 1.0f;
    geomag(gx, gy, gz, mx, my, mz, -1, year);
    const cgmtest::V3 zm{gx, gy, gz};
    const Gauss s = cgmtest::igrf11_year(year);
    const double b0 = std::sqrt(s.g[1][0] * s.g[1][0] + s.g[1][1] * s.g[1][1] +
                                s.h[1][1] * s.h[1][1]);
    for (const auto& p : points) {
      SCOPED_TRACE("year " + std::to_string(year) + " r " + std::to_string(p.r));
      const Field b = eval(year, 1, p.r, p.t, p.f);
      float bx, by, bz;
      bspcar(p.t, p.f, b.br, b.bt, b.bf, bx, by, bz);
      const cgmtest::V3 want = cgmtest::dipole_cart(b0, zm, cgmtest::position(p.r, p.t, p.f));
      const double tol = 2e-5 * cgmtest::norm(want) + 0.01;
      EXPECT_NEAR(bx, want.x, tol);
      EXPECT_NEAR(by, want.y, tol);
      EXPECT_NEAR(bz, want.z, tol);
    }
  }
}

TEST(ReferenceField, NonFiniteInputsGiveNonFiniteFieldWithoutTrapping) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Field a = eval(2000, 10, nan, 1.0f, 1.0f);
  EXPECT_TRUE(std::isnan(a.br));
  const Field b = eval(2000, 10, 1.0f, nan, 1.0f);
  EXPECT_TRUE(std::isnan(b.br) && std::isnan(b.bt));
  const Field c = eval(2000, 10, 1.0f, 1.0f, inf);
  EXPECT_TRUE(std::isnan(c.bf));
}

// The reference field written out literally in 32 bits: the coefficients of
// a year (interpolated or extrapolated from the tables, then turned from
// Schmidt to Gauss normalisation) and the synthesis as one loop over the
// order m with the degree recursion and the three sums inside, term by term
// in that order.
struct LiteralField {
  float g[67] = {}, h[67] = {}, rec[67] = {};
  explicit LiteralField(int year) {
    for (int n = 1; n <= 11; ++n)
      for (int m = 1; m <= n; ++m)
        rec[n * (n - 1) / 2 + m] = static_cast<float>((n - m) * (n + m - 2)) /
                                   static_cast<float>((2 * n - 1) * (2 * n - 3));
    if (year < 2010) {
      const int e = (year - 1900) / 5;
      const float f2 = static_cast<float>(year - (1900 + 5 * e)) / 5.0f;
      const float f1 = 1.0f - f2;
      for (int i = 1; i <= 66; ++i) {
        g[i] = igrf11_g[e][i - 1] * f1 + igrf11_g[e + 1][i - 1] * f2;
        h[i] = igrf11_h[e][i - 1] * f1 + igrf11_h[e + 1][i - 1] * f2;
      }
    } else {
      const float dt = static_cast<float>(year) - 2010.0f;
      for (int i = 1; i <= 66; ++i) {
        g[i] = igrf11_g[22][i - 1];
        h[i] = igrf11_h[22][i - 1];
        if (i <= 45) {
          g[i] = g[i] + igrf11_dg[i - 1] * dt;
          h[i] = h[i] + igrf11_dh[i - 1] * dt;
        }
      }
    }
    float sn = 1.0f;
    for (int n = 2; n <= 11; ++n) {
      const int mn = n * (n - 1) / 2 + 1;
      sn = (static_cast<float>(2 * n - 3) * sn) / static_cast<float>(n - 1);
      g[mn] = g[mn] * sn;
      h[mn] = h[mn] * sn;
      float p = sn;
      for (int m = 2; m <= n; ++m) {
        const float aa = m == 2 ? 2.0f : 1.0f;
        p = std::sqrt(static_cast<float>(n - m + 1) * aa / static_cast<float>(n + m - 2)) * p;
        g[mn + m - 1] = g[mn + m - 1] * p;
        h[mn + m - 1] = h[mn + m - 1] * p;
      }
    }
  }

  Field at(int nm, float r, float t, float f) const {
    const int k = nm + 1;
    float a[12], b[12];
    const float pp = 1.0f / r;
    float p = pp;
    for (int n = 1; n <= k; ++n) {
      p = p * pp;
      a[n] = p;
      b[n] = static_cast<float>(n) * p;
    }
    p = 1.0f;
    float d = 0.0f, bbr = 0.0f, bbt = 0.0f, bbf = 0.0f;
    const float cf = std::cos(f), sf = std::sin(f), c = std::cos(t), s = std::sin(t);
    float x = 0.0f, y = 1.0f;
    for (int m = 1; m <= k; ++m) {
      if (m == 1) {
        x = 0.0f;
        y = 1.0f;
      } else {
        const float w = x;
        x = w * cf + y * sf;
        y = y * cf - w * sf;
      }
      float q = p, z = d, bi = 0.0f, p2 = 0.0f, d2 = 0.0f;
      for (int n = m; n <= k; ++n) {
        const int mn = n * (n - 1) / 2 + m;
        const float e = g[mn], hh = h[mn];
        const float w = e * y + hh * x;
        bbr = bbr + (b[n] * w) * q;
        bbt = bbt - (a[n] * w) * z;
        if (m != 1) {
          const float qq = s < 1.0e-5f ? z : q;
          bi = bi + ((e * x - hh * y) * a[n]) * qq;
        }
        const float dp = (c * z - s * q) - rec[mn] * d2;
        const float pm = c * q - rec[mn] * p2;
        d2 = z;
        p2 = q;
        z = dp;
        q = pm;
      }
      d = s * d + c * p;
      p = p * s;
      if (m != 1) bbf = bbf + static_cast<float>(m - 1) * bi;
    }
    Field out;
    out.br = bbr;
    out.bt = bbt;
    if (s < 1.0e-5f) {
      out.bf = c < 0.0f ? -bbf : bbf;
    } else {
      out.bf = bbf / s;
    }
    return out;
  }
};

// igrf and igrf_trig give the literal synthesis bit for bit: every degree,
// interpolated, epoch and extrapolated years, the poles and their
// neighbourhood, the ground and far out, and a random set of points.
TEST(ReferenceField, SameBitsAsTheLiteralSynthesis) {
  auto u = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int year : {1902, 1987, 2005, 2010, 2013, 2015}) {
    const LiteralField lit(year);
    struct P {
      float r, t, f;
    };
    std::vector<P> pts;
    for (float r : {1.0f, 1.0470878f, 2.5f, 9.0f})
      for (float t : {0.0f, 3.0e-6f, 0.3f, 1.5707964f, 2.9f, 3.1415927f})
        for (float f : {0.0f, 1.0f, 3.0f, 5.5f}) pts.push_back({r, t, f});
    for (int i = 0; i < 300; ++i)
      pts.push_back({1.0f + 15.0f * unit(gen), 3.1415927f * unit(gen), 6.2831855f * unit(gen)});
    for (int nm = 0; nm <= 10; ++nm) {
      for (const P& q : pts) {
        SCOPED_TRACE(::testing::Message() << "year " << year << " nm " << nm << " r " << q.r
                                          << " t " << q.t << " f " << q.f);
        const Field want = lit.at(nm, q.r, q.t, q.f);
        const Field got = eval(year, nm, q.r, q.t, q.f);
        ASSERT_EQ(u(got.br), u(want.br)) << got.br << " vs " << want.br;
        ASSERT_EQ(u(got.bt), u(want.bt)) << got.bt << " vs " << want.bt;
        ASSERT_EQ(u(got.bf), u(want.bf)) << got.bf << " vs " << want.bf;
        Field trig;
        igrf_trig(year, nm, q.r, std::cos(q.t), std::sin(q.t), std::cos(q.f), std::sin(q.f),
                  trig.br, trig.bt, trig.bf);
        ASSERT_EQ(u(trig.br), u(want.br));
        ASSERT_EQ(u(trig.bt), u(want.bt));
        ASSERT_EQ(u(trig.bf), u(want.bf));
      }
    }
  }
}

}  // namespace
}  // namespace kolve
