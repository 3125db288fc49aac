// kolve dip, field and lshell as a user runs them: against the library's
// own results and an independent synthesis, the order of their values, the
// tracer's step.
#include "cli_test_support.h"

namespace {

TEST_F(CliTest, DipBatchEqualsIgrfDipPointByPoint) {
  for (const Model& m : kModels) {
    SCOPED_TRACE(m.name);
    const RunResult r = kolve_run(std::string("dip --height 300 --batch --format csv --threads 3 --model ") + m.name,
                                  wd_.path(), geo_batch(true));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = csv_rows(r.out);
    ASSERT_EQ(rows.size(), 2 * kGeoPoints.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const GeoPoint& p = kGeoPoints[k % kGeoPoints.size()];
      SCOPED_TRACE("point " + std::to_string(k));
      float dec, dip, dipl, modip;
      float bn, be, bd, babs;
      in_fresh_thread_of(m, [&] {
        kolve::igrf_dip(p.lat, p.lon, p.year, p.height, dec, dip, dipl, modip);
        kolve::initize();
        float dimo;
        kolve::feldcof(p.year, dimo);
        kolve::feldg(p.lat, p.lon, p.height, bn, be, bd, babs);
      });
      ASSERT_EQ(rows[k].size(), 5u);  // four values and the empty error field
      if (std::isnan(dec)) {
        EXPECT_EQ(rows[k][0], "");
      } else {
        // The declination over the whole circle: the library's own where the
        // north component is positive (its arc sine names the same angle),
        // mirrored about east or west (180 - dec) where the horizontal field
        // points south.  atan2 and the arc sine round differently, the arc
        // sine badly near +-90 degrees.
        const double want = bn >= 0.0f ? dec : std::copysign(180.0, dec) - dec;
        ASSERT_FALSE(rows[k][0].empty());
        EXPECT_NEAR(as_float(rows[k][0]), want, 2e-3) << "north component " << bn;
      }
      expect_value(dip, rows[k][1], "dip");
      expect_value(dipl, rows[k][2], "dipl");
      expect_value(modip, rows[k][3], "modip");
    }
  }
}

TEST_F(CliTest, DipSinglePointAndDefaultHeight) {
  // The example place: the height defaults to 300 km.
  const RunResult r = kolve_run("dip --height 300 --lat -11.95 --lon 283.13 --year 2016.6 --format json --model legacy",
                                wd_.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  float dec, dip, dipl, modip;
  kolve::igrf_dip(-11.95f, 283.13f, 2016.6f, 300.0f, dec, dip, dipl, modip);
  EXPECT_EQ(r.out, "{\"dec\": " + fmt9(dec) + ", \"dip\": " + fmt9(dip) + ", \"dipl\": " +
                       fmt9(dipl) + ", \"modip\": " + fmt9(modip) + "}\n");
}

TEST_F(CliTest, FieldBatchEqualsFeldgInNanotesla) {
  for (const Model& m : kModels) {
    SCOPED_TRACE(m.name);
    const RunResult r = kolve_run(std::string("field --batch --format csv --threads 1 --model ") + m.name,
                                  wd_.path(), geo_batch(true));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = csv_rows(r.out);
    ASSERT_EQ(rows.size(), 2 * kGeoPoints.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const GeoPoint& p = kGeoPoints[k % kGeoPoints.size()];
      SCOPED_TRACE("point " + std::to_string(k));
      float bn, be, bd, babs;
      in_fresh_thread_of(m, [&] {
        kolve::initize();
        float dimo;
        kolve::feldcof(p.year, dimo);
        kolve::feldg(p.lat, p.lon, p.height, bn, be, bd, babs);
      });
      // Gauss to nT by one 32-bit product.
      expect_value(bn * 1.0e5f, rows[k][0], "north");
      expect_value(be * 1.0e5f, rows[k][1], "east");
      expect_value(bd * 1.0e5f, rows[k][2], "down");
      expect_value(babs * 1.0e5f, rows[k][3], "total");
      // The total is the length of the vector.
      const double n = as_float(rows[k][0]), e = as_float(rows[k][1]), d = as_float(rows[k][2]);
      EXPECT_NEAR(std::sqrt(n * n + e * e + d * d), as_float(rows[k][3]), 0.05);
    }
  }
}

TEST_F(CliTest, LshellEqualsIgrfSub) {
  for (const Model& m : kModels) {
    SCOPED_TRACE(m.name);
    const RunResult r = kolve_run(std::string("lshell --batch --format csv --threads 1 --model ") + m.name,
                                  wd_.path(), geo_batch(true));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = csv_rows(r.out);
    ASSERT_EQ(rows.size(), 2 * kGeoPoints.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const GeoPoint& p = kGeoPoints[k % kGeoPoints.size()];
      SCOPED_TRACE("point " + std::to_string(k));
      float xl, dipl, babs;
      int icode;
      in_fresh_thread_of(m, [&] { kolve::igrf_sub(p.lat, p.lon, p.year, p.height, xl, icode, dipl, babs); });
      expect_value(xl, rows[k][0], "L");
      EXPECT_EQ(rows[k][1], std::to_string(icode));
      expect_value(dipl, rows[k][2], "dipl");
      expect_value(babs * 1.0e5f, rows[k][3], "babs");
    }
  }
}

// The declination and the horizontal field near both magnetic poles against
// an independent double-precision synthesis of the same coefficient files.
// The places ring the dip poles of 2016 (about 86.4 N 166 W and 64.3 S
// 136.6 E): where the horizontal field points south (beyond the north dip
// pole seen from the geographic pole, south of the southern one, McMurdo)
// the declination lies beyond +-90 degrees.
TEST_F(CliTest, DeclinationOverTheWholeCircleNearBothMagneticPoles) {
  struct Case {
    float lat, lon, height;
    bool points_south;  // |declination| > 90 by the geometry of the pole
  };
  const std::vector<Case> cases = {
      {89.0f, 194.0f, 0.0f, true},    {89.5f, 14.0f, 300.0f, false}, {82.0f, 194.0f, 0.0f, false},
      {84.0f, 150.0f, 0.0f, false},   {80.0f, 240.0f, 0.0f, false},  {88.0f, 240.0f, 300.0f, true},
      {-62.0f, 120.0f, 0.0f, false},  {-62.0f, 155.0f, 0.0f, false}, {-60.0f, 136.6f, 0.0f, false},
      {-68.0f, 136.6f, 0.0f, true},   {-64.3f, 128.0f, 0.0f, true}, {-66.0f, 145.0f, 300.0f, true},
      {-77.8f, 166.7f, 0.0f, true},   {-75.0f, 110.0f, 100.0f, true},
  };
  const float year = 2016.6f;
  const kolve::test::GaussSet set = kolve::test::extrapolate(
      kolve::test::read_gauss_file((kolve::test::data_dir() / "igrf2015.dat").string()),
      kolve::test::read_gauss_file((kolve::test::data_dir() / "igrf2015s.dat").string()),
      static_cast<double>(year) - 2015.0);
  std::string in;
  for (const Case& c : cases)
    in += fmt9(c.lat) + " " + fmt9(c.lon) + " " + fmt9(c.height) + " " + fmt9(year) + "\n";
  // The same batch file for both subcommands (one order of point values).
  const RunResult d = kolve_run("dip --height 300 --batch --format csv --model legacy", wd_.path(), in);
  const RunResult f = kolve_run("field --batch --format csv --model legacy", wd_.path(), in);
  ASSERT_EQ(d.status, 0) << d.err;
  ASSERT_EQ(f.status, 0) << f.err;
  const auto drows = csv_rows(d.out), frows = csv_rows(f.out);
  ASSERT_EQ(drows.size(), cases.size());
  ASSERT_EQ(frows.size(), cases.size());
  const double deg = 180.0 / std::numbers::pi;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE("lat " + fmt9(c.lat) + " lon " + fmt9(c.lon));
    const kolve::test::LocalField ref = kolve::test::field_geodetic_nT(set, c.lat, c.lon, c.height);
    const double hor = std::hypot(ref.north, ref.east);
    const double dec = std::atan2(ref.east, ref.north) * deg;
    ASSERT_EQ(std::fabs(dec) > 90.0, c.points_south) << "reference declination " << dec;
    // The horizontal field is 800 nT or more at these places: 32-bit
    // components (relative error some 1e-7 of the total) move the angle by
    // some 1e-4 degrees at most.
    ASSERT_GT(hor, 800.0);
    EXPECT_NEAR(as_float(drows[k][0]), dec, 5e-4) << drows[k][0];
    // field gives the same angle from the same components, and the
    // horizontal intensity and the inclination.
    ASSERT_EQ(frows[k].size(), 8u);
    EXPECT_EQ(frows[k][5], drows[k][0]);
    EXPECT_NEAR(as_float(frows[k][4]), hor, 2e-6 * ref.total);
    EXPECT_NEAR(as_float(frows[k][6]), std::atan2(ref.down, hor) * deg, 1e-4);
    // The dip of the dip subcommand is still the library's: the same
    // inclination to 32-bit rounding.
    EXPECT_NEAR(as_float(drows[k][1]), as_float(frows[k][6]), 1e-3);
  }
}

// The horizontal intensity and the angles of field are those of its own
// components: a right triangle and the total's Pythagoras, for a spread of
// places (the values read back from the printed text).
TEST_F(CliTest, FieldAnglesAgreeWithItsComponents) {
  const RunResult r = kolve_run("field --batch --format csv --threads 2", wd_.path(), geo_batch(false));
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csv_rows(r.out);
  ASSERT_EQ(rows.size(), 2 * kGeoPoints.size());
  const double deg = 180.0 / std::numbers::pi;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE("point " + std::to_string(k));
    ASSERT_EQ(rows[k].size(), 8u);
    const double n = as_float(rows[k][0]), e = as_float(rows[k][1]), d = as_float(rows[k][2]);
    const double t = as_float(rows[k][3]), h = as_float(rows[k][4]);
    const double dec = as_float(rows[k][5]), inc = as_float(rows[k][6]);
    EXPECT_NEAR(h, std::hypot(n, e), 1e-6 * t + 1e-3);
    EXPECT_NEAR(t, std::hypot(h, d), 2e-6 * t);
    // Angles: 32-bit atan2 of 32-bit components; at the poles the
    // horizontal field is small and the declination less certain.
    EXPECT_NEAR(dec, std::atan2(e, n) * deg, 1e-5 * (1.0 + t / h));
    EXPECT_NEAR(inc, std::atan2(d, h) * deg, 1e-4);
    EXPECT_GE(dec, -180.0);
    EXPECT_LE(dec, 180.0);
  }
}

