// The two coefficient generations: the 14th-generation main field, dip and
// modified dip against a double-precision synthesis from the published
// table, its epoch and year-limit edges, the 14th-generation reference field,
// dipole axis and CGM coordinates against independent computations, and the
// per-thread choice (switching back and forth, threads side by side).
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cgm_reference.h"
#include "field_reference.h"
#include "port/detail/cgm_blocks.h"
#include "cgm/geocgm01.h"
#include "port/cgm.h"
#include "cgm/geocor.h"
#include "port/detail/frames_blocks.h"
#include "port/frames.h"
#include "igrf14_table.h"
#include "port/detail/blocks.h"
#include "mainfield/model.h"
#include "port/dip.h"
#include "port/field_model.h"
#include "port/field_synthesis.h"
#include "port/generation.h"
#include "base/onebased.h"
#include "port/refield.h"
#include "support/test_support.h"

namespace kolve {
namespace {

using cgmtest::V3;
constexpr double kDeg = 180.0 / 3.14159265358979323846;

// The data directory of the source tree for the coefficient files, for the
// lifetime of the object (the directory is process-wide: set it from the
// main thread only).
class DataDir {
 public:
  DataDir() { set_coefficient_directory(test::data_dir().string()); }
  ~DataDir() { set_coefficient_directory(""); }
};

// The events of the legacy entry points of this thread (port/diagnostics.h)
// taken from the recorder of the UseGeneration alive on the thread.
struct TakenEvents {
  DiagnosticList list;
  long of(DiagnosticKind k) const { return list.count(k); }
  bool any() const { return !list.events.empty(); }
};
thread_local test::RecordDiagnostics* current_events = nullptr;

TakenEvents take_events() {
  TakenEvents t;
  if (current_events == nullptr) {
    ADD_FAILURE() << "no UseGeneration records the events of this thread";
    return t;
  }
  t.list = std::move(current_events->list);
  current_events->clear();
  return t;
}

// Chooses a generation of this thread for the lifetime of the object (and
// records the events of the thread's calls from then on, starting with none).
class UseGeneration {
 public:
  explicit UseGeneration(Generation g) {
    set_generation(g);
    current_events = &events_;
  }
  ~UseGeneration() {
    current_events = nullptr;
    set_generation(Generation::legacy);
  }

