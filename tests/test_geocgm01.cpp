// The CGM driver: a point, its conjugate point and both footprints, the CGM
// poles, the low-latitude path, input folding and the fills.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "port/detail/cgm_blocks.h"
#include "cgm/cgm_services.h"
#include "port/cgm.h"
#include "cgm/corgeo.h"
#include "cgm/geocgm01.h"
#include "cgm/geocor.h"
#include "cgm/geolow.h"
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

struct Table {
  Array2<float, 11, 4> dat;
  Array1<float, 4> pla, plo;
};

Table run(int icor, float a, float b, float hi, int year = 2010) {
  Table t;
  if (icor == 1) {
    t.dat(1, 1) = a;
    t.dat(2, 1) = b;
  } else {
    t.dat(3, 1) = a;
    t.dat(4, 1) = b;
  }
  geocgm01(icor, year, hi, t.dat, t.pla, t.plo);
  return t;
}

// Every cell, and the poles, bit for bit (but for the rows skip_from to
// skip_to of column 1).
void expect_same(const Table& a, const Table& b, int skip_from = 0, int skip_to = 0) {
  for (int j = 1; j <= 4; ++j) {
    for (int i = 1; i <= 11; ++i) {
      if (j == 1 && i >= skip_from && i <= skip_to) continue;
      EXPECT_EQ(a.dat(i, j), b.dat(i, j)) << "dat(" << i << "," << j << ")";
    }
    EXPECT_EQ(a.pla(j), b.pla(j)) << "pla(" << j << ")";
    EXPECT_EQ(a.plo(j), b.plo(j)) << "plo(" << j << ")";
  }
}

// CGM latitude and longitude of a geocentric point, checked against a
// table column within the tracing accuracy.
void expect_cgm_of(float sla, float slo, float r, float cla, float clo) {
  float dla = 0, dlo = 0, c = 0, o = 0, pmi = 0;
  geocor(sla, slo, r, dla, dlo, c, o, pmi);
  EXPECT_NEAR(c, cla, 0.05);
  EXPECT_NEAR(lon_diff(o, clo) * std::cos(cla * kDeg), 0.0, 0.05);
}

void pole_at(float r, float cla, float& pla, float& plo) {
  float dla = 0, dlo = 0, pmi = 0;
  corgeo(pla, plo, r, dla, dlo, cla, 360.0f, pmi);
}