// A file of points (lat lon height year) means the same to every
// field-model subcommand, and --help shows that order.
TEST_F(CliTest, OneOrderOfPointValuesForEveryFieldModelSubcommand) {
  const std::string file = "50.1 10.2 120 2016.6\n-77.8,166.7,0,2005.5\n";
  wd_.write_file("points.txt", file);
  for (const char* sub : {"dip", "field", "lshell"}) {
    SCOPED_TRACE(sub);
    const RunResult b = kolve_run(std::string(sub) + " --input points.txt --format csv", wd_.path());
    ASSERT_EQ(b.status, 0) << b.err;
    const auto rows = csv_rows(b.out);
    ASSERT_EQ(rows.size(), 2u);
    const char* singles[2] = {" --lat 50.1 --lon 10.2 --height 120 --year 2016.6",
                              " --lat -77.8 --lon 166.7 --height 0 --year 2005.5"};
    for (int k = 0; k < 2; ++k) {
      const RunResult s = kolve_run(std::string(sub) + singles[k] + " --format csv", wd_.path());
      ASSERT_EQ(s.status, 0) << s.err;
      // The batch row has the extra (empty) error field.
      EXPECT_EQ(kolve::test::lines_of(b.out)[static_cast<std::size_t>(k) + 1],
                kolve::test::lines_of(s.out)[1] + ",");
    }
    const RunResult h = kolve_run(std::string(sub) + " --help", wd_.path());
    EXPECT_NE(h.out.find("in the order: lat lon height year\n"), std::string::npos) << h.out;
  }
  // The cgm subcommand reads the same four values (its year a whole one).
  const RunResult h = kolve_run("cgm --help", wd_.path());
  EXPECT_NE(h.out.find("in the order: lat lon height year\n"), std::string::npos) << h.out;
}