 private:
  test::RecordDiagnostics events_;
};

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

TEST(Generation, DefaultNamesAndLimits) {
  EXPECT_EQ(generation(), Generation::legacy);
  // A new thread starts with the default whatever this one chose.
  set_generation(Generation::igrf14);
  Generation other = Generation::igrf14;
  std::thread([&] { other = generation(); }).join();
  EXPECT_EQ(other, Generation::legacy);
  EXPECT_EQ(generation(), Generation::igrf14);
  set_generation(Generation::legacy);

  for (Generation g : {Generation::legacy, Generation::igrf14})
    EXPECT_EQ(generation_from_name(generation_name(g)), g);
  EXPECT_EQ(generation_name(Generation::igrf14), "igrf14");
  for (const char* bad : {"", "IGRF14", "igrf14 ", "igrf", "Legacy"})
    EXPECT_FALSE(generation_from_name(bad).has_value()) << bad;

  const GenerationLimits& l = generation_limits(Generation::legacy);
  EXPECT_EQ(l.field_first, 1945.0f);
  EXPECT_EQ(l.field_end, 2020.0f);
  EXPECT_EQ(l.field_min, -std::numeric_limits<float>::infinity());
  EXPECT_EQ(l.field_max, std::numeric_limits<float>::infinity());
  EXPECT_EQ(l.reference_first, 1900);
  EXPECT_EQ(l.reference_end, 2015);
  const GenerationLimits& n = generation_limits(Generation::igrf14);
  EXPECT_EQ(n.field_first, 1900.0f);
  EXPECT_EQ(n.field_end, 2030.0f);
  EXPECT_EQ(n.field_min, 1900.0f);
  EXPECT_EQ(n.field_max, 2035.0f);
  EXPECT_EQ(n.reference_first, 1900);
  EXPECT_EQ(n.reference_end, 2030);
  EXPECT_EQ(n.reference_max, 2035);
}

// The file tables: the legacy one is the original list, the new one every
// five years from 1900 with names that fit the 13 characters of the reader.
TEST(Generation, FileTables) {
  const FieldModelTable& l = field_model_table(Generation::legacy);
  ASSERT_EQ(l.epochs.size(), 15u);
  EXPECT_EQ(l.epochs.front().epoch, 1945.0f);
  EXPECT_STREQ(l.epochs.front().file, "dgrf1945.dat ");
  EXPECT_STREQ(l.epochs[13].file, "igrf2010.dat ");
  EXPECT_STREQ(l.epochs.back().file, "igrf2015.dat ");
  EXPECT_STREQ(l.secular_variation.file, "igrf2015s.dat");
  const FieldModelTable& n = field_model_table(Generation::igrf14);
  ASSERT_EQ(n.epochs.size(), 26u);
  for (std::size_t e = 0; e < n.epochs.size(); ++e) {
    const int year = 1900 + 5 * static_cast<int>(e);
    EXPECT_EQ(n.epochs[e].epoch, static_cast<float>(year));
    EXPECT_EQ(std::string(n.epochs[e].file), "g14_" + std::to_string(year) + ".dat ");
  }
  EXPECT_STREQ(n.secular_variation.file, "g14_2025s.dat");
}

struct Angles {
  double dec, dip, dipl, modip;
};

Angles angles_of(const test::LocalField& f, double lat) {
  const double hor = std::sqrt(f.north * f.north + f.east * f.east);
  const double inc = std::asin(f.down / f.total);
  Angles a;
  a.dec = std::asin(f.east / hor) * kDeg;
  a.dip = inc * kDeg;
  a.dipl = std::atan(f.down / 2.0 / hor) * kDeg;
  a.modip = std::asin(inc / std::sqrt(inc * inc + std::cos(lat / kDeg))) * kDeg;
  return a;
}

// Field, dip, dip latitude and modified dip at random places, heights and
// dates from 1900 to 2030, against the table combined in double and summed
// with unnormalised Legendre functions.
TEST(Igrf14Field, MatchesAnIndependentSynthesisFromTheTable) {
  DataDir data;
  UseGeneration use(Generation::igrf14);
  const test::Igrf14Table& table = test::igrf14_table();
  std::mt19937 rng(20241224);
  std::uniform_real_distribution<float> ulat(-85.0f, 85.0f), ulon(0.0f, 360.0f),
      uh(0.0f, 1000.0f), uyear(1900.0f, 2030.0f);
  for (int k = 0; k < 300; ++k) {
    const float lat = ulat(rng), lon = ulon(rng), h = uh(rng), year = uyear(rng);
    SCOPED_TRACE(testing::Message() << "year " << year << " at " << lat << ", " << lon << ", "
                                    << h << " km");
    float dec = 0, dip = 0, dipl = 0, modip = 0;
    igrf_dip(lat, lon, year, h, dec, dip, dipl, modip);
    float bn = 0, be = 0, bd = 0, bab = 0;
    feldg(lat, lon, h, bn, be, bd, bab);

    const test::GaussSet set = test::igrf14_model(table, static_cast<double>(year));
    const test::LocalField f = test::field_geodetic_nT(set, lat, lon, h, test::kWgs84);
    const double tol = 2e-6 * f.total * 1e-5;  // 0.1 nT in 50000
    EXPECT_NEAR(bn, f.north * 1e-5, tol);
    EXPECT_NEAR(be, f.east * 1e-5, tol);
    EXPECT_NEAR(bd, f.down * 1e-5, tol);
    EXPECT_NEAR(bab, f.total * 1e-5, tol);

    // Angles: 32-bit components carry a few 1e-7 of the total.  An arc
    // sine of a quotient x has the error of x divided by sqrt(1 - x^2), the
    // cosine of the angle: the declination's grows as the horizontal part
    // shrinks, the dip's and the modified dip's as they near 90 degrees.
    const Angles want = angles_of(f, lat);
    const double hor = std::sqrt(f.north * f.north + f.east * f.east);
    EXPECT_NEAR(dec, want.dec, 2e-5 + 1e-6 * f.total / hor * kDeg);
    EXPECT_NEAR(dip, want.dip, 2e-5 + 3e-7 / std::cos(want.dip / kDeg) * kDeg);
    EXPECT_NEAR(dipl, want.dipl, 3e-5);
    EXPECT_NEAR(modip, want.modip, 2e-5 + 3e-7 / std::cos(want.modip / kDeg) * kDeg);
  }
}

// The geodetic place of each generation: feldg's position of the point
// (the inverse coordinates it leaves in igrf2, turned back into km) against
// the ellipsoid computed here in double from its defining constants.  The
// two ellipsoids differ by some 23 m in both radii, ten times the 32-bit
// error of the position, so a generation on the other's ellipsoid fails.
TEST(GenerationEllipsoid, GeodeticPlacesLieOnTheGenerationsEllipsoid) {
  DataDir data;
  struct Case {
    Generation gen;
    test::Ellipsoid want, other;
  };
  const Case cases[] = {{Generation::igrf14, test::kWgs84, test::kLegacyEllipsoid},
                        {Generation::legacy, test::kLegacyEllipsoid, test::kWgs84}};
  struct Place {
    float lat, lon, h;
  };
  const Place places[] = {{0.0f, 0.0f, 0.0f},      {45.0f, 10.0f, 0.0f},  {-45.0f, 200.0f, 0.0f},
                          {89.0f, 30.0f, 0.0f},    {-90.0f, 0.0f, 0.0f},  {60.0f, -70.0f, 400.0f},
                          {-11.95f, 283.13f, 300.0f}, {30.0f, 100.0f, 20000.0f}};
  for (const Case& c : cases) {
    UseGeneration use(c.gen);
    initize();
    // The squares initize keeps: WGS84's rounded once from 64 bits; the
    // legacy radii squared in 32 bits as always.
    if (c.gen == Generation::igrf14) {
      EXPECT_EQ(blk::igrf1.aquad, static_cast<float>(c.want.a * c.want.a));
      EXPECT_EQ(blk::igrf1.bquad, static_cast<float>(c.want.b * c.want.b));
    } else {
      EXPECT_EQ(blk::igrf1.aquad, 40680928.0f);
      EXPECT_EQ(blk::igrf1.bquad, 40408588.0f);
    }
    float dimo = 0.0f;
    feldcof(2020.0f, dimo);
    for (const Place& p : places) {
      SCOPED_TRACE(testing::Message() << generation_name(c.gen) << " at " << p.lat << ", "
                                      << p.lon << ", " << p.h << " km");
      float bn, be, bd, bab;
      feldg(p.lat, p.lon, p.h, bn, be, bd, bab);
      const double x1 = blk::igrf2.xi(1), x2 = blk::igrf2.xi(2), x3 = blk::igrf2.xi(3);
      const double q = 6371.2 / (x1 * x1 + x2 * x2 + x3 * x3);  // km per inverse unit
      const double rho = std::hypot(x1, x2) * q, z = x3 * q;
      const test::MeridianPoint w = test::geodetic_meridian_km(c.want, p.lat, p.h);
      const test::MeridianPoint o = test::geodetic_meridian_km(c.other, p.lat, p.h);
      const double r = std::hypot(w.rho, w.z);
      const double tol = 4e-7 * r;  // 2.6 m on the ground
      EXPECT_NEAR(rho, w.rho, tol);
      EXPECT_NEAR(z, w.z, tol);
      EXPECT_GT(std::hypot(rho - o.rho, z - o.z), 0.018) << "the other ellipsoid fits as well";
      // The same place through the value model of the generation.
      const auto m = FieldModel::create(c.gen, test::data_dir().string(), 2020.0f);
      const FieldComponents b = m->field(p.lat, p.lon, p.h);
      EXPECT_EQ(bits(b.down), bits(bd));
      EXPECT_EQ(bits(b.north), bits(bn));
    }
  }
}

// The figures the documents show for the 14th generation (50.1 N, 10.2 E
// at the ground, 2016.6) come from the WGS84 place: the double-precision
// synthesis there agrees to 32-bit rounding, the one on the legacy
// ellipsoid is some 0.3 nT off in the down component.
TEST(GenerationEllipsoid, Igrf14FieldIsThatOfTheWgs84Place) {
  const auto m = FieldModel::create(Generation::igrf14, test::data_dir().string(), 2016.6f);
  const test::GaussSet set = test::igrf14_model(test::igrf14_table(), static_cast<double>(2016.6f));
  const FieldComponents b = m->field(50.1f, 10.2f, 0.0f);
  const test::LocalField w = test::field_geodetic_nT(set, 50.1f, 10.2f, 0.0, test::kWgs84);
  const test::LocalField o = test::field_geodetic_nT(set, 50.1f, 10.2f, 0.0, test::kLegacyEllipsoid);
  const double tol = 1e-6 * w.total;  // 0.05 nT: a few 32-bit roundings
  EXPECT_NEAR(b.north * 1e5, w.north, tol);
  EXPECT_NEAR(b.east * 1e5, w.east, tol);
  EXPECT_NEAR(b.down * 1e5, w.down, tol);
  EXPECT_NEAR(b.total * 1e5, w.total, tol);
  EXPECT_GT(std::fabs(w.down - o.down), 6.0 * tol);
}

// Each epoch, the ends of the secular variation and the year limits.  At an
// epoch the set is that epoch's alone, so the dipole moment is the one of
// its degree-1 coefficients in the table.
TEST(Igrf14Field, EpochsAndEdges) {
  DataDir data;
  UseGeneration use(Generation::igrf14);
  const test::Igrf14Table& table = test::igrf14_table();
  struct Case {
    float year;
    std::string first_file;
    bool notice;
  };
  std::vector<Case> cases;
  for (int y = 1900; y <= 2025; y += 5)
    cases.push_back({static_cast<float>(y), "g14_" + std::to_string(y) + ".dat ", false});
  cases.push_back({1900.001f, "g14_1900.dat ", false});
  cases.push_back({2024.999f, "g14_2020.dat ", false});
  cases.push_back({2027.5f, "g14_2025.dat ", false});
  cases.push_back({2030.0f, "g14_2025.dat ", false});
  cases.push_back({2030.5f, "g14_2025.dat ", true});
  cases.push_back({2035.0f, "g14_2025.dat ", true});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "year " << c.year);
    initize();
    float dimo = 0.0f;
    feldcof(c.year, dimo);
    EXPECT_EQ(std::string(blk::model.name.data(), 13), c.first_file);
    // An epoch interpolates toward the next with factor 0, so 1995 already
    // has the degree 13 of 2000 (with zero terms above 10).
    EXPECT_EQ(blk::model.nmax, c.year < 1995.0f ? 10 : 13);
    const TakenEvents notices = take_events();
    EXPECT_EQ(notices.of(DiagnosticKind::field_model_year_extrapolated), c.notice ? 1 : 0);
    EXPECT_EQ(notices.any(), c.notice);
    const test::GaussSet set = test::igrf14_model(table, static_cast<double>(c.year));
    const double want_dimo =
        std::sqrt(set.g[1][0] * set.g[1][0] + set.g[1][1] * set.g[1][1] +
                  set.h[1][1] * set.h[1][1]) *
        1e-5;
    EXPECT_NEAR(dimo, want_dimo, 3e-7 * want_dimo);
    float bn = 0, be = 0, bd = 0, bab = 0;
    feldg(-11.95f, 283.13f, 300.0f, bn, be, bd, bab);
    const test::LocalField f = test::field_geodetic_nT(set, -11.95, 283.13, 300.0, test::kWgs84);
    EXPECT_NEAR(bab, f.total * 1e-5, 2e-6 * f.total * 1e-5);
    EXPECT_NEAR(bd, f.down * 1e-5, 2e-6 * f.total * 1e-5);
  }
  // The 2000 epoch: the 13-degree table values beyond degree 10 do arrive.
  EXPECT_NE(table.main[20].g[13][0], 0.0);
}

