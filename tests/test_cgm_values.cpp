// The reference field, the dipole frame and the CGM routines as values:
// bit for bit what the per-thread entry points give on a fresh thread, with
// no messages or events of their own, unaffected by anything else that ran
// on the thread, and the same when threads share them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cgm/cgm_model.h"
#include "cgm/geocgm01.h"
#include "cli/app.h"
#include "frames/dipole_frame.h"
#include "port/generation.h"
#include "port/cgm.h"
#include "port/detail/frames_blocks.h"
#include "port/frames.h"
#include "port/refield.h"
#include "base/generation.h"
#include "refield/detail/igrf14_tables.h"
#include "refield/reference_field.h"
#include "support/cgm_fixtures.h"
#include "port/diagnostics.h"
#include "support/test_support.h"

namespace kolve {
namespace {

using test::Unit7Dir;

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// Runs f on a thread of its own: fresh blocks and kept values.
template <class F>
void in_fresh_thread(F&& f) {
  std::thread t(std::forward<F>(f));
  t.join();
}

const char* name_of(Generation g) { return g == Generation::legacy ? "legacy" : "igrf14"; }

// ---- ReferenceField ----------------------------------------------------------

struct YearCase {
  Generation gen;
  int year;
  int used;  // the year of the coefficients (clamped)
};

// Inside the tables, at epochs and between them, in the secular variation,
// at both ends and clamped beyond them.
const YearCase kFieldYears[] = {
    {Generation::legacy, 1900, 1900}, {Generation::legacy, 1957, 1957},
    {Generation::legacy, 1975, 1975}, {Generation::legacy, 2009, 2009},
    {Generation::legacy, 2012, 2012}, {Generation::legacy, 2015, 2015},
    {Generation::legacy, 1890, 1900}, {Generation::legacy, 2022, 2015},
    {Generation::igrf14, 1900, 1900}, {Generation::igrf14, 1962, 1962},
    {Generation::igrf14, 2024, 2024}, {Generation::igrf14, 2027, 2027},
    {Generation::igrf14, 2030, 2030}, {Generation::igrf14, 2033, 2030},
};

struct FieldPoint {
  int nm;
  float r, t, f;  // Earth radii, rad, rad
};

// Degrees 0, 1, a middle one, the full 10 and beyond; the surface and far
// out; both hemispheres, near and at the poles (where bf is the pole limit).
const FieldPoint kFieldPoints[] = {
    {10, 1.0f, 0.7f, 1.2f},  {10, 1.05f, 2.6f, 5.9f}, {1, 3.0f, 1.5707964f, 0.0f},
    {0, 1.0f, 1.0f, 1.0f},   {5, 1.3f, 0.3f, -2.0f},  {12, 1.0f, 1.9f, 3.1f},
    {10, 1.0f, 0.0f, 0.4f},  {10, 1.0f, 3.1415927f, 0.4f}, {10, 6.6f, 5.0e-6f, 2.2f},
};

void expect_field_as_port(const ReferenceField& rf, int year) {
  for (const FieldPoint& p : kFieldPoints) {
    SCOPED_TRACE(::testing::Message() << "nm " << p.nm << " r " << p.r << " t " << p.t << " f "
                                      << p.f);
    float br = 0, bt = 0, bf = 0, pbr = 0, pbt = 0, pbf = 0;
    rf.field(p.nm, p.r, p.t, p.f, br, bt, bf);
    igrf(year, p.nm, p.r, p.t, p.f, pbr, pbt, pbf);
    EXPECT_EQ(bits(br), bits(pbr));
    EXPECT_EQ(bits(bt), bits(pbt));
    EXPECT_EQ(bits(bf), bits(pbf));
    float tbr = 0, tbt = 0, tbf = 0;
    rf.field_trig(p.nm, p.r, std::cos(p.t), std::sin(p.t), std::cos(p.f), std::sin(p.f), tbr, tbt,
                  tbf);
    EXPECT_EQ(bits(tbr), bits(br));
    EXPECT_EQ(bits(tbt), bits(bt));
    EXPECT_EQ(bits(tbf), bits(bf));
  }
}

// Each year on a fresh thread, then all of them on one thread in turn (the
// port's kept table switches between years and generations).
TEST(ReferenceFieldValue, SameBitsAsIgrf) {
  for (const YearCase& c : kFieldYears) {
    SCOPED_TRACE(::testing::Message() << name_of(c.gen) << " " << c.year);
    const ReferenceField rf(c.gen, c.year);
    EXPECT_EQ(rf.generation(), c.gen);
    EXPECT_EQ(rf.year(), c.year);
    EXPECT_EQ(rf.year_used(), c.used);
    EXPECT_EQ(rf.clamped(), c.used != c.year);
    in_fresh_thread([&] {
      test::CaptureUnit6 quiet;
      set_generation(c.gen);
      expect_field_as_port(rf, c.year);
    });
  }
  in_fresh_thread([] {
    test::CaptureUnit6 quiet;
    for (int pass = 0; pass < 2; ++pass) {
      for (const YearCase& c : kFieldYears) {
        SCOPED_TRACE(::testing::Message() << "one thread: " << name_of(c.gen) << " " << c.year);
        set_generation(c.gen);
        expect_field_as_port(ReferenceField(c.gen, c.year), c.year);
      }
    }
  });
}

// A clamped year has the coefficients of the end it is clamped to; building
// one prints nothing and reports no event (the port's igrf does both).
TEST(ReferenceFieldValue, ClampingIsDataOnly) {
  test::CaptureUnit6 cap;
  test::RecordDiagnostics events;
  const ReferenceField late(Generation::legacy, 2022), end(Generation::legacy, 2015);
  const ReferenceField late14(Generation::igrf14, 2034), end14(Generation::igrf14, 2030);
  EXPECT_TRUE(late.clamped());
  EXPECT_TRUE(late14.clamped());
  float a[3], b[3];
  late.field(10, 1.0f, 0.9f, 4.0f, a[0], a[1], a[2]);
  end.field(10, 1.0f, 0.9f, 4.0f, b[0], b[1], b[2]);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(bits(a[k]), bits(b[k]));
  late14.field(10, 1.0f, 0.9f, 4.0f, a[0], a[1], a[2]);
  end14.field(10, 1.0f, 0.9f, 4.0f, b[0], b[1], b[2]);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(bits(a[k]), bits(b[k]));
  EXPECT_EQ(cap.text(), "");
  EXPECT_FALSE(events.any());
}

// Degree 1 alone is the centred dipole of the epoch's first coefficients:
// br = 2 (g10 cos t + (g11 cos f + h11 sin f) sin t) / r^3, bt = (g10 sin t -
// (g11 cos f + h11 sin f) cos t) / r^3 (colatitude component, southward),
// bf = (g11 sin f - h11 cos f) / r^3, here formed in double precision from
// the 14th-generation table of 2025.
TEST(ReferenceFieldValue, DegreeOneIsTheDipoleOfTheTable) {
  const ReferenceField rf(Generation::igrf14, 2025);
  const auto& g = igrf14_g[igrf14_g.size() - 1];
  const auto& h = igrf14_h[igrf14_h.size() - 1];
  const double g10 = g[1], g11 = g[2], h11 = h[2];
  for (const FieldPoint& p : {FieldPoint{1, 1.0f, 0.6f, 1.0f}, FieldPoint{1, 2.5f, 2.2f, 4.4f}}) {
    const double t = p.t, f = p.f, r3 = std::pow(double(p.r), 3);
    const double e = g11 * std::cos(f) + h11 * std::sin(f);
    const double want_br = 2.0 * (g10 * std::cos(t) + e * std::sin(t)) / r3;
    const double want_bt = (g10 * std::sin(t) - e * std::cos(t)) / r3;
    const double want_bf = (g11 * std::sin(f) - h11 * std::cos(f)) / r3;
    float br = 0, bt = 0, bf = 0;
    rf.field(1, p.r, p.t, p.f, br, bt, bf);
    const double tol = 2e-6 * std::fabs(g10) / r3 * 4;
    EXPECT_NEAR(br, want_br, tol);
    EXPECT_NEAR(bt, want_bt, tol);
    EXPECT_NEAR(bf, want_bf, tol);
  }
}

// ---- DipoleFrame --------------------------------------------------------------

constexpr float FrameSetup::*kMembers[] = {
    &FrameSetup::st0,  &FrameSetup::ct0,  &FrameSetup::sl0, &FrameSetup::cl0, &FrameSetup::ctcl,
    &FrameSetup::stcl, &FrameSetup::ctsl, &FrameSetup::stsl, &FrameSetup::sfi, &FrameSetup::cfi,
    &FrameSetup::sps,  &FrameSetup::cps,  &FrameSetup::shi, &FrameSetup::chi, &FrameSetup::hi,
    &FrameSetup::psi,  &FrameSetup::xmut, &FrameSetup::a11, &FrameSetup::a21, &FrameSetup::a31,
    &FrameSetup::a12,  &FrameSetup::a22,  &FrameSetup::a32, &FrameSetup::a13, &FrameSetup::a23,
    &FrameSetup::a33};

void expect_same_setup(const FrameSetup& a, const FrameSetup& b) {
  EXPECT_EQ(a.iy, b.iy);
  for (std::size_t k = 0; k < std::size(kMembers); ++k)
    EXPECT_EQ(bits(a.*kMembers[k]), bits(b.*kMembers[k])) << "member " << k;
}

struct FrameCase {
  Generation gen;
  int year, day, hour, minute, second;  // hour 25: the dipole part only
  int used;
};

// The 1975 epoch (its weight in 64 bits), other epochs and days between,
// the secular-variation years, the year 1900 (its own day count), clamped
// years, a dipole-only set-up.
const FrameCase kFrames[] = {
    {Generation::legacy, 1977, 200, 6, 30, 15, 1977}, {Generation::legacy, 1900, 172, 12, 0, 0, 1900},
    {Generation::legacy, 2012, 1, 0, 0, 0, 2012},     {Generation::legacy, 2020, 100, 23, 59, 59, 2015},
    {Generation::legacy, 1885, 50, 3, 0, 0, 1900},    {Generation::legacy, 2005, 0, 25, 0, 0, 2005},
    {Generation::igrf14, 2024, 366, 18, 0, 0, 2024},  {Generation::igrf14, 2028, 45, 9, 15, 0, 2028},
    {Generation::igrf14, 2034, 300, 1, 2, 3, 2030},   {Generation::igrf14, 1950, 0, 25, 0, 0, 1950},
};

TEST(DipoleFrameValue, SameSetUpAndRotationsAsRecalc) {
  for (const FrameCase& c : kFrames) {
    SCOPED_TRACE(::testing::Message() << name_of(c.gen) << " " << c.year << " day " << c.day
                                      << " hour " << c.hour);
    const DipoleFrame frame = c.hour > 24 ? DipoleFrame(c.gen, c.year, c.day)
                                          : DipoleFrame(c.gen, c.year, c.day, c.hour, c.minute,
                                                        c.second);
    EXPECT_EQ(frame.year_used(), c.used);
    EXPECT_EQ(frame.clamped(), c.used != c.year);
    EXPECT_EQ(frame.has_solar(), c.hour <= 24);
    in_fresh_thread([&] {
      test::CaptureUnit6 quiet;
      set_generation(c.gen);
      recalc(c.year, c.day, c.hour, c.minute, c.second);
      expect_same_setup(frame.setup(), blk::c1);
      const DipoleAxis a = frame.axis(), p = dipole_axis();
      EXPECT_EQ(bits(a.st0), bits(p.st0));
      EXPECT_EQ(bits(a.cl0), bits(p.cl0));
      // magsm and smgsm rotate with the block as recalc left it.
      const float v[3] = {0.3f, -1.7f, 2.9f};
      for (int j : {1, -1}) {
        float x[3] = {v[0], v[1], v[2]}, y[3] = {v[2], v[0], v[1]};
        float px[3] = {v[0], v[1], v[2]}, py[3] = {v[2], v[0], v[1]};
        frame.magsm(x[0], x[1], x[2], y[0], y[1], y[2], j);
        magsm(px[0], px[1], px[2], py[0], py[1], py[2], j);
        for (int k = 0; k < 3; ++k) {
          EXPECT_EQ(bits(x[k]), bits(px[k]));
          EXPECT_EQ(bits(y[k]), bits(py[k]));
        }
        frame.smgsm(x[0], x[1], x[2], y[0], y[1], y[2], j);
        smgsm(px[0], px[1], px[2], py[0], py[1], py[2], j);
        for (int k = 0; k < 3; ++k) {
          EXPECT_EQ(bits(x[k]), bits(px[k]));
          EXPECT_EQ(bits(y[k]), bits(py[k]));
        }
      }
    });
  }
}

// geomag and geodip of the older interface set up the dipole at the start
// of the year: the frame of day 0.
TEST(DipoleFrameValue, StartOfYearFrameRotatesAsGeomagAndGeodip) {
  for (const YearCase& c : kFieldYears) {
    SCOPED_TRACE(::testing::Message() << name_of(c.gen) << " " << c.year);
    const DipoleFrame frame(c.gen, c.year, 0);
    in_fresh_thread([&] {
      test::CaptureUnit6 quiet;
      set_generation(c.gen);
      for (int j : {1, -1}) {
        float g[3] = {0.4f, 1.1f, -0.8f}, m[3] = {-0.2f, 0.9f, 1.3f};
        float pg[3] = {g[0], g[1], g[2]}, pm[3] = {m[0], m[1], m[2]};
        frame.geomag(g[0], g[1], g[2], m[0], m[1], m[2], j);
        geomag(pg[0], pg[1], pg[2], pm[0], pm[1], pm[2], j, c.year);
        for (int k = 0; k < 3; ++k) {
          EXPECT_EQ(bits(g[k]), bits(pg[k]));
          EXPECT_EQ(bits(m[k]), bits(pm[k]));
        }
      }
      for (int j : {0, 1}) {
        float sla = 52.5f, slo = 13.4f, dla = -33.0f, dlo = 151.2f;
        float psla = sla, pslo = slo, pdla = dla, pdlo = dlo;
        frame.geodip(sla, slo, dla, dlo, j);
        geodip(c.year, psla, pslo, pdla, pdlo, j);
        EXPECT_EQ(bits(sla), bits(psla));
        EXPECT_EQ(bits(slo), bits(pslo));
        EXPECT_EQ(bits(dla), bits(pdla));
        EXPECT_EQ(bits(dlo), bits(pdlo));
      }
    });
  }
}

// A clamped frame prints nothing and reports nothing; its set-up is that of
// the end year.
TEST(DipoleFrameValue, ClampingIsDataOnly) {
  test::CaptureUnit6 cap;
  test::RecordDiagnostics events;
  const DipoleFrame late(Generation::legacy, 2021, 10, 5, 0, 0);
  const DipoleFrame early14(Generation::igrf14, 1899, 10);
  EXPECT_TRUE(late.clamped());
  EXPECT_EQ(late.year_used(), 2015);
  EXPECT_EQ(early14.year_used(), 1900);
  expect_same_setup(late.setup(), DipoleFrame(Generation::legacy, 2015, 10, 5, 0, 0).setup());
  EXPECT_EQ(cap.text(), "");
  EXPECT_FALSE(events.any());
}

// ---- CgmModel -----------------------------------------------------------------

struct CgmCase {
  int icor;
  float a, b, hi;  // latitude and longitude (geocentric, or CGM for icor -1), km
};

// The driver's main paths: auroral and middle latitudes both ways, the
// southern hemisphere, the low-latitude path near the magnetic equator and a
// point whose inverse fails the one-degree check (a unit-7 warning).
const CgmCase kCgmPoints[] = {
    {1, 70.0f, 20.0f, 300.0f}, {1, -45.0f, 280.0f, 300.0f}, {1, 1.92f, 0.0f, 300.0f},
    {-1, 60.0f, 100.0f, 300.0f}, {-1, 2.0f, 90.0f, 300.0f},
};

const YearCase kCgmYears[] = {
    {Generation::legacy, 2010, 2010}, {Generation::legacy, 2017, 2015},
    {Generation::igrf14, 2024, 2024}, {Generation::igrf14, 2032, 2030},
};

void set_input(const CgmCase& c, Array2<float, 11, 4>& dat) {
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= 11; ++i) dat(i, j) = -7.0f;  // spoiled
  dat(c.icor == 1 ? 1 : 3, 1) = c.a;
  dat(c.icor == 1 ? 2 : 4, 1) = c.b;
}

struct Table {
  Array2<float, 11, 4> dat;
  Array1<float, 4> pla, plo;
};

void expect_same_table(const Table& a, const Table& b, int rows = 11, int cols = 4) {
  for (int j = 1; j <= cols; ++j)
    for (int i = 1; i <= rows; ++i)
      EXPECT_EQ(bits(a.dat(i, j)), bits(b.dat(i, j)))
          << "dat(" << i << "," << j << "): " << a.dat(i, j) << " vs " << b.dat(i, j);
  if (rows < 11) return;
  for (int j = 1; j <= cols; ++j) {
    EXPECT_EQ(bits(a.pla(j)), bits(b.pla(j))) << "pla(" << j << ")";
    EXPECT_EQ(bits(a.plo(j)), bits(b.plo(j))) << "plo(" << j << ")";
  }
}

// The whole table and the coordinates-only rows, and the unit-7 warnings,
// of the value against the driver on a fresh thread of that generation.
TEST(CgmModelValue, SameTablesAndWarningsAsTheDriver) {
  for (const YearCase& y : kCgmYears) {
    const CgmModel model(y.gen, y.year);
    EXPECT_EQ(model.clamped(), y.used != y.year);
    for (const CgmCase& c : kCgmPoints) {
      SCOPED_TRACE(::testing::Message() << name_of(y.gen) << " " << y.year << ": icor " << c.icor
                                        << " " << c.a << " " << c.b);
      Table value, port, value_c, port_c;
      std::string value_msgs, port_msgs;
      {
        Unit7Dir dir;
        set_input(c, value.dat);
        // The value writes no text; the legacy text sink writes its events.
        model.geocgm01(c.icor, c.hi, value.dat, value.pla, value.plo, &text_diagnostics());
        set_input(c, value_c.dat);
        LowLatitudeCache low;
        model.coordinates(c.icor, c.hi, value_c.dat, &low, &text_diagnostics());
        value_msgs = dir.messages();
      }
      in_fresh_thread([&] {
        Unit7Dir dir;
        test::CaptureUnit6 quiet;
        set_generation(y.gen);
        set_input(c, port.dat);
        geocgm01(c.icor, y.year, c.hi, port.dat, port.pla, port.plo);
        set_input(c, port_c.dat);
        cgm_coordinates(c.icor, y.year, c.hi, port_c.dat);
        port_msgs = dir.messages();
      });
      expect_same_table(value, port);
      expect_same_table(value_c, port_c);
      EXPECT_EQ(value_msgs, port_msgs);
    }
  }
  // The point of the one-degree check did warn.
  Unit7Dir dir;
  Table t;
  set_input(kCgmPoints[4], t.dat);
  CgmModel(Generation::legacy, 2010).geocgm01(-1, 300.0f, t.dat, t.pla, t.plo, &text_diagnostics());
  EXPECT_NE(dir.messages().find("too close to geomagnetic"), std::string::npos);
}

// What motivated the values: on the older interface geomag keeps the year
// of its own last set-up and does not see a recalc made in between, so a
// dipole set up for another year and day changes a later CGM result of the
// same thread: it is then the result of the field of the year with that
// other dipole.  A CgmModel is not affected by anything run before.
TEST(CgmModelValue, EarlierFramesDoNotChangeTheResult) {
  const CgmCase c = kCgmPoints[0];
  const CgmModel model(Generation::legacy, 2010);
  Table fresh;
  set_input(c, fresh.dat);
  in_fresh_thread([&] { model.geocgm01(c.icor, c.hi, fresh.dat, fresh.pla, fresh.plo); });

  Table first, after_recalc, value_after;
  in_fresh_thread([&] {
    test::CaptureUnit6 quiet;
    set_input(c, first.dat);
    geocgm01(c.icor, 2010, c.hi, first.dat, first.pla, first.plo);
    // What kolve dipole --year 2000 --doy 100 did, and a frame value of
    // another year besides.
    recalc(2000, 100, 25, 0, 0);
    const DipoleFrame other(Generation::legacy, 1995, 50, 12, 0, 0);
    (void)other;
    set_input(c, after_recalc.dat);
    geocgm01(c.icor, 2010, c.hi, after_recalc.dat, after_recalc.pla, after_recalc.plo);
    set_input(c, value_after.dat);
    model.geocgm01(c.icor, c.hi, value_after.dat, value_after.pla, value_after.plo);
  });
  expect_same_table(first, fresh);
  expect_same_table(value_after, fresh);

  // The legacy behaviour, kept by the port: the second driver call traced
  // the 2010 field but rotated with the dipole of 2000, day 100.
  bool differs = false;
  for (int i = 1; i <= 5; ++i) differs = differs || bits(after_recalc.dat(i, 1)) != bits(first.dat(i, 1));
  EXPECT_TRUE(differs);
  const ReferenceField field(Generation::legacy, 2010);
  const DipoleFrame stale(Generation::legacy, 2000, 100);
  CgmContext ctx;
  ctx.generation = Generation::legacy;
  ctx.iyr = 2010;
  ctx.field = &field;
  ctx.frame = &stale.setup();
  Table mixed;
  set_input(c, mixed.dat);
  geocgm01(ctx, c.icor, c.hi, mixed.dat, mixed.pla, mixed.plo);
  expect_same_table(after_recalc, mixed);
}

// Two threads convert points of two generations and years through the same
// two shared models at once, each in its own order and with its own
// low-latitude cache: every result is the serial one.
TEST(CgmModelValue, ThreadsSharingModelsGetTheSerialResults) {
  const CgmModel models[2] = {CgmModel(Generation::legacy, 2005),
                              CgmModel(Generation::igrf14, 2024)};
  std::vector<CgmCase> points;
  for (float lat : {-75.0f, -40.0f, -2.5f, 3.0f, 35.0f, 66.0f, 80.0f})
    for (float lon : {15.0f, 200.0f}) points.push_back({1, lat, lon, 300.0f});
  points.push_back({-1, 55.0f, 30.0f, 300.0f});
  points.push_back({-1, -62.0f, 250.0f, 0.0f});

  const std::size_t n = points.size();
  std::vector<Table> serial(2 * n);
  {
    LowLatitudeCache low;
    for (std::size_t m = 0; m < 2; ++m)
      for (std::size_t k = 0; k < n; ++k) {
        Table& t = serial[m * n + k];
        set_input(points[k], t.dat);
        models[m].coordinates(points[k].icor, points[k].hi, t.dat, &low);
      }
  }

  std::vector<Table> got[2] = {std::vector<Table>(2 * n), std::vector<Table>(2 * n)};
  std::latch start(2);
  auto work = [&](int who) {
    LowLatitudeCache low;
    start.arrive_and_wait();
    // Thread 0 alternates the models point by point, thread 1 runs the
    // points backwards, the other model first.
    for (std::size_t s = 0; s < 2 * n; ++s) {
      const std::size_t m = who == 0 ? s % 2 : 1 - s / n;
      const std::size_t k = who == 0 ? s / 2 : n - 1 - s % n;
      Table& t = got[who][m * n + k];
      set_input(points[k], t.dat);
      models[m].coordinates(points[k].icor, points[k].hi, t.dat, &low);
    }
  };
  std::thread t0(work, 0), t1(work, 1);
  t0.join();
  t1.join();
  for (int who = 0; who < 2; ++who)
    for (std::size_t i = 0; i < 2 * n; ++i) {
      SCOPED_TRACE(::testing::Message() << "thread " << who << " model " << i / n << " point "
                                        << points[i % n].a << " " << points[i % n].b);
      expect_same_table(got[who][i], serial[i], 5, 2);
    }
}

// ---- the kolve program --------------------------------------------------------

// Subcommands run one after another on one thread: a dipole set up for
// another year and day before, or between, does not change a cgm or geodip
// result (it did when the kernels used the per-thread routines).
TEST(CgmModelValue, ProgramResultsDoNotDependOnEarlierSubcommands) {
  const auto run_here = [](const std::vector<std::string>& args) {
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(cli::run(args, in, out, err), 0) << err.str();
    return out.str();
  };
  const std::vector<std::string> cgm = {"cgm", "--lat", "70", "--lon", "20", "--height", "300",
                                        "--year", "2010", "--model", "legacy", "--format", "csv"};
  const std::vector<std::string> geodip = {"geodip", "--lat", "70", "--lon", "20", "--year",
                                           "2010", "--model", "legacy", "--format", "csv"};
  const std::vector<std::string> dipole = {"dipole", "--year", "2000", "--doy", "100",
                                           "--model", "legacy"};
  std::string cgm_alone, geodip_alone;
  in_fresh_thread([&] { cgm_alone = run_here(cgm); });
  in_fresh_thread([&] { geodip_alone = run_here(geodip); });
  ASSERT_NE(cgm_alone.find("point"), std::string::npos);
  in_fresh_thread([&] {
    EXPECT_EQ(run_here(cgm), cgm_alone);
    EXPECT_EQ(run_here(geodip), geodip_alone);
    run_here(dipole);
    EXPECT_EQ(run_here(cgm), cgm_alone);
    EXPECT_EQ(run_here(geodip), geodip_alone);
  });
}

}  // namespace
}  // namespace kolve