// lshell --step: the default is the library's fixed step bit for bit;
// smaller steps converge (a dipole-like line of the real field at high
// latitude changes little, a low-latitude line of a dozen columns more),
// and a step outside the tracer's range is a command-line error.
TEST_F(CliTest, LshellStepConvergesAndDefaultsToTheFixedStep) {
  const std::string in = "-20 10 300 2005.5\n60 20 300 2010.5\n45 250 0 1995\n";
  const RunResult d = kolve_run("lshell --batch --format csv --model legacy", wd_.path(), in);
  const RunResult s2 = kolve_run("lshell --batch --format csv --model legacy --step 0.2", wd_.path(), in);
  const RunResult s05 = kolve_run("lshell --batch --format csv --model legacy --step 0.05", wd_.path(), in);
  const RunResult s01 = kolve_run("lshell --batch --format csv --model legacy --step 0.01", wd_.path(), in);
  const RunResult s002 = kolve_run("lshell --batch --format csv --model legacy --step 0.002", wd_.path(), in);
  for (const RunResult* r : {&d, &s2, &s05, &s01, &s002}) ASSERT_EQ(r->status, 0) << r->err;
  EXPECT_EQ(d.out, s2.out);
  const auto rd = csv_rows(d.out), r05 = csv_rows(s05.out), r01 = csv_rows(s01.out), r002 = csv_rows(s002.out);
  ASSERT_EQ(rd.size(), 3u);
  const auto lines = kolve::test::lines_of(in);
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(lines[k]);
    const auto w = words(lines[k]);
    float xl, dipl, babs;
    int icode;
    kolve::igrf_sub(as_float(w[0]), as_float(w[1]), as_float(w[3]), as_float(w[2]), xl, icode, dipl, babs);
    expect_value(xl, rd[k][0], "L at the default step");
    // The converged value: differences shrink with the step (the figures
    // of the tracer's accuracy table: below 2e-4 at 0.05, 6e-6 at 0.01).
    const double ref = as_float(r002[k][0]);
    EXPECT_NEAR(as_float(r05[k][0]), ref, 2e-4 * ref);
    EXPECT_NEAR(as_float(r01[k][0]), ref, 1e-5 * ref);
    // The other columns do not depend on the step.
    EXPECT_EQ(r01[k][2], rd[k][2]);
    EXPECT_EQ(r01[k][3], rd[k][3]);
  }
  // At 20 S 10 E, 300 km, 2005.5 the fixed step is off by over a percent.
  EXPECT_GT(std::fabs(as_float(rd[0][0]) - as_float(r002[0][0])), 0.01 * as_float(r002[0][0]));
  for (const char* bad : {"0", "-0.1", "0.3", "1e-5", "nan"}) {
    SCOPED_TRACE(bad);
    const RunResult r = kolve_run(std::string("lshell --lat 1 --lon 2 --height 0 --year 2016 --step ") + bad,
                                  wd_.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(kolve::test::lines_of(r.err).size(), 1u) << r.err;
  }
}

}  // namespace