// Years the generation does not cover are refused before anything changes;
// the legacy generation keeps taking every year silently.
TEST(Igrf14Field, YearsOutsideThrowAndLeaveTheSetAlone) {
  DataDir data;
  UseGeneration use(Generation::igrf14);
  initize();
  float dimo = 0.0f;
  feldcof(2020.0f, dimo);
  const struct model before = blk::model;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float year : {1899.9f, std::nextafter(1900.0f, 0.0f), 2035.1f,
                     std::nextafter(2035.0f, 3000.0f), nan, inf, -inf, -3.0f}) {
    SCOPED_TRACE(testing::Message() << "year " << year);
    float d = -1.0f;
    try {
      feldcof(year, d);
      ADD_FAILURE() << "no throw";
    } catch (const YearOutOfRange& e) {
      EXPECT_EQ(e.generation(), Generation::igrf14);
      EXPECT_EQ(bits(e.year()), bits(year));
      EXPECT_EQ(e.first(), 1900.0f);
      EXPECT_EQ(e.last(), 2035.0f);
      EXPECT_NE(std::string(e.what()).find("igrf14"), std::string::npos) << e.what();
    }
    EXPECT_EQ(d, -1.0f);
    EXPECT_EQ(bits(blk::model.time), bits(before.time));
    EXPECT_EQ(blk::model.name, before.name);
    for (int i = 1; i <= 196; ++i) ASSERT_EQ(bits(blk::model.g(i)), bits(before.g(i)));
    EXPECT_FALSE(take_events().any());
  }
  // The dip routines pass the refusal on.
  float dec, dip, dipl, modip;
  EXPECT_THROW(igrf_dip(10.0f, 20.0f, 1899.9f, 300.0f, dec, dip, dipl, modip), YearOutOfRange);
  // A binding sees a domain error.
  EXPECT_THROW(feldcof(2035.1f, dimo), std::domain_error);

  set_generation(Generation::legacy);
  for (float year : {1899.9f, 2035.1f, 2100.0f}) {
    EXPECT_NO_THROW(feldcof(year, dimo)) << year;
    EXPECT_FALSE(take_events().any()) << year;
  }
}