// A point at 300 km in either hemisphere: the conjugate point has the
// opposite CGM latitude on the same CGM meridian, the footprints lie
// slightly farther from the CGM equator on the same meridians, each column
// carries the pole of its own hemisphere at its own distance, and rows 6 to
// 11 are the services at the column's point.
TEST(Geocgm01, PointConjugatePointAndFootprints) {
  Unit7Dir dir;
  struct Case {
    float sla, slo;
  };
  const Case cases[] = {{45.0f, 30.0f}, {-50.0f, 140.0f}, {60.0f, 250.0f}, {-40.0f, 300.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("sla " + std::to_string(c.sla) + " slo " + std::to_string(c.slo));
    const Table t = run(1, c.sla, c.slo, 300.0f);
    EXPECT_EQ(blk::iyr.iyr, 2010);
    EXPECT_EQ(blk::nm.nm, 10);
    const auto& d = t.dat;

    // Point 1 is geocor's conversion.
    float dla = 0, dlo = 0, cla = 0, clo = 0, pmi = 0;
    geocor(c.sla, c.slo, kRh300, dla, dlo, cla, clo, pmi);
    EXPECT_EQ(d(1, 1), c.sla);
    EXPECT_EQ(d(2, 1), c.slo);
    EXPECT_EQ(d(3, 1), cla);
    EXPECT_EQ(d(4, 1), clo);
    EXPECT_EQ(d(5, 1), pmi);
    const double cc = std::cos(cla * kDeg);
    EXPECT_NEAR(d(5, 1), kRh300 / (cc * cc), 1e-4);

    // Conjugate point.
    EXPECT_EQ(d(3, 2), -d(3, 1));
    EXPECT_EQ(d(4, 2), d(4, 1));
    EXPECT_EQ(std::signbit(d(1, 2)), std::signbit(d(3, 2)));
    expect_cgm_of(d(1, 2), d(2, 2), kRh300, d(3, 2), d(4, 2));
    EXPECT_NEAR(d(5, 2), d(5, 1), 1e-4);

    // Footprints on the ground, same L.
    for (int j : {3, 4}) {
      SCOPED_TRACE(j);
      EXPECT_GT(std::fabs(d(3, j)), std::fabs(d(3, j - 2)));
      EXPECT_LT(std::fabs(d(3, j)), std::fabs(d(3, j - 2)) + 3.0f);
      EXPECT_EQ(std::signbit(d(3, j)), std::signbit(d(3, j - 2)));
      EXPECT_EQ(d(4, j), d(4, j - 2));
      EXPECT_EQ(d(5, j), d(5, j - 2));
      expect_cgm_of(d(1, j), d(2, j), 1.0f, d(3, j), d(4, j));
    }

    // Poles: the southern one exactly for a negative CGM latitude.
    float pn = 0, pnlo = 0, ps = 0, pslo = 0, pn1 = 0, pn1lo = 0, ps1 = 0, ps1lo = 0;
    pole_at(kRh300, 90.0f, pn, pnlo);
    pole_at(kRh300, -90.0f, ps, pslo);
    pole_at(1.0f, 90.0f, pn1, pn1lo);
    pole_at(1.0f, -90.0f, ps1, ps1lo);
    for (int j = 1; j <= 4; ++j) {
      SCOPED_TRACE(j);
      const bool south = d(3, j) < 0.0f;
      EXPECT_EQ(t.pla(j), j <= 2 ? (south ? ps : pn) : (south ? ps1 : pn1));
      EXPECT_EQ(t.plo(j), j <= 2 ? (south ? pslo : pnlo) : (south ? ps1lo : pn1lo));
      EXPECT_EQ(t.pla(j) < 0.0f, south);
    }

    // Services at each column's point and distance, with its pole.
    for (int j = 1; j <= 4; ++j) {
      SCOPED_TRACE(j);
      const float rj = j <= 2 ? kRh300 : 1.0f;
      float h = 0, dd = 0, z = 0;
      mfc(d(1, j), d(2, j), rj, h, dd, z);
      EXPECT_EQ(d(6, j), h);
      EXPECT_EQ(d(7, j), dd);
      EXPECT_EQ(d(8, j), z);
      EXPECT_EQ(std::signbit(d(8, j)), std::signbit(d(1, j))) << "Z points down in the north";
      EXPECT_EQ(d(9, j), ovl_ang(d(1, j), d(2, j), d(3, j), d(4, j), rj));
      EXPECT_EQ(d(10, j), azm_ang(d(1, j), d(2, j), d(3, j), t.pla(j), t.plo(j)));
      float ut = 0;
      mltut(d(1, j), d(2, j), d(3, j), t.pla(j), t.plo(j), ut);
      EXPECT_EQ(d(11, j), ut);
      // No overlap angle below 30 degrees of latitude.
      if (std::fabs(d(1, j)) < 30.0f) {
        EXPECT_EQ(d(9, j), kFill);
      } else {
        EXPECT_LE(std::fabs(d(9, j)), 180.0f);
      }
      EXPECT_LE(std::fabs(d(10, j)), 180.0f);
      EXPECT_GE(d(11, j), 0.0f);
      EXPECT_LT(d(11, j), 24.0f);
    }
  }
  EXPECT_FALSE(dir.has_file()) << "no warning for points away from the equator";
}

// CGM to geocentric for any icor but 1: the CGM coordinates of a point give
// back its geocentric position, and the tables of icor = -1, 0 and 2 agree.
TEST(Geocgm01, CgmToGeocentric) {
  Unit7Dir dir;
  const Table g = run(1, 52.0f, 200.0f, 300.0f);
  const Table a = run(-1, g.dat(3, 1), g.dat(4, 1), 300.0f);
  EXPECT_NEAR(a.dat(1, 1), 52.0f, 0.05f);
  EXPECT_NEAR(lon_diff(a.dat(2, 1), 200.0) * std::cos(52.0 * kDeg), 0.0, 0.05);
  EXPECT_EQ(a.dat(3, 1), g.dat(3, 1));
  EXPECT_EQ(a.dat(4, 1), g.dat(4, 1));
  EXPECT_EQ(a.dat(3, 2), -g.dat(3, 1));
  EXPECT_LT(a.pla(1), 90.0f);
  EXPECT_GT(a.pla(1), 0.0f);
  EXPECT_LT(a.pla(2), 0.0f);
  for (int icor : {0, 2}) {
    SCOPED_TRACE(icor);
    const Table b = run(icor, g.dat(3, 1), g.dat(4, 1), 300.0f);
    expect_same(a, b);
  }
}

// On the ground there are no footprints: columns 3 and 4 are fills but for
// the copied L values, and only columns 1 and 2 get field, angles and time.
// The poles of columns 3 and 4 are those of the hemispheres of points 1 and
// 2 (at the surface, which is where points 1 and 2 are).
TEST(Geocgm01, NoFootprintsOnTheGround) {
  Unit7Dir dir;
  const Table t = run(1, 45.0f, 30.0f, 0.0f);
  const auto& d = t.dat;
  for (int j : {3, 4}) {
    SCOPED_TRACE(j);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(d(i, j), kFill) << "row " << i;
    EXPECT_EQ(d(5, j), d(5, j - 2));
    EXPECT_EQ(d(6, j), kFillField);
    EXPECT_EQ(d(7, j), kFill);
    EXPECT_EQ(d(8, j), kFillField);
    EXPECT_EQ(d(9, j), kFill);
    EXPECT_EQ(d(10, j), kFill);
    EXPECT_EQ(d(11, j), kFillTime);
    EXPECT_EQ(t.pla(j), t.pla(j - 2));
    EXPECT_EQ(t.plo(j), t.plo(j - 2));
  }
  for (int j : {1, 2}) {
    SCOPED_TRACE(j);
    EXPECT_LT(d(1, j), 90.0f);
    EXPECT_LT(d(3, j), 90.0f);
    EXPECT_LT(d(6, j), 60000.0f);
    EXPECT_GT(d(6, j), 1000.0f);
    EXPECT_LT(std::fabs(d(7, j)), 180.0f);
    EXPECT_LT(std::fabs(d(10, j)), 180.0f);
    EXPECT_LT(d(11, j), 24.0f);
  }
  EXPECT_GT(t.pla(1), 0.0f);
  EXPECT_LT(t.pla(2), 0.0f);
  // The ground point's field is the reference field on the ground.
  float h = 0, dd = 0, z = 0;
  mfc(45.0f, 30.0f, 1.0f, h, dd, z);
  EXPECT_EQ(d(6, 1), h);
  EXPECT_EQ(d(8, 1), z);
}

// Column-1 inputs are folded in place whatever icor says; the folded call
// is the same as a call with the folded values.
TEST(Geocgm01, InputFolding) {
  Unit7Dir dir;
  struct Case {
    int icor;
    float a, b;          // inputs
    float fa, fb;        // folded
  };
  const Case cases[] = {{1, 95.0f, 30.0f, 85.0f, 30.0f},     {1, 50.0f, 370.0f, 50.0f, 10.0f},
                        {1, 50.0f, -370.0f, 50.0f, -10.0f},  {1, 50.0f, -30.0f, 50.0f, -30.0f},
                        {1, -100.0f, 20.0f, -80.0f, 20.0f},  {-1, 100.0f, 30.0f, 80.0f, 30.0f},
                        {-1, 60.0f, 400.0f, 60.0f, 40.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("icor " + std::to_string(c.icor) + " " + std::to_string(c.a) + " " +
                 std::to_string(c.b));
    const Table t = run(c.icor, c.a, c.b, 300.0f);
    const int ia = c.icor == 1 ? 1 : 3;
    EXPECT_EQ(t.dat(ia, 1), c.fa);
    EXPECT_EQ(t.dat(ia + 1, 1), c.fb);
    expect_same(t, run(c.icor, c.fa, c.fb, 300.0f));
  }
  // The slots that are not inputs of the chosen direction are folded too
  // before they are overwritten; with icor = 1 a CGM latitude of 95 in the
  // table changes nothing.
  Table t;
  t.dat(1, 1) = 45.0f;
  t.dat(2, 1) = 30.0f;
  t.dat(3, 1) = 95.0f;
  t.dat(4, 1) = 500.0f;
  geocgm01(1, 2010, 300.0f, t.dat, t.pla, t.plo);
  expect_same(t, run(1, 45.0f, 30.0f, 300.0f));
}

// At a geographic (or CGM) pole the longitude is arbitrary: the conversion
// uses 360 and the table keeps the caller's longitude.  Everything computed
// from the conversion is the same as for longitude 360; the services of
// column 1 work on the table's values, so at the geographic pole the
// declination (and the rest of rows 6 to 11) refers to the caller's
// longitude.
TEST(Geocgm01, PoleInputsUseLongitude360) {
  Unit7Dir dir;
  struct Case {
    int icor;
    float lat, lon;
  };
  const Case cases[] = {{1, 90.0f, 45.0f}, {1, -90.0f, 123.0f}, {-1, 90.0f, 77.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("icor " + std::to_string(c.icor) + " lat " + std::to_string(c.lat));
    const Table t = run(c.icor, c.lat, c.lon, 300.0f);
    const Table w = run(c.icor, c.lat, 360.0f, 300.0f);
    const int ilon = c.icor == 1 ? 2 : 4;
    EXPECT_EQ(t.dat(ilon, 1), c.lon);
    if (c.icor == 1) {
      expect_same(t, w, 2, 11);
      float h = 0, dd = 0, z = 0;
      mfc(c.lat, c.lon, kRh300, h, dd, z);
      EXPECT_EQ(t.dat(7, 1), dd);
    } else {
      expect_same(t, w, 4, 4);
    }
  }
}

// Near the magnetic equator geocor has no answer; geolow gives the CGM
// coordinates, the summit distance and the conjugate point, whose position
// is rounded to hundredths of a degree before it is converted itself.  The
// last case lies 100000 km up, where the field lines through the band
// without an answer reach beyond 16 Earth radii: the summit distance of
// point 1 becomes the fill, that of the conjugate point is kept.
TEST(Geocgm01, LowLatitudePath) {
  Unit7Dir dir;
  struct Case {
    float sla, slo, hi;
  };
  const Case cases[] = {{1.92f, 0.0f, 300.0f}, {4.66f, 30.0f, 300.0f}, {-3.5f, 0.0f, 100000.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("sla " + std::to_string(c.sla) + " slo " + std::to_string(c.slo) + " hi " +
                 std::to_string(c.hi));
    const float rh = (c.hi + 6371.2f) / 6371.2f;
    blk::iyr.iyr = 2010;
    blk::nm.nm = 10;
    float dla = 0, dlo = 0, cla = 0, clo = 0, pmi = 0;
    geocor(c.sla, c.slo, rh, dla, dlo, cla, clo, pmi);
    ASSERT_EQ(cla, kFill) << "the point must be one that geocor cannot convert";
    float rbm = kFill, slac = kFill, sloc = kFill;
    geolow(c.sla, c.slo, rh, cla, clo, rbm, slac, sloc);
    ASSERT_LT(slac, 999.0f);

    const Table t = run(1, c.sla, c.slo, c.hi);
    const auto& d = t.dat;
    EXPECT_EQ(d(3, 1), cla);
    EXPECT_EQ(d(4, 1), clo);
    EXPECT_EQ(d(5, 1), rbm < 16.0f ? rbm : kFill);

    // The conjugate position: the 32-bit float nearest to the two-decimal
    // rounding of geolow's value.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(slac));
    EXPECT_EQ(d(1, 2), std::strtof(buf, nullptr)) << slac;
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(sloc));
    EXPECT_EQ(d(2, 2), std::strtof(buf, nullptr)) << sloc;
    EXPECT_NEAR(d(1, 2), slac, 0.005f);
    EXPECT_NEAR(d(2, 2), sloc, 0.005f);

    // Its CGM coordinates and L come from its own conversion, without the
    // limit of 16 on L.
    float dla2 = 0, dlo2 = 0, clac = 0, cloc = 0, rbm2 = 0;
    geocor(d(1, 2), d(2, 2), rh, dla2, dlo2, clac, cloc, rbm2);
    if (clac > 999.0f) {
      float s1 = 0, s2 = 0;
      geolow(d(1, 2), d(2, 2), rh, clac, cloc, rbm2, s1, s2);
    }
    EXPECT_EQ(d(3, 2), clac);
    EXPECT_EQ(d(4, 2), cloc);
    EXPECT_EQ(d(5, 2), rbm2);
    if (c.hi > 90000.0f) {
      EXPECT_GE(rbm, 16.0f);
      EXPECT_GE(d(5, 2), 16.0f) << "no limit on the conjugate point of this path";
    }
    EXPECT_NE(std::signbit(d(3, 2)), std::signbit(d(3, 1))) << "conjugate across the equator";
    EXPECT_EQ(d(5, 3), d(5, 1));
    EXPECT_EQ(d(5, 4), d(5, 2));
    // Below 30 degrees there is no overlap angle.
    EXPECT_EQ(d(9, 1), kFill);
    EXPECT_EQ(d(9, 2), kFill);
    // The footprints exist and are farther from the CGM equator.
    EXPECT_GT(std::fabs(d(3, 3)), std::fabs(d(3, 1)));
    EXPECT_GT(std::fabs(d(3, 4)), std::fabs(d(3, 2)));
    EXPECT_EQ(t.pla(1) < 0.0f, d(3, 1) < 0.0f);
    EXPECT_EQ(t.pla(2) < 0.0f, d(3, 2) < 0.0f);
  }
}

// Field lines reaching 16 Earth radii or more have no L value in the table,
// nor in the copies of columns 3 and 4.
TEST(Geocgm01, LargeLValuesBecomeFills) {
  Unit7Dir dir;
  for (float sla : {-82.0f, 84.0f}) {
    SCOPED_TRACE(sla);
    blk::iyr.iyr = 2010;
    blk::nm.nm = 10;
    float dla = 0, dlo = 0, cla = 0, clo = 0, pmi = 0;
    geocor(sla, 100.0f, kRh300, dla, dlo, cla, clo, pmi);
    const double cc = std::cos(cla * kDeg);
    ASSERT_GE(kRh300 / (cc * cc), 16.0);
    const Table t = run(1, sla, 100.0f, 300.0f);
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(t.dat(5, j), kFill) << j;
    EXPECT_EQ(t.dat(3, 1), cla);
    EXPECT_LT(t.dat(1, 3), 90.0f);
  }
}

// A fill or a non-number given as the point flows through as fills.
TEST(Geocgm01, FillInputGivesFills) {
  Unit7Dir dir;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    int icor;
    float a;
  };
  const Case cases[] = {{-1, kFill}, {1, kFill}, {1, nan}, {-1, nan}};
  for (const Case& c : cases) {
    SCOPED_TRACE("icor " + std::to_string(c.icor) + " " + std::to_string(c.a));
    const Table t = run(c.icor, c.a, 100.0f, 300.0f);
    const auto& d = t.dat;
    const int first = c.icor == 1 ? 3 : 1;
    for (int i = first; i <= 5; ++i) {
      if (c.icor != 1 && (i == 3 || i == 4)) continue;  // the inputs
      EXPECT_EQ(d(i, 1), kFill) << "row " << i;
    }
    for (int j = 2; j <= 4; ++j) {
      for (int i = 1; i <= 5; ++i) EXPECT_EQ(d(i, j), kFill) << "dat(" << i << "," << j << ")";
    }
    for (int j = 1; j <= 4; ++j) {
      EXPECT_EQ(d(6, j), kFillField);
      EXPECT_EQ(d(7, j), kFill);
      EXPECT_EQ(d(8, j), kFillField);
      EXPECT_EQ(d(9, j), kFill);
      EXPECT_EQ(d(10, j), kFill);
      EXPECT_EQ(d(11, j), kFillTime);
    }
  }
}

// Every kept value of the chain (reference field year, dipole axis, circle
// block) is per thread: calls running at the same time in several threads,
// for different points and years, give the tables of a serial run.
TEST(Geocgm01, ThreadsGiveTheSerialResults) {
  Unit7Dir dir;
  struct Case {
    float sla, slo;
    int year;
  };
  const Case cases[] = {{45.0f, 30.0f, 2010}, {-50.0f, 140.0f, 1995}, {60.0f, 250.0f, 2005},
                        {-40.0f, 300.0f, 1980}};
  constexpr int n = sizeof cases / sizeof cases[0];
  std::vector<Table> serial(n), parallel(n);
  for (int k = 0; k < n; ++k) serial[k] = run(1, cases[k].sla, cases[k].slo, 300.0f, cases[k].year);
  std::vector<std::thread> threads;
  for (int k = 0; k < n; ++k) {
    threads.emplace_back([&, k] {
      for (int rep = 0; rep < 2; ++rep) {
        parallel[k] = run(1, cases[k].sla, cases[k].slo, 300.0f, cases[k].year);
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int k = 0; k < n; ++k) {
    SCOPED_TRACE(k);
    expect_same(parallel[k], serial[k]);
  }
}

}  // namespace
}  // namespace kolve