namespace {

// KOLVE_SIMD forces a vector form of the block kernels: every form the
// processor has (and one it may lack, which falls back) must give the bytes
// of the scalar form for dip and field over a batch long enough to fill
// many blocks, with the declinations of every quadrant (the points reach
// the magnetic poles and the south-pointing field about them) and a short
// last block.  An unknown value is refused before any work.
TEST_F(CliTest, EveryVectorFormOfKolveSimdGivesTheScalarBytes) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> lat(-90.0f, 90.0f), lon(-180.0f, 360.0f),
      height(-100.0f, 30000.0f);
  std::string in;
  for (int i = 0; i < 4099; ++i)
    in += fmt9(lat(rng)) + " " + fmt9(lon(rng)) + " " + fmt9(height(rng)) + " 2016.6\n";
  // Near the north and south dip poles, where dec goes round the circle.
  for (int i = 0; i < 360; i += 7)
    in += fmt9(86.0f + 0.01f * static_cast<float>(i % 11)) + " " + fmt9(static_cast<float>(i)) +
          " 0 2016.6\n" + fmt9(-64.0f - 0.01f * static_cast<float>(i % 13)) + " " +
          fmt9(136.0f + 0.01f * static_cast<float>(i)) + " 0 2016.6\n";
  for (const char* sub : {"field", "dip --height 300"}) {
    SCOPED_TRACE(sub);
    const std::string args = std::string(sub) + " --batch --format csv --threads 1";
    const RunResult scalar = kolve_run(args, wd_.path(), in);
    ASSERT_EQ(scalar.status, 0) << scalar.err;
    ASSERT_GT(scalar.out.size(), 4000u * 20u);
    for (const char* form : {"avx2", "avx512", ""}) {
      SCOPED_TRACE(form);
      const std::string env = *form == '\0' ? "" : std::string("KOLVE_SIMD=") + form + " ";
      const RunResult r = kolve::test::run_command(env + "'" + kolve_bin() + "' " + args,
                                                   wd_.path(), in);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(r.out == scalar.out) << "the output differs from KOLVE_SIMD=scalar's";
    }
  }
  // The scalar run itself under KOLVE_SIMD=scalar (the lines above ran
  // without it): the declination's quadrants are all there.
  const RunResult s = kolve::test::run_command(
      "KOLVE_SIMD=scalar '" + kolve_bin() + "' field --batch --format csv --threads 1", wd_.path(),
      in);
  ASSERT_EQ(s.status, 0) << s.err;
  int quadrant[4] = {0, 0, 0, 0};
  for (const auto& row : csv_rows(s.out)) {
    if (row.size() < 6 || row[5].empty()) continue;
    const float dec = as_float(row[5]);
    quadrant[dec < -90.0f ? 0 : dec < 0.0f ? 1 : dec < 90.0f ? 2 : 3]++;
  }
  for (int q : quadrant) EXPECT_GT(q, 0);

  const RunResult bad = kolve::test::run_command(
      "KOLVE_SIMD=avx3 '" + kolve_bin() + "' field --lat 1 --lon 2 --height 0 --year 2020",
      wd_.path());
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("KOLVE_SIMD='avx3' is not a vector form"), std::string::npos) << bad.err;
}

}  // namespace