// The reference field of the CGM code for igrf14: the table truncated to
// degree 10, years from the secular variation after 2025, summed with
// Schmidt functions in double.
cgmtest::Gauss reference_gauss(int year) {
  const test::GaussSet s = test::igrf14_model(test::igrf14_table(), year);
  cgmtest::Gauss r;
  for (int n = 1; n <= 10; ++n)
    for (int m = 0; m <= n; ++m) {
      r.g[n][m] = s.g[n][m];
      r.h[n][m] = s.h[n][m];
    }
  return r;
}

TEST(Igrf14Reference, FieldMatchesAnIndependentSynthesis) {
  DataDir data;
  UseGeneration use(Generation::igrf14);
  const int years[] = {1900, 1903, 1987, 2019, 2020, 2024, 2025, 2027, 2030};
  struct Point {
    float r, t, f;
  } points[] = {{1.0f, 0.785398f, 0.523599f}, {1.0f, 2.2f, 4.0f}, {1.0f, 0.05f, 1.0f},
                {1.5f, 1.4f, 5.9f},           {3.0f, 2.9f, 2.5f}, {1.02f, 1.5708f, 3.3f}};
  for (int year : years) {
    const cgmtest::Gauss s = reference_gauss(year);
    for (int nm : {10, 3}) {
      for (const auto& p : points) {
        SCOPED_TRACE(testing::Message() << "year " << year << " nm " << nm << " r " << p.r
                                        << " t " << p.t << " f " << p.f);
        double br, bt, bf;
        cgmtest::field_sph(s, nm, p.r, p.t, p.f, br, bt, bf);
        float gbr, gbt, gbf;
        igrf(year, nm, p.r, p.t, p.f, gbr, gbt, gbf);
        const double tol = 2e-5 * std::sqrt(br * br + bt * bt + bf * bf) + 0.01;
        EXPECT_NEAR(gbr, br, tol);
        EXPECT_NEAR(gbt, bt, tol);
        EXPECT_NEAR(gbf, bf, tol);
      }
    }
  }
  EXPECT_FALSE(take_events().any());
}

