// kolve cgm as a user runs it: against the CGM driver, its fill values, the
// coordinates-only rows.
#include "cli_test_support.h"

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
    const RunResult r = kolve_run("cgm --format csv --lat " + fmt9(c.lat) + " --lon " + fmt9(c.lon) +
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
    for (int j = 1; j <= 4; ++j) {
      const auto& row = rows[static_cast<std::size_t>(j - 1)];
      ASSERT_EQ(row.size(), 14u);
      EXPECT_EQ(row[0], names[j - 1]);
      for (int i = 1; i <= 13; ++i) {
        const float want = i <= 11 ? dat(i, j) : (i == 12 ? pla(j) : plo(j));
        const bool fill = (i == 6 || i == 8) ? want == 99999.0f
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

}  // namespace

namespace {

// How many times text occurs in s.
int occurrences(const std::string& s, const std::string& text) {
  int n = 0;
  for (std::size_t p = s.find(text); p != std::string::npos; p = s.find(text, p + 1)) ++n;
  return n;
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
  const RunResult no_year = kolve_run("cgm --build-tables --cache '" + ahead + "'", wd_.path());
  EXPECT_EQ(no_year.status, 2);
  EXPECT_NE(no_year.err.find("--build-tables needs --year"), std::string::npos);
}

}  // namespace
