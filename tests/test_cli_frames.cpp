// kolve refield, sun, dipole and geodip as a user runs them: against the
// library's reference field, ephemeris and frame rotations.
#include "cli_test_support.h"

namespace {

TEST_F(CliTest, RefieldEqualsIgrfAndMatchesCheckValue) {
  const RunResult r = kolve_run(
      "refield --year 2010 --degree 10 --r 1 --colat 45 --lon 30 --format csv --model legacy", wd_.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csv_rows(r.out);
  ASSERT_EQ(rows.size(), 1u);
  // Published check value of IGRF-11 at 45 N 30 E on the reference sphere.
  EXPECT_NEAR(as_float(rows[0][0]), -43287.0, 1.0);
  EXPECT_NEAR(as_float(rows[0][1]), -22047.0, 1.0);
  EXPECT_NEAR(as_float(rows[0][2]), 2127.0, 1.0);

  // A batch over degrees, distances and the poles against the routine, the
  // angles converted to radians in 64 bits.
  const std::string in = "2010 10 1 45 30\n1950 1 2.5 0 0\n2015 8 1.1 180 -30\n1903 10 6.6 90 725\n";
  for (const Model& m : kModels) {
    SCOPED_TRACE(m.name);
    const RunResult b = kolve_run(std::string("refield --batch --format csv --model ") + m.name, wd_.path(), in);
    ASSERT_EQ(b.status, 0) << b.err;
    const auto brows = csv_rows(b.out);
    ASSERT_EQ(brows.size(), 4u);
    const auto lines = kolve::test::lines_of(in);
    for (std::size_t k = 0; k < brows.size(); ++k) {
      const auto w = words(lines[k]);
      SCOPED_TRACE(lines[k]);
      const auto rad = [](const std::string& s) {
        return static_cast<float>(static_cast<double>(as_float(s)) * std::numbers::pi / 180.0);
      };
      float br, bt, bf;
      in_fresh_thread_of(m, [&] {
        kolve::igrf(std::stoi(w[0]), std::stoi(w[1]), as_float(w[2]), rad(w[3]), rad(w[4]), br, bt, bf);
      });
      expect_value(br, brows[k][0], "br");
      expect_value(bt, brows[k][1], "bt");
      expect_value(bf, brows[k][2], "bf");
    }
  }
}

TEST_F(CliTest, SunEqualsEphemeris) {
  const std::string in = "2016 144 12\n1901 1 0 0 0\n2099 365 23 59 59\n2000 60 6 30\n";
  const RunResult r = kolve_run("sun --batch --format csv", wd_.path(), in);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csv_rows(r.out);
  ASSERT_EQ(rows.size(), 4u);
  const auto lines = kolve::test::lines_of(in);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE(lines[k]);
    auto w = words(lines[k]);
    while (w.size() < 5) w.push_back("0");
    float gst, slong, srasn, sdec;
    kolve::sun(std::stoi(w[0]), std::stoi(w[1]), std::stoi(w[2]), std::stoi(w[3]), std::stoi(w[4]),
               gst, slong, srasn, sdec);
    expect_value(gst, rows[k][0], "gst");
    expect_value(slong, rows[k][1], "slong");
    expect_value(srasn, rows[k][2], "srasn");
    expect_value(sdec, rows[k][3], "sdec");
  }
  // Near the June solstice the declination is close to the obliquity.
  const RunResult s = kolve_run("sun --year 2016 --doy 172 --hour 12 --format csv", wd_.path());
  ASSERT_EQ(s.status, 0);
  EXPECT_NEAR(as_float(csv_rows(s.out)[0][3]), 23.44 * std::numbers::pi / 180.0, 0.002);
}

TEST_F(CliTest, DipolePoleEqualsFrameSetUp) {
  const std::string in = "2000\n2010\n1977 100\n";
  const RunResult r = kolve_run("dipole --batch --format csv --model legacy", wd_.path(), in);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csv_rows(r.out);
  ASSERT_EQ(rows.size(), 3u);
  // Known pole positions at the start of 2000 and 2010.
  EXPECT_NEAR(as_float(rows[0][0]), 10.457, 0.005);
  EXPECT_NEAR(as_float(rows[0][1]), -71.57, 0.01);
  EXPECT_NEAR(as_float(rows[1][0]), 9.985, 0.005);
  EXPECT_NEAR(as_float(rows[1][1]), -72.22, 0.01);
  // Against the set-up itself (the angles from sines and cosines in 64 bits),
  // for both sets.
  for (const Model& m : kModels) {
    SCOPED_TRACE(m.name);
    const RunResult mr = kolve_run(std::string("dipole --batch --format csv --model ") + m.name, wd_.path(), in);
    ASSERT_EQ(mr.status, 0) << mr.err;
    const auto mrows = csv_rows(mr.out);
    ASSERT_EQ(mrows.size(), 3u);
    const int years[3] = {2000, 2010, 1977}, days[3] = {0, 0, 100};
    for (int k = 0; k < 3; ++k) {
      float colat = 0.0f, lon = 0.0f;
      in_fresh_thread_of(m, [&] {
        kolve::recalc(years[k], days[k], 25, 0, 0);
        const auto& c = kolve::blk::c1;
        const double d = 180.0 / std::numbers::pi;
        colat = static_cast<float>(std::atan2(double(c.st0), double(c.ct0)) * d);
        lon = static_cast<float>(std::atan2(double(c.sl0), double(c.cl0)) * d);
      });
      expect_value(colat, mrows[k][0], "colat");
      expect_value(lon, mrows[k][1], "lon");
    }
  }
}

TEST_F(CliTest, GeodipBothWaysAndRoundTrip) {
  for (const Model& m : kModels) {
    SCOPED_TRACE(m.name);
    const std::string model = std::string(" --model ") + m.name;
    const RunResult f = kolve_run("geodip --lat 45 --lon 30 --year 2010 --format csv" + model, wd_.path());
    ASSERT_EQ(f.status, 0) << f.err;
    const auto fr = csv_rows(f.out);
    float sla = 45.0f, slo = 30.0f, dla, dlo;
    in_fresh_thread_of(m, [&] { kolve::geodip(2010, sla, slo, dla, dlo, 0); });
    expect_value(dla, fr[0][0], "dipole lat");
    expect_value(dlo, fr[0][1], "dipole lon");
    // And back: the geographic point again, to rounding.
    const RunResult b = kolve_run("geodip --inverse --format csv --year 2010 --lat " + fr[0][0] + " --lon " +
                                      fr[0][1] + model,
                                  wd_.path());
    ASSERT_EQ(b.status, 0) << b.err;
    const auto br = csv_rows(b.out);
    EXPECT_NEAR(as_float(br[0][0]), 45.0, 1e-3);
    EXPECT_NEAR(as_float(br[0][1]), 30.0, 1e-3);
    // The northern dipole pole is at dipole latitude 90: back in geographic
    // coordinates it lies at the colatitude kolve dipole gives (10.457 for
    // the legacy set at the start of 2000).
    const RunResult p = kolve_run("geodip --inverse --lat 90 --lon 0 --year 2000 --format csv" + model, wd_.path());
    const RunResult d = kolve_run("dipole --year 2000 --format csv" + model, wd_.path());
    ASSERT_EQ(p.status, 0);
    ASSERT_EQ(d.status, 0);
    EXPECT_NEAR(as_float(csv_rows(p.out)[0][0]), 90.0 - as_float(csv_rows(d.out)[0][0]), 1e-3);
    if (m.gen == kolve::Generation::legacy) {
      EXPECT_NEAR(as_float(csv_rows(p.out)[0][0]), 90.0 - 10.457, 0.01);
    }
  }
}

}  // namespace