// Years outside 1900 to 2030 are clamped with a notice (none printed);
// neighbouring years inside differ, so the clamp is visible.
TEST(Igrf14Reference, ClampedYearsLeaveANoticeAndPrintNothing) {
  DataDir data;
  UseGeneration use(Generation::igrf14);
  test::CaptureUnit6 cap;
  struct Case {
    int year, used;
  } cases[] = {{2031, 2030}, {2035, 2030}, {1899, 1900}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    float br, bt, bf, ubr, ubt, ubf;
    igrf(c.used, 10, 1.0f, 1.0f, 2.0f, ubr, ubt, ubf);
    EXPECT_FALSE(take_events().any());
    igrf(c.year, 10, 1.0f, 1.0f, 2.0f, br, bt, bf);
    EXPECT_EQ(bits(br), bits(ubr));
    EXPECT_EQ(bits(bt), bits(ubt));
    EXPECT_EQ(bits(bf), bits(ubf));
    const TakenEvents n = take_events();
    EXPECT_EQ(n.of(DiagnosticKind::reference_field_year_clamped), 1);
    EXPECT_EQ(n.of(DiagnosticKind::frame_year_clamped), 0);
    // The same year again is kept: no second notice.
    igrf(c.year, 10, 1.2f, 1.0f, 2.0f, br, bt, bf);
    EXPECT_FALSE(take_events().any());
  }
  float a, b, c2, d, e, f;
  igrf(2029, 10, 1.0f, 1.0f, 2.0f, a, b, c2);
  igrf(2030, 10, 1.0f, 1.0f, 2.0f, d, e, f);
  EXPECT_NE(a, d);
  EXPECT_EQ(cap.text(), "");
}

