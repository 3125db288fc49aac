// kolve cgm as a user runs it: against the CGM driver, its fill values, the
// coordinates-only rows, the geodetic places, the equatorial band.
#include "cli_test_support.h"

#include <cmath>
#include <set>
#include <sstream>
#include <string>

#include "field_reference.h"

namespace {

TEST_F(CliTest, CgmEqualsGeocgm01WithFillsMissing) {
  struct Case {
    float lat, lon, height;
    int year;
    bool inverse;
  };
  // Mid and high latitude, the magnetic equator (low-latitude path), the
  // surface (no footprints), CGM input.
  const std::vector<Case> cases = {{60.0f, 20.0f, 300.0f, 2010, false},
                                   {5.0f, 20.0f, 500.0f, 2005, false},
                                   {-45.0f, 300.0f, 0.0f, 1995, false},
                                   {80.0f, 100.0f, 1000.0f, 2015, false},
                                   {65.0f, 105.0f, 300.0f, 2010, true}};
  const char* names[4] = {"point", "conjugate", "footprint", "conjugate_footprint"};
  for (const Model& m : kModels)
  for (const Case& c : cases) {
    SCOPED_TRACE("lat " + fmt9(c.lat) + (c.inverse ? " inverse " : " ") + m.name);
    const RunResult r = kolve_run("cgm --geocentric --format csv --lat " + fmt9(c.lat) + " --lon " + fmt9(c.lon) +
                                      " --height " + fmt9(c.height) + " --year " +
                                      std::to_string(c.year) + (c.inverse ? " --inverse" : "") +
                                      " --model " + m.name,
                                  wd_.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = csv_rows(r.out);
    ASSERT_EQ(rows.size(), 4u);
    kolve::Array2<float, 11, 4> dat;
    kolve::Array1<float, 4> pla, plo;
    dat(c.inverse ? 3 : 1, 1) = c.lat;
    dat(c.inverse ? 4 : 2, 1) = c.lon;
    in_fresh_thread_of(m, [&] { kolve::geocgm01(c.inverse ? -1 : 1, c.year, c.height, dat, pla, plo); });
    // In the equatorial band, where the library's conjugate is not the
    // point's mirror (or the point has no L), the program writes the
    // trace's answers as missing: the conjugate rows whole, the CGM values
    // of the point's rows (with --inverse their places and field too).
    const bool band = dat(3, 2) > 999.0f || std::fabs(dat(3, 1) + dat(3, 2)) > 0.1f ||
                      (dat(5, 1) > 999.0f && std::fabs(dat(3, 1)) < 60.0f);
    for (int j = 1; j <= 4; ++j) {
      const auto& row = rows[static_cast<std::size_t>(j - 1)];
      ASSERT_EQ(row.size(), 14u);
      EXPECT_EQ(row[0], names[j - 1]);
      for (int i = 1; i <= 13; ++i) {
        const float want = i <= 11 ? dat(i, j) : (i == 12 ? pla(j) : plo(j));
        const bool place = i <= 2 || (i >= 6 && i <= 8);
        const bool band_fill =
            band && i <= 11 && (j == 2 || j == 4 || c.inverse || !place);
        const bool fill = band_fill ? true
                          : (i == 6 || i == 8) ? want == 99999.0f
                          : i == 11          ? want == 99.99f
                                             : want == 999.99f;
        SCOPED_TRACE("column " + std::to_string(j) + " row " + std::to_string(i));
        if (fill)
          EXPECT_EQ(row[static_cast<std::size_t>(i)], "");
        else
          expect_value(want, row[static_cast<std::size_t>(i)], "value");
      }
    }
    // At the surface there are no footprints: their positions are missing.
    if (c.height == 0.0f) {
      EXPECT_EQ(rows[2][1], "");
    }
  }
}

TEST_F(CliTest, CgmTableShowsFillsAsDash) {
  const RunResult r = kolve_run("cgm --lat -45 --lon 300 --height 0 --year 1995", wd_.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = kolve::test::lines_of(r.out);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(words(lines[0]).size(), 14u);
  const auto fp = words(lines[3]);
  ASSERT_EQ(fp.size(), 14u);
  EXPECT_EQ(fp[0], "footprint");
  EXPECT_EQ(fp[1], "-");
  EXPECT_EQ(r.out.find("999.99"), std::string::npos);
  EXPECT_EQ(r.out.find("99999"), std::string::npos);
}

// cgm --coordinates-only: the point and conjugate rows of the full driver,
// reduced to the columns computed, with the same values.
TEST_F(CliTest, CgmCoordinatesOnlyEqualsTheFullDriversRows) {
  struct Case {
    float lat, lon, height;
    int year;
    bool inverse;
  };
  // Mid and high latitude, the low-latitude path, the surface, CGM input,
  // a western longitude.
  const std::vector<Case> cases = {{60.0f, 20.0f, 300.0f, 2010, false}, {5.0f, 20.0f, 500.0f, 2005, false},
                                   {-45.0f, 300.0f, 0.0f, 1995, false}, {80.0f, 100.0f, 1000.0f, 2015, false},
                                   {65.0f, 105.0f, 300.0f, 2010, true},  {-70.0f, -100.0f, 120.0f, 2000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("lat " + fmt9(c.lat) + " lon " + fmt9(c.lon) + (c.inverse ? " inverse" : ""));
    const std::string args = "cgm --format csv --lat " + fmt9(c.lat) + " --lon " + fmt9(c.lon) + " --height " +
                             fmt9(c.height) + " --year " + std::to_string(c.year) + (c.inverse ? " --inverse" : "");
    const RunResult full = kolve_run(args, wd_.path());
    const RunResult part = kolve_run(args + " --coordinates-only", wd_.path());
    ASSERT_EQ(full.status, 0) << full.err;
    ASSERT_EQ(part.status, 0) << part.err;
    EXPECT_EQ(kolve::test::lines_of(part.out)[0], "point,lat,lon,cgm_lat,cgm_lon,L");
    const auto frows = csv_rows(full.out), prows = csv_rows(part.out);
    ASSERT_EQ(prows.size(), 2u);
    for (std::size_t j = 0; j < 2; ++j) {
      ASSERT_EQ(prows[j].size(), 6u);
      for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(prows[j][i], frows[j][i]) << "row " << j << " column " << i;
    }
    // The same warnings (the tracing is the same).
    EXPECT_EQ(part.err, full.err);
  }
  // In a batch the rows come in pairs, an error row among them.
  const RunResult b = kolve_run("cgm --coordinates-only --batch --format csv --year 2010 --height 300", wd_.path(),
                                "60 20\n95 0\n-30 150\n");
  EXPECT_EQ(b.status, 1);
  const auto bl = kolve::test::lines_of(b.out);
  ASSERT_EQ(bl.size(), 1u + 2u + 1u + 2u);
  EXPECT_EQ(bl[0], "point,lat,lon,cgm_lat,cgm_lon,L,error");
  EXPECT_EQ(bl[1].rfind("point,60,20,", 0), 0u) << bl[1];
  EXPECT_EQ(bl[2].rfind("conjugate,", 0), 0u) << bl[2];
  EXPECT_EQ(bl[3].rfind(",,,,,,line 2: latitude 95", 0), 0u) << bl[3];
}

// ---- geodetic places ---------------------------------------------------------------

constexpr double kDegree = 180.0 / 3.14159265358979323846;

const kolve::test::Ellipsoid& ellipsoid_named(const std::string& model) {
  return model == "legacy" ? kolve::test::kLegacyEllipsoid : kolve::test::kWgs84;
}

// The perpendicular distance (km) of the point at geocentric latitude psi
// (degrees) and distance r (km) from the normal of the ellipsoid at the
// geodetic latitude phi: 0 when phi is the geodetic latitude of the point.
double off_normal_km(const kolve::test::Ellipsoid& e, double phi, double psi, double r) {
  const kolve::test::MeridianPoint f = kolve::test::geodetic_meridian_km(e, phi, 0.0);
  const double px = r * std::cos(psi / kDegree) - f.rho, pz = r * std::sin(psi / kDegree) - f.z;
  return std::fabs(px * std::sin(phi / kDegree) - pz * std::cos(phi / kDegree));
}

// A geodetic place is traced from its geocentric place: the rows of
// cgm --lat phi --height h are those of cgm --geocentric at the geocentric
// latitude and sphere height computed here from the ellipsoid of the
// model (so the documented figures of 60 N 20 E, 300 km are the trace of
// that place), but for the latitudes, which are the geodetic latitudes of the
// same points (the conjugate at the point's distance, the footprints on
// the sphere).
TEST_F(CliTest, CgmGeodeticPlaceIsTheTraceOfItsGeocentricPlace) {
  struct Case {
    float lat, lon, height;
    int year;
    const char* model;
  };
  const std::vector<Case> cases = {{45.0f, 10.0f, 400.0f, 2026, "igrf14"}, {60.0f, 20.0f, 300.0f, 2010, "legacy"},
                                   {-70.0f, 250.0f, 120.0f, 2020, "igrf14"}, {30.0f, 200.0f, 0.0f, 2010, "igrf14"},
                                   {-35.0f, 150.0f, 2000.0f, 2000, "legacy"}, {82.0f, 300.0f, 800.0f, 2026, "igrf14"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("lat " + fmt9(c.lat) + " height " + fmt9(c.height) + " " + c.model);
    const kolve::test::Ellipsoid& e = ellipsoid_named(c.model);
    const kolve::test::MeridianPoint m = kolve::test::geodetic_meridian_km(e, c.lat, c.height);
    const float psi = static_cast<float>(std::atan2(m.z, m.rho) * kDegree);
    const float hs = static_cast<float>(std::hypot(m.rho, m.z) - 6371.2);
    const std::string rest = " --lon " + fmt9(c.lon) + " --year " + std::to_string(c.year) + " --model " +
                             c.model + " --format csv";
    const RunResult geo = kolve_run("cgm --lat " + fmt9(c.lat) + " --height " + fmt9(c.height) + rest, wd_.path());
    const RunResult cen = kolve_run("cgm --geocentric --lat " + fmt9(psi) + " --height " + fmt9(hs) + rest, wd_.path());
    ASSERT_EQ(geo.status, 0) << geo.err;
    ASSERT_EQ(cen.status, 0) << cen.err;
    EXPECT_EQ(geo.err, cen.err);
    const auto g = csv_rows(geo.out), r = csv_rows(cen.out);
    ASSERT_EQ(g.size(), 4u);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(g[0][1], fmt9(c.lat));  // the point as given
    EXPECT_EQ(r[0][1], fmt9(psi));
    for (std::size_t j = 0; j < 4; ++j) {
      for (std::size_t i = 2; i < r[j].size(); ++i) EXPECT_EQ(g[j][i], r[j][i]) << "row " << j << " column " << i;
      if (j == 0 || r[j][1].empty()) continue;
      // The conjugate at the point's geocentric distance, the footprints
      // on the sphere: the geodetic latitude written puts the point on the
      // normal there (3 m: the 32-bit latitudes on both sides).
      const double dist = 6371.2 + (j == 1 ? static_cast<double>(hs) : 0.0);
      EXPECT_LT(off_normal_km(e, as_float(g[j][1]), as_float(r[j][1]), dist), 0.003) << g[j][1] << " " << r[j][1];
      EXPECT_GT(std::fabs(as_float(g[j][1]) - as_float(r[j][1])), 0.01) << "not converted";
    }
  }
}

// --inverse with geodetic places: the point found lies at the height given
// above the ellipsoid, so that cgm at that geodetic place gives back the
// CGM coordinates (to the hundredths the driver rounds its low-latitude
// results to, and the 32-bit place).
TEST_F(CliTest, CgmInverseFindsTheGeodeticPlaceAtTheGivenHeight) {
  struct Case {
    float cla, clo, height;
  };
  const std::vector<Case> cases = {{56.6f, 98.1f, 300.0f}, {-60.0f, 10.0f, 0.0f}, {70.0f, 200.0f, 1000.0f},
                                   {-40.0f, 300.0f, 450.0f}, {20.0f, 40.0f, 100.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("CGM " + fmt9(c.cla) + ", " + fmt9(c.clo) + " at " + fmt9(c.height));
    const std::string rest = " --height " + fmt9(c.height) + " --year 2026 --format csv --coordinates-only";
    const RunResult inv = kolve_run("cgm --inverse --lat " + fmt9(c.cla) + " --lon " + fmt9(c.clo) + rest, wd_.path());
    ASSERT_EQ(inv.status, 0) << inv.err;
    const auto p = csv_rows(inv.out);
    ASSERT_EQ(p.size(), 2u);
    const RunResult fwd = kolve_run("cgm --lat " + p[0][1] + " --lon " + p[0][2] + rest, wd_.path());
    ASSERT_EQ(fwd.status, 0) << fwd.err;
    const auto f = csv_rows(fwd.out);
    // (the library's own two directions agree to some 0.004 degrees at
    // high latitude, geocentric places alike)
    EXPECT_NEAR(as_float(f[0][3]), c.cla, 6e-3) << f[0][3];
    EXPECT_NEAR(as_float(f[0][4]), c.clo, 6e-3) << f[0][4];
    // The trace's own inverse at the sphere height of the given height
    // puts the point elsewhere: the heights differ by 7 to 21 km.
    const RunResult cen = kolve_run("cgm --geocentric --inverse --lat " + fmt9(c.cla) + " --lon " + fmt9(c.clo) + rest,
                                    wd_.path());
    EXPECT_NE(csv_rows(cen.out)[0][2], p[0][2]);
  }
}

// ---- the equatorial band -----------------------------------------------------------

// A point and its conjugate as the band rule sees them: written whole,
// with L and mirror CGM latitudes, or without any CGM value.
struct PairState {
  bool filled = false;
  bool consistent = false;
};
PairState state_of(const std::vector<std::string>& point, const std::vector<std::string>& conj) {
  PairState s;
  const bool point_cgm_missing = point[3].empty() && point[4].empty() && point[5].empty();
  bool conj_missing = true;  // lat, lon, cgm_lat, cgm_lon, L (the poles stay)
  for (std::size_t i = 1; i <= 5; ++i) conj_missing = conj_missing && conj[i].empty();
  s.filled = point_cgm_missing && conj_missing && !point[1].empty() && !point[2].empty();
  // L may be missing only in the polar caps (16 or more).
  const bool polar = !point[3].empty() && std::fabs(as_float(point[3])) >= 60.0f;
  const bool whole = !point[3].empty() && !conj[3].empty() && !conj[1].empty() &&
                     (polar || (!point[5].empty() && !conj[5].empty()));
  s.consistent = s.filled || (whole && std::fabs(as_float(point[3]) + as_float(conj[3])) <= 0.1f);
  return s;
}

TEST_F(CliTest, CgmBandPointsAreWrittenMissingAndCounted) {
  struct Case {
    const char* args;
    bool filled;
  };
  // The point (a CGM latitude without L), a point whose library
  // conjugate is not its mirror (the regression batch's line 33, with
  // --geocentric as given there), and two dependable ones.
  const std::vector<Case> cases = {
      {"--lat 10 --lon 0 --height 410 --year 2026", true},
      {"--lat 10 --lon 0 --height 410 --year 2026 --geocentric", true},
      {"--geocentric --lat 2.024 --lon 350.923 --height 450 --year 1960", true},
      {"--lat 45 --lon 10 --height 400 --year 2026", false},
      {"--lat -20 --lon 300 --height 400 --year 2026", false}};
  for (const Case& c : cases) {
    for (const char* only : {" --coordinates-only", ""}) {
      SCOPED_TRACE(std::string(c.args) + only);
      const RunResult r = kolve_run(std::string("cgm --format csv ") + c.args + only, wd_.path());
      ASSERT_EQ(r.status, 0) << r.err;
      const auto rows = csv_rows(r.out);
      ASSERT_EQ(rows.size(), *only ? 2u : 4u);
      const PairState s = state_of(rows[0], rows[1]);
      EXPECT_TRUE(s.consistent) << r.out;
      EXPECT_EQ(s.filled, c.filled) << r.out << r.err;
      const auto err = kolve::test::lines_of(r.err);
      const std::string summary = "kolve: warning: 1 point: no dependable CGM coordinates";
      const bool counted = !err.empty() && err.back().rfind(summary, 0) == 0;
      EXPECT_EQ(counted, c.filled) << r.err;
      if (counted) {
        EXPECT_EQ(err.back().find("first at line"), std::string::npos) << err.back();
      }
      if (c.filled && !*only) {
        // The point's own place and field stay; the conjugate footprint goes.
        EXPECT_FALSE(rows[0][6].empty());
        EXPECT_TRUE(rows[0][9].empty() && rows[0][10].empty() && rows[0][11].empty());
        for (std::size_t i = 1; i <= 11; ++i) EXPECT_TRUE(rows[3][i].empty()) << i;
        EXPECT_FALSE(rows[3][12].empty());  // the pole of the hemisphere
      }
    }
  }
}

// 10,000 points of a low-inclination orbit at 410 km: every point written
// has a conjugate that is its mirror, or no CGM value at all; the summary
// counts the latter and names the first; threads change nothing.
TEST_F(CliTest, CgmTrajectoryThroughTheBandHasNoUndependableRows) {
  std::string in;
  for (int t = 0; t < 10000; ++t) {
    const double lat = 25.0 * std::sin(2.0 * 3.14159265358979323846 * t / 1500.0);
    const double lon = std::fmod(t * 0.24, 360.0);
    in += fmt9(static_cast<float>(lat)) + " " + fmt9(static_cast<float>(lon)) + " 410 2026\n";
  }
  const std::string args = "cgm --coordinates-only --batch --format csv";
  const RunResult r4 = kolve_run(args + " --threads 4", wd_.path(), in);
  const RunResult r1 = kolve_run(args + " --threads 2", wd_.path(), in);
  ASSERT_EQ(r4.status, 0) << r4.err.substr(0, 500);
  EXPECT_EQ(r4.out, r1.out);
  EXPECT_EQ(r4.err, r1.err);
  const auto rows = csv_rows(r4.out);
  ASSERT_EQ(rows.size(), 20000u);
  long filled = 0, first = 0;
  for (std::size_t k = 0; k < 10000; ++k) {
    const PairState s = state_of(rows[2 * k], rows[2 * k + 1]);
    ASSERT_TRUE(s.consistent) << "line " << k + 1;
    if (s.filled && filled++ == 0) first = static_cast<long>(k) + 1;
  }
  EXPECT_GT(filled, 100);   // the band is crossed 13 times
  EXPECT_LT(filled, 5000);
  const auto err = kolve::test::lines_of(r4.err);
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.back(), "kolve: warning: " + std::to_string(filled) +
                            " points: no dependable CGM coordinates near the magnetic equator (no L value, or a "
                            "conjugate that is not the point's mirror within 0.1 degree): written as missing "
                            "values; first at line " + std::to_string(first));
  // The same points, their places taken as geocentric: the rule holds too.
  const RunResult g = kolve_run(args + " --geocentric --threads 4", wd_.path(), in);
  ASSERT_EQ(g.status, 0);
  const auto grows = csv_rows(g.out);
  ASSERT_EQ(grows.size(), 20000u);
  for (std::size_t k = 0; k < 10000; ++k)
    ASSERT_TRUE(state_of(grows[2 * k], grows[2 * k + 1]).consistent) << "line " << k + 1;
}

}  // namespace

namespace {

// How many times text occurs in s.
int occurrences(const std::string& s, const std::string& text) {
  int n = 0;
  for (std::size_t p = s.find(text); p != std::string::npos; p = s.find(text, p + 1)) ++n;
  return n;
}

// The text of a --fast batch is, row for row, that of the same points run
// one by one from the command line: the batch's reading of the line, its
// pieces and its threads change no character.  Points at the poles, on and
// across the seam, near the equatorial band, at 0 and 1000 km, beyond the
// tables (traced) and in the inverse direction.
TEST_F(CliTest, CgmFastBatchTextIsThatOfSinglePoints) {
  const std::string env = "KOLVE_CGM_TABLE_GRID=10,10,0,500,1000 ";
  const std::string cache = (wd_.path() / "cache").string();
  struct Pt {
    const char *lat, *lon, *height;
  };
  const Pt pts[] = {{"90", "0", "300"},      {"-90", "123.4", "0"},  {"89.99", "359.999", "1000"},
                    {"45.5", "-0.001", "250"}, {"45.5", "360", "250"}, {"-62.25", "181.5", "999.9"},
                    {"12.5", "290", "100"},    {"3", "20", "400"},     {"70", "10", "1500"},
                    {"-33.9", "151.2", "0.5"}};
  for (const char* mode : {"", " --inverse"}) {
    SCOPED_TRACE(mode);
    std::string input, singles;
    for (const Pt& p : pts) {
      input += std::string(p.lat) + " " + p.lon + " " + p.height + "\n";
      const RunResult one = kolve::test::run_command(
          env + "'" + kolve_bin() + "' cgm --fast --format csv --year 2026.5 --cache '" + cache +
              "' --lat " + p.lat + " --lon " + p.lon + " --height " + p.height + mode,
          wd_.path());
      ASSERT_EQ(one.status, 0) << one.err;
      // The rows without the header; a batch row has the error column
      // after them, empty for a point that gave rows.
      std::stringstream rows(one.out.substr(one.out.find('\n') + 1));
      for (std::string row; std::getline(rows, row);) singles += row + ",\n";
    }
    for (const char* threads : {"1", "3"}) {
      const RunResult batch = kolve::test::run_command(
          env + "'" + kolve_bin() + "' cgm --fast --batch --format csv --year 2026.5 --cache '" +
              cache + "' --threads " + threads + mode,
          wd_.path(), input);
      ASSERT_EQ(batch.status, 0) << batch.err;
      EXPECT_EQ(batch.out.substr(batch.out.find('\n') + 1), singles) << threads;
    }
  }
}

// --fast as a user meets it (a small grid through KOLVE_CGM_TABLE_GRID):
// the coordinates-only columns, the notes said once per run, the cache
// directory's warnings, --build-tables.
TEST_F(CliTest, CgmFastSaysItsNotesOnce) {
  const std::string env = "KOLVE_CGM_TABLE_GRID=10,10,0,500,1000 ";
  const std::string cache = (wd_.path() / "cache").string();
  // Heights beyond the tables: traced exactly, said once for the run; the
  // rows are those of --coordinates-only there.
  const std::string batch = "60 20 1500 2026\n-50 100 2000 2026\n70 10 300 2026\n";
  const RunResult fast = kolve::test::run_command(
      env + "'" + kolve_bin() + "' cgm --fast --batch --format csv --cache '" + cache + "'",
      wd_.path(), batch);
  ASSERT_EQ(fast.status, 0) << fast.err;
  EXPECT_EQ(occurrences(fast.err, "traced exactly"), 1) << fast.err;
  const RunResult exact = kolve_run("cgm --coordinates-only --batch --format csv", wd_.path(), batch);
  const auto f = csv_rows(fast.out), e = csv_rows(exact.out);
  ASSERT_EQ(f.size(), 6u);
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(fast.out.substr(0, fast.out.find('\n')), exact.out.substr(0, exact.out.find('\n')));
  for (int r = 0; r < 4; ++r) EXPECT_EQ(f[r], e[r]);  // beyond the tables: the trace
  EXPECT_NE(f[4], e[4]);                   // 300 km: from the table, off the node
  EXPECT_EQ(f[4][1], e[4][1]);             // ... with the given point echoed

  // A cache directory that cannot be made: one warning, the same rows.
  wd_.write_file("plain", "x\n");
  const RunResult mem = kolve::test::run_command(
      env + "'" + kolve_bin() + "' cgm --fast --batch --format csv --cache '" +
          (wd_.path() / "plain" / "c").string() + "'",
      wd_.path(), batch);
  ASSERT_EQ(mem.status, 0) << mem.err;
  EXPECT_EQ(occurrences(mem.err, "kept in memory"), 1) << mem.err;
  EXPECT_EQ(mem.out, fast.out);

  // --build-tables: nothing printed, the file there; --year is needed.
  const std::string ahead = (wd_.path() / "ahead").string();
  const RunResult built = kolve::test::run_command(
      env + "'" + kolve_bin() + "' cgm --build-tables --year 2026.5 --cache '" + ahead + "'", wd_.path());
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.out, "");
  EXPECT_EQ(built.err, "");
  EXPECT_FALSE(fs::is_empty(ahead));
  // With --progress the build shows its line on stderr and wipes it: the
  // screen's last line is blank.  A second run loads and shows nothing.
  const std::string shown = (wd_.path() / "shown").string();
  const std::string build_cmd = env + "'" + kolve_bin() + "' cgm --build-tables --year 2026.5 --cache '" +
                                shown + "' --progress";
  const RunResult told = kolve::test::run_command(build_cmd, wd_.path());
  EXPECT_EQ(told.status, 0) << told.err;
  EXPECT_NE(told.err.find("\rkolve: building the CGM tables of igrf14 2026: "), std::string::npos)
      << told.err;
  ASSERT_FALSE(told.err.empty());
  EXPECT_EQ(told.err.back(), '\r');
  const std::size_t last = told.err.rfind('\r', told.err.size() - 2);
  EXPECT_EQ(told.err.substr(last + 1, told.err.size() - last - 2).find_first_not_of(' '),
            std::string::npos) << told.err;
  EXPECT_EQ(kolve::test::run_command(build_cmd, wd_.path()).err, "");
  // Built at first use in a batch (the year from the lines): the line, then
  // the rows as without it.
  const RunResult lines = kolve::test::run_command(
      env + "'" + kolve_bin() + "' cgm --fast --batch --format csv --progress --threads 2 --cache '" +
          (wd_.path() / "first_use").string() + "'",
      wd_.path(), batch);
  EXPECT_EQ(lines.status, 0) << lines.err;
  EXPECT_NE(lines.err.find("\rkolve: building the CGM tables of igrf14 2026: "), std::string::npos)
      << lines.err;
  EXPECT_EQ(lines.out, fast.out);
  const RunResult no_year = kolve_run("cgm --build-tables --cache '" + ahead + "'", wd_.path());
  EXPECT_EQ(no_year.status, 2);
  EXPECT_NE(no_year.err.find("--build-tables needs --year"), std::string::npos);
}

}  // namespace