// The pole of the centred dipole for 2025 and 2030 (and a day within the
// secular-variation span) from the table's degree-1 coefficients.
TEST(Igrf14Dipole, PoleFromTheDegreeOneCoefficients) {
  DataDir data;
  UseGeneration use(Generation::igrf14);
  const test::Igrf14Table& t = test::igrf14_table();
  struct Case {
    int year, day;
    double years_after_2025;  // secular variation applied
  } cases[] = {{2025, 0, 0.0}, {2030, 0, 5.0}, {2027, 182, 2.0 + 182.0 / 365.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << " day " << c.day);
    const double g10 = t.main[25].g[1][0] + t.sv.g[1][0] * c.years_after_2025;
    const double g11 = t.main[25].g[1][1] + t.sv.g[1][1] * c.years_after_2025;
    const double h11 = t.main[25].h[1][1] + t.sv.h[1][1] * c.years_after_2025;
    // The northern geomagnetic pole lies along -(g11, h11, g10).
    const double b0 = std::sqrt(g10 * g10 + g11 * g11 + h11 * h11);
    const double colat = std::acos(-g10 / b0) * kDeg;
    const double elon = std::atan2(-h11, -g11) * kDeg;
    recalc(c.year, c.day, 25, 0, 0);
    const auto& b = blk::c1;
    EXPECT_EQ(b.iy, c.year);
    EXPECT_NEAR(std::atan2(b.st0, b.ct0) * kDeg, colat, 2e-5);
    EXPECT_NEAR(std::atan2(b.sl0, b.cl0) * kDeg, elon, 2e-5);
    EXPECT_NEAR(b.ct0, -g10 / b0, 3e-7);
    EXPECT_NEAR(b.cl0, -g11 / std::hypot(g11, h11), 3e-7);
  }
  // Published position of the 2025 pole: 80.8 N, 72.8 W.
  recalc(2025, 0, 25, 0, 0);
  EXPECT_NEAR(90.0 - std::atan2(blk::c1.st0, blk::c1.ct0) * kDeg, 80.8, 0.05);
  EXPECT_NEAR(std::atan2(blk::c1.sl0, blk::c1.cl0) * kDeg, -72.8, 0.05);
  // geomag and geodip use the same axis: the pole maps to dipole latitude 90.
  float sla = static_cast<float>(90.0 - std::atan2(blk::c1.st0, blk::c1.ct0) * kDeg);
  float slo = static_cast<float>(std::atan2(blk::c1.sl0, blk::c1.cl0) * kDeg);
  float dla = 0, dlo = 0;
  geodip(2025, sla, slo, dla, dlo, 0);
  EXPECT_NEAR(dla, 90.0f, 1e-3f);
  // After 2030 the dipole of 2030 with a notice.
  recalc(2030, 0, 25, 0, 0);
  EXPECT_FALSE(take_events().any());
  const struct c1 y2030 = blk::c1;
  recalc(2033, 0, 25, 0, 0);
  EXPECT_EQ(blk::c1.iy, 2030);
  EXPECT_EQ(bits(blk::c1.st0), bits(y2030.st0));
  EXPECT_EQ(bits(blk::c1.sl0), bits(y2030.sl0));
  const TakenEvents n = take_events();
  EXPECT_EQ(n.of(DiagnosticKind::frame_year_clamped), 1);
  EXPECT_EQ(n.of(DiagnosticKind::reference_field_year_clamped), 0);
}

// CGM coordinates the long way, in double: trace the 14th-generation line
// (degree lowered with distance as the library does) with small RK4 steps
// to the dipole equator, then map down the dipole line through that point.
// The dipole axes come from geomag, checked against the table above.
struct RefCgm {
  bool defined = false;
  double cla = 0.0, clo = 0.0;
};

RefCgm reference_cgm(int year, double sla, double slo, double rh) {
  const cgmtest::Gauss s = reference_gauss(year);
  V3 ax[3];
  for (int k = 0; k < 3; ++k) {
    float m[3] = {0.0f, 0.0f, 0.0f};
    m[k] = 1.0f;
    float gx, gy, gz;
    geomag(gx, gy, gz, m[0], m[1], m[2], -1, year);
    ax[k] = {gx, gy, gz};
  }
  auto field = [&](V3 q) {
    return cgmtest::field_cart(s, cgmtest::trace_degree(cgmtest::norm(q)), q);
  };
  V3 p = cgmtest::position(rh, (90.0 - sla) * cgmtest::kDeg, slo * cgmtest::kDeg);
  const double szm = cgmtest::dot(p, ax[2]);
  const double h = szm > 0 ? 0.004 : -0.004;
  RefCgm out;
  for (int i = 0; i < 200000; ++i) {
    const double r = cgmtest::norm(p);
    const V3 q = cgmtest::rk4_step(field, p, h * r);
    const double rq = cgmtest::norm(q);
    if (rq > rh + 10.0) {
      p = q;
      break;
    }
    if (rq <= rh) return out;
    if ((cgmtest::dot(q, ax[2]) > 0) != (szm > 0)) {
      double lo = 0.0, hi = h * r;
      for (int k = 0; k < 60; ++k) {
        const double mid = 0.5 * (lo + hi);
        if ((cgmtest::dot(cgmtest::rk4_step(field, p, mid), ax[2]) > 0) == (szm > 0)) {
          lo = mid;
        } else {
          hi = mid;
        }
      }
      p = cgmtest::rk4_step(field, p, lo);
      break;
    }
    p = q;
  }
  const double r = cgmtest::norm(p);
  const double st = std::sqrt(1.0 - std::pow(cgmtest::dot(p, ax[2]) / r, 2));
  const double rrh = std::fabs(rh / (r - st * st * rh));
  out.defined = true;
  out.cla = 90.0 - std::atan(std::sqrt(rrh) * st) / cgmtest::kDeg;
  if (szm < 0) out.cla = -out.cla;
  out.clo = std::atan2(cgmtest::dot(p, ax[1]), cgmtest::dot(p, ax[0])) / cgmtest::kDeg;
  if (out.clo < 0) out.clo += 360.0;
  return out;
}

double angle_diff(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 360.0);
  return d > 180.0 ? 360.0 - d : d;
}

TEST(Igrf14Cgm, AgreesWithAnIndependentTrace) {
  DataDir data;
  UseGeneration use(Generation::igrf14);
  struct Case {
    int year;
    float sla, slo, rh;
  } cases[] = {
      {2025, 35, 0, 1},    {2025, 50, 100, 1},   {2025, 65, 200, 1}, {2025, 80, 300, 1},
      {2025, -35, 30, 1},  {2025, -50, 130, 1},  {2025, -65, 250, 1}, {2025, -80, 10, 1},
      {2030, 60, 60, 1.3f}, {2030, -40, 220, 2.0f}, {2030, 45, 30, 1}, {1950, 55, 280, 1},
      {2012, -60, 150, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << ": " << c.sla << ", " << c.slo << ", rh "
                                    << c.rh);
    blk::iyr.iyr = c.year;
    blk::nm.nm = 10;
    const RefCgm want = reference_cgm(c.year, c.sla, c.slo, c.rh);
    float dla, dlo, cla, clo, pmi;
    geocor(c.sla, c.slo, c.rh, dla, dlo, cla, clo, pmi);
    ASSERT_EQ(cla < 999.0f, want.defined);
    if (!want.defined) continue;
    EXPECT_NEAR(cla, want.cla, 0.02);
    EXPECT_LT(angle_diff(clo, want.clo), 0.02 / std::cos(want.cla * cgmtest::kDeg));
  }
  EXPECT_FALSE(take_events().any());
}

// Everything the library keeps between calls, for one generation, in bits.
struct Snapshot {
  std::vector<std::uint32_t> v;
  bool operator==(const Snapshot&) const = default;
};

void add(Snapshot& s, float x) { s.v.push_back(bits(x)); }

// Dip, the reference field, the dipole frame and a full CGM call: each of
// them relies on a value kept between calls.  The run starts with the year
// it ends with (2014, the year of the CGM call), so that a value kept from
// a run of the other generation would be taken for current.
void reference_and_dipole(Snapshot& s, int year) {
  float br, bt, bf;
  igrf(year, 10, 1.1f, 0.7f, 2.0f, br, bt, bf);
  add(s, br);
  add(s, bf);
  float dla = 0, dlo = 0, sla = 45.0f, slo = 30.0f;
  geodip(year, sla, slo, dla, dlo, 0);
  add(s, dla);
  add(s, dlo);
}

Snapshot run_services() {
  Snapshot s;
  reference_and_dipole(s, 2014);
  for (float year : {1987.3f, 2016.6f, 2024.0f}) {
    float dec, dip, dipl, modip;
    igrf_dip(-11.95f, 283.13f, year, 300.0f, dec, dip, dipl, modip);
    add(s, dec);
    add(s, modip);
  }
  for (int year : {2012, 2024}) reference_and_dipole(s, year);
  Array2<float, 11, 4> dat;
  Array1<float, 4> pla, plo;
  for (int i = 1; i <= 11; ++i)
    for (int j = 1; j <= 4; ++j) dat(i, j) = 0.0f;
  dat(1, 1) = 60.0f;
  dat(2, 1) = 20.0f;
  geocgm01(1, 2014, 300.0f, dat, pla, plo);
  for (int i = 1; i <= 11; ++i)
    for (int j = 1; j <= 4; ++j) add(s, dat(i, j));
  for (int j = 1; j <= 4; ++j) add(s, pla(j));
  take_events();
  return s;
}

Snapshot fresh_thread_run(Generation g) {
  Snapshot s;
  std::thread([&] {
    UseGeneration use(g);
    test::CaptureUnit6 cap;
    s = run_services();
  }).join();
  return s;
}

// Switching legacy -> igrf14 -> legacy on one thread gives exactly what
// fresh threads of each generation give.
TEST(Generation, SwitchingOnOneThreadEqualsFreshRuns) {
  DataDir data;
  const Snapshot legacy = fresh_thread_run(Generation::legacy);
  const Snapshot igrf14 = fresh_thread_run(Generation::igrf14);
  ASSERT_NE(legacy, igrf14);  // the generations differ in what is compared
  test::CaptureUnit6 cap;
  std::vector<Snapshot> runs;
  for (Generation g : {Generation::legacy, Generation::igrf14, Generation::legacy,
                       Generation::igrf14}) {
    UseGeneration use(g);
    runs.push_back(run_services());
  }
  EXPECT_TRUE(runs[0] == legacy);
  EXPECT_TRUE(runs[1] == igrf14);
  EXPECT_TRUE(runs[2] == legacy);
  EXPECT_TRUE(runs[3] == igrf14);
}

// Threads of both generations side by side give the serial results.
TEST(Generation, ThreadsOfBothGenerationsAtOnceEqualSerialRuns) {
  DataDir data;
  const Snapshot legacy = fresh_thread_run(Generation::legacy);
  const Snapshot igrf14 = fresh_thread_run(Generation::igrf14);
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      const Generation g = (t % 2 == 0) ? Generation::legacy : Generation::igrf14;
      UseGeneration use(g);
      test::CaptureUnit6 cap;
      for (int k = 0; k < 3; ++k)
        if (!(run_services() == (g == Generation::legacy ? legacy : igrf14))) ++mismatches;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace kolve
