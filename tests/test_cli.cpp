// The kolve program as a user runs it: every subcommand against the
// library's own results, batches and threads, bad input, help.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kolvemap/map_series.h"
#include "kolvemap/readkolvecof.h"
#include "cli/command.h"
#include "cli/numbers.h"
#include "frames/detail/blocks.h"
#include "mainfield/dip.h"
#include "mainfield/field_model.h"
#include "mainfield/field_synthesis.h"
#include "frames/frames.h"
#include "cgm/geocgm01.h"
#include "mainfield/lshell.h"
#include "refield/reference_field.h"
#include "sun/sun.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using kolve::test::RunResult;

namespace {

std::string kolve_bin() { return (kolve::test::binary_dir() / "src/cli/kolve").string(); }

// Runs kolve with the given arguments in dir.
RunResult kolve_run(const std::string& args, const fs::path& dir, const std::string& input = "") {
  std::string cmd = "'";
  cmd += kolve_bin();
  cmd += "' ";
  cmd += args;
  return kolve::test::run_command(cmd, dir, input);
}

std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> v;
  std::string cur;
  for (char c : line) {
    if (c == sep) {
      v.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  v.push_back(cur);
  return v;
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream is(line);
  std::vector<std::string> v;
  std::string w;
  while (is >> w) v.push_back(w);
  return v;
}

// The data rows of CSV output (the header line dropped), split into fields.
std::vector<std::vector<std::string>> csv_rows(const std::string& out) {
  std::vector<std::vector<std::string>> rows;
  const auto lines = kolve::test::lines_of(out);
  for (std::size_t k = 1; k < lines.size(); ++k) rows.push_back(split(lines[k], ','));
  return rows;
}

float as_float(const std::string& s) { return std::strtof(s.c_str(), nullptr); }

std::string read_file_at(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A printed value must read back as exactly the library's float.
void expect_value(float want, const std::string& got, const char* what) {
  SCOPED_TRACE(what);
  ASSERT_FALSE(got.empty()) << "missing value, wanted " << want;
  EXPECT_EQ(want, as_float(got)) << "printed " << got;
}

std::string fmt9(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  return buf;
}

// Runs f on a new thread, whose shared blocks and kept values (the last
// year of the frame set-up and of the reference field, ...) start fresh as
// in a new kolve process, whatever earlier tests of this process left.
template <class F>
void in_fresh_thread(F&& f) {
  std::thread t(std::forward<F>(f));
  t.join();
}

struct GeoPoint {
  float lat, lon, year, height;
};

// Places, years and heights across the whole model: the example place,
// both poles, the equator, interpolated, extrapolated and epoch years, and
// a longitude beyond 360.
const std::vector<GeoPoint> kGeoPoints = {
    {-11.95f, 283.13f, 2016.6f, 300.0f}, {50.1f, 10.2f, 2003.5f, 0.0f},
    {89.9f, 0.0f, 1987.25f, 100.0f},     {-90.0f, 45.0f, 2019.99f, 300.0f},
    {90.0f, 0.0f, 1945.0f, 0.0f},        {0.0f, -75.0f, 1960.0f, 1000.0f},
    {-33.3f, 151.2f, 2015.0f, 20000.0f}, {12.5f, 400.0f, 2010.7f, -50.0f},
};

// The points twice over, so that every year comes back after the others
// and its prepared set must be put back exactly (on one thread: --threads 1).
std::string geo_batch(bool height_before_year) {
  std::string in = "# lat lon ...\n\n";
  for (int pass = 0; pass < 2; ++pass) {
    for (const GeoPoint& p : kGeoPoints) {
      in += fmt9(p.lat) + " " + fmt9(p.lon) + " ";
      in += height_before_year ? fmt9(p.height) + " " + fmt9(p.year) : fmt9(p.year) + ", " + fmt9(p.height);
      in += "\n";
    }
  }
  return in;
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override { kolve::set_coefficient_directory(kolve::test::data_dir().string()); }
  kolve::test::ScopedWorkDir wd_;
};

// ---- Subcommands against the library ------------------------------------------

TEST_F(CliTest, DipBatchEqualsIgrfDipPointByPoint) {
  const RunResult r = kolve_run("dip --batch --format csv --threads 3", wd_.path(), geo_batch(false));
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csv_rows(r.out);
  ASSERT_EQ(rows.size(), 2 * kGeoPoints.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const GeoPoint& p = kGeoPoints[k % kGeoPoints.size()];
    SCOPED_TRACE("point " + std::to_string(k));
    float dec, dip, dipl, modip;
    kolve::igrf_dip(p.lat, p.lon, p.year, p.height, dec, dip, dipl, modip);
    ASSERT_EQ(rows[k].size(), 5u);  // four values and the empty error field
    if (std::isnan(dec))
      EXPECT_EQ(rows[k][0], "");
    else
      expect_value(dec, rows[k][0], "dec");
    expect_value(dip, rows[k][1], "dip");
    expect_value(dipl, rows[k][2], "dipl");
    expect_value(modip, rows[k][3], "modip");
  }
}

TEST_F(CliTest, DipSinglePointAndDefaultHeight) {
  // The example place: the height defaults to 300 km.
  const RunResult r = kolve_run("dip --lat -11.95 --lon 283.13 --year 2016.6 --format json", wd_.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  float dec, dip, dipl, modip;
  kolve::igrf_dip(-11.95f, 283.13f, 2016.6f, 300.0f, dec, dip, dipl, modip);
  EXPECT_EQ(r.out, "{\"dec\": " + fmt9(dec) + ", \"dip\": " + fmt9(dip) + ", \"dipl\": " +
                       fmt9(dipl) + ", \"modip\": " + fmt9(modip) + "}\n");
}

TEST_F(CliTest, FieldBatchEqualsFeldgInNanotesla) {
  const RunResult r = kolve_run("field --batch --format csv --threads 1", wd_.path(), geo_batch(true));
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csv_rows(r.out);
  ASSERT_EQ(rows.size(), 2 * kGeoPoints.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const GeoPoint& p = kGeoPoints[k % kGeoPoints.size()];
    SCOPED_TRACE("point " + std::to_string(k));
    kolve::initize();
    float dimo;
    kolve::feldcof(p.year, dimo);
    float bn, be, bd, babs;
    kolve::feldg(p.lat, p.lon, p.height, bn, be, bd, babs);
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

TEST_F(CliTest, LshellEqualsIgrfSub) {
  const RunResult r = kolve_run("lshell --batch --format csv --threads 1", wd_.path(), geo_batch(true));
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csv_rows(r.out);
  ASSERT_EQ(rows.size(), 2 * kGeoPoints.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const GeoPoint& p = kGeoPoints[k % kGeoPoints.size()];
    SCOPED_TRACE("point " + std::to_string(k));
    float xl, dipl, babs;
    int icode;
    kolve::igrf_sub(p.lat, p.lon, p.year, p.height, xl, icode, dipl, babs);
    expect_value(xl, rows[k][0], "L");
    EXPECT_EQ(rows[k][1], std::to_string(icode));
    expect_value(dipl, rows[k][2], "dipl");
    expect_value(babs * 1.0e5f, rows[k][3], "babs");
  }
}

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
  for (const Case& c : cases) {
    SCOPED_TRACE("lat " + fmt9(c.lat) + (c.inverse ? " inverse" : ""));
    const RunResult r = kolve_run("cgm --format csv --lat " + fmt9(c.lat) + " --lon " + fmt9(c.lon) +
                                      " --height " + fmt9(c.height) + " --year " +
                                      std::to_string(c.year) + (c.inverse ? " --inverse" : ""),
                                  wd_.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = csv_rows(r.out);
    ASSERT_EQ(rows.size(), 4u);
    kolve::Array2<float, 11, 4> dat;
    kolve::Array1<float, 4> pla, plo;
    dat(c.inverse ? 3 : 1, 1) = c.lat;
    dat(c.inverse ? 4 : 2, 1) = c.lon;
    in_fresh_thread([&] { kolve::geocgm01(c.inverse ? -1 : 1, c.year, c.height, dat, pla, plo); });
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

TEST_F(CliTest, RefieldEqualsIgrfAndMatchesCheckValue) {
  const RunResult r = kolve_run("refield --year 2010 --degree 10 --r 1 --colat 45 --lon 30 --format csv",
                                wd_.path());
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
  const RunResult b = kolve_run("refield --batch --format csv", wd_.path(), in);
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
    in_fresh_thread([&] {
      kolve::igrf(std::stoi(w[0]), std::stoi(w[1]), as_float(w[2]), rad(w[3]), rad(w[4]), br, bt, bf);
    });
    expect_value(br, brows[k][0], "br");
    expect_value(bt, brows[k][1], "bt");
    expect_value(bf, brows[k][2], "bf");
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
  const RunResult r = kolve_run("dipole --batch --format csv", wd_.path(), "2000\n2010\n1977 100\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csv_rows(r.out);
  ASSERT_EQ(rows.size(), 3u);
  // Known pole positions at the start of 2000 and 2010.
  EXPECT_NEAR(as_float(rows[0][0]), 10.457, 0.005);
  EXPECT_NEAR(as_float(rows[0][1]), -71.57, 0.01);
  EXPECT_NEAR(as_float(rows[1][0]), 9.985, 0.005);
  EXPECT_NEAR(as_float(rows[1][1]), -72.22, 0.01);
  // Against the set-up itself (the angles from sines and cosines in 64 bits).
  const int years[3] = {2000, 2010, 1977}, days[3] = {0, 0, 100};
  for (int k = 0; k < 3; ++k) {
    float colat = 0.0f, lon = 0.0f;
    in_fresh_thread([&] {
      kolve::recalc(years[k], days[k], 25, 0, 0);
      const auto& c = kolve::blk::c1;
      const double d = 180.0 / std::numbers::pi;
      colat = static_cast<float>(std::atan2(double(c.st0), double(c.ct0)) * d);
      lon = static_cast<float>(std::atan2(double(c.sl0), double(c.cl0)) * d);
    });
    expect_value(colat, rows[k][0], "colat");
    expect_value(lon, rows[k][1], "lon");
  }
}

TEST_F(CliTest, GeodipBothWaysAndRoundTrip) {
  const RunResult f = kolve_run("geodip --lat 45 --lon 30 --year 2010 --format csv", wd_.path());
  ASSERT_EQ(f.status, 0) << f.err;
  const auto fr = csv_rows(f.out);
  float sla = 45.0f, slo = 30.0f, dla, dlo;
  in_fresh_thread([&] { kolve::geodip(2010, sla, slo, dla, dlo, 0); });
  expect_value(dla, fr[0][0], "dipole lat");
  expect_value(dlo, fr[0][1], "dipole lon");
  // And back: the geographic point again, to rounding.
  const RunResult b = kolve_run("geodip --inverse --format csv --year 2010 --lat " + fr[0][0] +
                                    " --lon " + fr[0][1],
                                wd_.path());
  ASSERT_EQ(b.status, 0) << b.err;
  const auto br = csv_rows(b.out);
  EXPECT_NEAR(as_float(br[0][0]), 45.0, 1e-3);
  EXPECT_NEAR(as_float(br[0][1]), 30.0, 1e-3);
  // The northern dipole pole is at dipole latitude 90.
  const RunResult p = kolve_run("geodip --inverse --lat 90 --lon 0 --year 2000 --format csv", wd_.path());
  ASSERT_EQ(p.status, 0);
  EXPECT_NEAR(as_float(csv_rows(p.out)[0][0]), 90.0 - 10.457, 0.01);
}

TEST_F(CliTest, SeriesEqualsKolveReaderReport) {
  wd_.copy_data();
  const RunResult ref = kolve::test::run_command(
      "'" + (kolve::test::binary_dir() / "src/KolveReader/KolveReader").string() + "'", wd_.path());
  ASSERT_EQ(ref.status, 0) << ref.err;
  const auto ref_lines = kolve::test::lines_of(ref.out);
  ASSERT_EQ(ref_lines.size(), 18u + 117u);

  const RunResult r = kolve_run(
      "series --lat -11.95 --lon 283.13 --date 20160523 --time 1200 --year 2016.6 --format csv",
      wd_.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csv_rows(r.out);
  ASSERT_EQ(rows.size(), 117u);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const auto want = words(ref_lines[18 + k]);
    ASSERT_EQ(want.size(), 5u);
    ASSERT_EQ(rows[k].size(), 5u);
    for (std::size_t c = 0; c < 5; ++c) {
      SCOPED_TRACE("row " + std::to_string(k) + " column " + std::to_string(c));
      EXPECT_EQ(as_float(want[c]), as_float(rows[k][c])) << want[c] << " vs " << rows[k][c];
    }
  }

  // A batch of (lat, lon, hour) lines gives the same values row by row, and
  // KOLVE files found through --dir from another directory.
  kolve::test::ScopedWorkDir elsewhere;
  const RunResult b = kolve_run("series --batch --format csv --date 20160523 --time 1200 --year 2016.6 --dir '" +
                                    wd_.path().string() + "'",
                                elsewhere.path(), "-11.95 283.13 -12\n-11.95,283.13,0\n-11.95 283.13 17\n");
  ASSERT_EQ(b.status, 0) << b.err;
  const auto brows = csv_rows(b.out);
  ASSERT_EQ(brows.size(), 3u);
  const std::size_t at[3] = {0, 48, 116};
  for (std::size_t k = 0; k < 3; ++k)
    for (std::size_t c = 0; c < 5; ++c)
      EXPECT_EQ(as_float(brows[k][c]), as_float(rows[at[k]][c])) << "batch row " << k;
}

TEST_F(CliTest, SeriesDefaultYearIsThatOfTheDate) {
  wd_.copy_data();
  const RunResult r = kolve_run("series --lat 50 --lon 10 --date 20160523 --time 1200 --hour 3 --format csv",
                                wd_.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csv_rows(r.out);
  ASSERT_EQ(rows.size(), 1u);
  // 23 May 2016 12:00 is day 144 of a leap year: 2016 + 143.5/366.
  const float year = static_cast<float>(2016.0 + 143.5 / 366.0);
  float dec, dip, dipl, modip;
  kolve::igrf_dip(50.0f, 10.0f, year, 300.0f, dec, dip, dipl, modip);
  kolve::set_kolve_directory(wd_.path().string());
  std::array<float, 1064> ff{};
  ASSERT_TRUE(kolve::readkolvecof(0, 20160523, 1200, 1064, ff));
  expect_value(3.0f, rows[0][0], "hour");
  expect_value(kolve::fout1(modip, 50.0f, 10.0f, 3.0f, 12.0f, ff), rows[0][1], "foF2");
}

// ---- Batches -------------------------------------------------------------------

TEST_F(CliTest, BatchOutputIsIndependentOfThreads) {
  // A few hundred points over years, places and heights; every format.
  std::string in;
  for (int k = 0; k < 400; ++k) {
    const float lat = -89.5f + static_cast<float>((k * 37) % 180);
    const float lon = static_cast<float>((k * 53) % 720) - 180.0f;
    const float year = 1950.0f + static_cast<float>(k % 14) * 5.0f + 0.3f;
    in += fmt9(lat) + " " + fmt9(lon) + " " + fmt9(year) + " " + std::to_string((k * 7) % 900) + "\n";
  }
  for (const char* format : {"csv", "json", "table"}) {
    SCOPED_TRACE(format);
    const std::string args = std::string("dip --batch --format ") + format;
    const RunResult one = kolve_run(args + " --threads 1", wd_.path(), in);
    const RunResult eight = kolve_run(args + " --threads 8", wd_.path(), in);
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(eight.status, 0) << eight.err;
    EXPECT_EQ(kolve::test::lines_of(one.out).size(), format == std::string("json") ? 400u : 401u);
    EXPECT_TRUE(one.out == eight.out);
  }
  // The map series: coefficient sets shared by all threads, the modified dip
  // of each thread's own model.
  wd_.copy_data({"KOLVE_foF2_COEFFS_20160523_1200.ASC", "KOLVE_hmF2_COEFFS_20160523_1200.ASC",
                 "KOLVE_B0in_COEFFS_20160523_1200.ASC", "KOLVE_B1in_COEFFS_20160523_1200.ASC"});
  std::string sin;
  for (int k = 0; k < 300; ++k)
    sin += fmt9(-60.0f + 0.4f * static_cast<float>(k)) + " " + std::to_string((k * 13) % 360) + " " +
           fmt9(-12.0f + 0.1f * static_cast<float>(k % 290)) + "\n";
  {
    const std::string args = "series --batch --format csv --date 20160523 --time 1200";
    const RunResult one = kolve_run(args + " --threads 1", wd_.path(), sin);
    const RunResult eight = kolve_run(args + " --threads 8", wd_.path(), sin);
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(kolve::test::lines_of(one.out).size(), 301u);
    EXPECT_TRUE(one.out == eight.out);
  }
  // The CGM tracing (per-thread shared blocks of the reference field, the
  // frame set-up and the angle services), with an error line among them.
  std::string cin;
  for (int k = 0; k < 120; ++k) {
    cin += fmt9(-80.0f + static_cast<float>((k * 41) % 160)) + " " + std::to_string((k * 67) % 360) +
           " " + std::to_string((k % 3) * 400) + " " + std::to_string(1990 + k % 25) + "\n";
    if (k == 60) cin += "95 10 300 2000\n";
  }
  const RunResult one = kolve_run("cgm --batch --format csv --threads 1", wd_.path(), cin);
  const RunResult eight = kolve_run("cgm --batch --format csv --threads 8", wd_.path(), cin);
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(eight.status, 1);
  EXPECT_EQ(kolve::test::lines_of(one.out).size(), 1u + 120u * 4u + 1u);
  EXPECT_TRUE(one.out == eight.out);
  EXPECT_EQ(one.err, eight.err);
}

TEST_F(CliTest, BatchErrorRowsLineNumbersAndOptionValues) {
  // Lines give lat lon; the year comes from the option.  Line 3 is a
  // comment, line 4 blank.
  const std::string in = "50 10\n95 10\n# comment\n\n-20,300\n1 2 3 4 5\n12abc 3\n0 0 nan\n";
  const RunResult r = kolve_run("dip --batch --format json --year 2016.6", wd_.path(), in);
  EXPECT_EQ(r.status, 1);
  const auto out = kolve::test::lines_of(r.out);
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[0].rfind("{\"dec\": ", 0), 0u);
  EXPECT_EQ(out[1].rfind("{\"line\": 2, \"error\": \"latitude 95 is outside", 0), 0u) << out[1];
  EXPECT_EQ(out[2].rfind("{\"dec\": ", 0), 0u);
  EXPECT_EQ(out[3].rfind("{\"line\": 6, \"error\": \"more than 4 values", 0), 0u) << out[3];
  EXPECT_EQ(out[4].rfind("{\"line\": 7, \"error\": \"value 1 (lat): '12abc'", 0), 0u) << out[4];
  EXPECT_EQ(out[5].rfind("{\"line\": 8, \"error\": \"value 3 (year): 'nan'", 0), 0u) << out[5];
  const auto err = kolve::test::lines_of(r.err);
  ASSERT_EQ(err.size(), 4u) << r.err;
  EXPECT_EQ(err[0].rfind("kolve: error: line 2: ", 0), 0u);
  EXPECT_EQ(err[3].rfind("kolve: error: line 8: ", 0), 0u);

  // The good lines equal single-point runs.
  float dec, dip, dipl, modip;
  kolve::igrf_dip(-20.0f, 300.0f, 2016.6f, 300.0f, dec, dip, dipl, modip);
  EXPECT_EQ(out[2], "{\"dec\": " + fmt9(dec) + ", \"dip\": " + fmt9(dip) + ", \"dipl\": " +
                        fmt9(dipl) + ", \"modip\": " + fmt9(modip) + "}");

  // Values on a line override the options; the missing ones come from them.
  // An empty comma field is a value left out: the values after it keep
  // their columns.
  const RunResult o = kolve_run("dip --batch --format csv --lat 10 --lon 20 --year 2016.6 --height 0",
                                wd_.path(), "50\n50 30 2000.5\n50,,2000.5\n,30\n , 30 ,, 100,\n");
  ASSERT_EQ(o.status, 0) << o.err;
  const auto orows = csv_rows(o.out);
  ASSERT_EQ(orows.size(), 5u);
  struct Want {
    float lat, lon, year, height;
    const char* what;
  };
  const Want wants[] = {{50.0f, 20.0f, 2016.6f, 0.0f, "lat from the line"},
                        {50.0f, 30.0f, 2000.5f, 0.0f, "lat, lon, year from the line"},
                        {50.0f, 20.0f, 2000.5f, 0.0f, "lon left out between commas"},
                        {10.0f, 30.0f, 2016.6f, 0.0f, "lat left out before a comma"},
                        {10.0f, 30.0f, 2016.6f, 100.0f, "lat and year left out, blanks around commas"}};
  for (std::size_t k = 0; k < 5; ++k) {
    const Want& w = wants[k];
    kolve::igrf_dip(w.lat, w.lon, w.year, w.height, dec, dip, dipl, modip);
    expect_value(dip, orows[k][1], w.what);
    expect_value(modip, orows[k][3], w.what);
  }

  // CSV error rows keep the columns and add the message; input from a file
  // that starts with a byte order mark and has Windows line ends.
  wd_.write_file("points.txt", "\xEF\xBB\xBF" "50 10 0 2016.6\r\n50 10\r\n");
  const RunResult c = kolve_run("field --input points.txt --format csv --height 0", wd_.path());
  EXPECT_EQ(c.status, 1);
  const auto cl = kolve::test::lines_of(c.out);
  ASSERT_EQ(cl.size(), 3u);
  EXPECT_EQ(cl[0], "north,east,down,total,error");
  const auto good = split(cl[1], ',');
  ASSERT_EQ(good.size(), 5u) << cl[1];
  {
    kolve::initize();
    float dimo, bn, be, bd, babs;
    kolve::feldcof(2016.6f, dimo);
    kolve::feldg(50.0f, 10.0f, 0.0f, bn, be, bd, babs);
    expect_value(bd * 1.0e5f, good[2], "down, first line of the file");
  }
  EXPECT_EQ(cl[2].rfind(",,,,line 2: no value for year", 0), 0u) << cl[2];
}

// ---- Bad input -------------------------------------------------------------------

TEST_F(CliTest, BadInputGivesOneLineAndNonZeroStatus) {
  kolve::test::ScopedWorkDir empty;
  const std::string e = "'" + empty.path().string() + "'";
  // Status 2: a wrong command line; 1: a point or a data file that fails.
  struct Case {
    int status;
    const char* what;
    std::string args;
  };
  std::vector<Case> cases = {
      {2, "unknown subcommand", "frobnicate --lat 1"},
      {2, "no subcommand", ""},
      {2, "unknown option", "dip --lat 1 --lon 2 --year 2016 --bogus 3"},
      {2, "trailing junk", "dip --lat 12abc --lon 2 --year 2016"},
      {2, "nan", "dip --lat nan --lon 2 --year 2016"},
      {2, "inf", "field --lat 1 --lon inf --height 0 --year 2016"},
      {2, "negative infinity", "dip --lat 1 --lon 2 --year -inf"},
      {2, "overflow", "dip --lat 1 --lon 1e39 --year 2016"},
      {2, "empty number", "dip --lat '' --lon 2 --year 2016"},
      {2, "hexadecimal", "dip --lat 0x10 --lon 2 --year 2016"},
      {2, "missing value", "dip --lon 2 --year 2016 --lat"},
      {2, "missing option", "dip --lat 1 --lon 2"},
      {1, "latitude above 90", "dip --lat 90.5 --lon 2 --year 2016"},
      {1, "latitude below -90", "cgm --lat -91 --lon 2 --height 300 --year 2010"},
      {1, "height below -100 km", "field --lat 1 --lon 2 --height -101 --year 2016"},
      {2, "height nan", "lshell --lat 1 --lon 2 --height nan --year 2016"},
      {1, "height beyond the magnetosphere", "dip --lat 1 --lon 2 --height 3e38 --year 2016"},
      {2, "integer option with decimals", "sun --year 2016.5 --doy 1 --hour 0"},
      {1, "missing data file", "dip --lat 1 --lon 2 --year 2016 --data " + e},
      {2, "data directory missing", "dip --lat 1 --lon 2 --year 2016 --data /nonexistent/kolve"},
      {1, "field model year far out", "dip --lat 1 --lon 2 --year 1900"},
      {1, "field model year far ahead", "field --lat 1 --lon 2 --height 0 --year 2100"},
      {1, "sun year before 1901", "sun --year 1900 --doy 1 --hour 0"},
      {1, "sun year after 2099", "sun --year 2100 --doy 1 --hour 0"},
      {1, "sun day of year", "sun --year 2015 --doy 366 --hour 0"},
      {1, "reference field year far out", "refield --year 1800 --degree 10 --r 1 --colat 0 --lon 0"},
      {1, "cgm year far ahead", "cgm --lat 1 --lon 2 --height 300 --year 2100"},
      {1, "reference field degree", "refield --year 2000 --degree 11 --r 1 --colat 0 --lon 0"},
      {1, "reference field distance", "refield --year 2000 --degree 10 --r 0 --colat 0 --lon 0"},
      {1, "colatitude", "refield --year 2000 --degree 10 --r 1 --colat 181 --lon 0"},
      {1, "series KOLVE file missing", "series --lat 1 --lon 2 --date 20160523 --time 1200 --dir " + e},
      {2, "series bad date", "series --lat 1 --lon 2 --date 20161332 --time 1200"},
      {2, "series bad time", "series --lat 1 --lon 2 --date 20160523 --time 1260"},
      {1, "series step", "series --lat 1 --lon 2 --date 20160523 --time 1200 --step 0"},
      {2, "format", "dip --lat 1 --lon 2 --year 2016 --format xml"},
      {2, "threads", "dip --batch --threads 0"},
      {1, "input file missing", "dip --input /nonexistent/points.txt"},
      {2, "flag with value", "cgm --inverse=1 --lat 1 --lon 2 --height 0 --year 2010"},
  };
  // Files that exist but cannot be read to the end: a secular-variation set
  // cut short, a KOLVE file that ends within its values.
  kolve::test::ScopedWorkDir broken;
  const std::string b = "'" + broken.path().string() + "'";
  broken.copy_data({"igrf2015.dat", "KOLVE_hmF2_COEFFS_20160523_1200.ASC",
                    "KOLVE_B0in_COEFFS_20160523_1200.ASC", "KOLVE_B1in_COEFFS_20160523_1200.ASC"});
  {
    const auto sv = kolve::test::lines_of(
        read_file_at(kolve::test::data_dir() / "igrf2015s.dat"));
    broken.write_file("igrf2015s.dat", sv[0] + "\n" + sv[1] + "\n" + sv[2] + "\n");
    const auto f2 = kolve::test::lines_of(read_file_at(
        kolve::test::data_dir() / "KOLVE_foF2_COEFFS_20160523_1200.ASC"));
    std::string cut;
    for (std::size_t k = 0; k + 100 < f2.size(); ++k) cut += f2[k] + "\n";
    broken.write_file("KOLVE_foF2_COEFFS_20160523_1200.ASC", cut);
  }
  cases.push_back({1, "truncated field-model file", "dip --lat 1 --lon 2 --year 2016 --data " + b});
  cases.push_back({1, "truncated KOLVE file",
                   "series --lat 1 --lon 2 --date 20160523 --time 1200 --year 2016.6 --dir " + b});
  wd_.copy_data({"KOLVE_foF2_COEFFS_20160523_1200.ASC", "KOLVE_hmF2_COEFFS_20160523_1200.ASC",
                 "KOLVE_B0in_COEFFS_20160523_1200.ASC", "KOLVE_B1in_COEFFS_20160523_1200.ASC"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = kolve_run(c.args, wd_.path());
    EXPECT_EQ(r.status, c.status) << "stdout: " << r.out;  // -1 would be a crash
    const auto err = kolve::test::lines_of(r.err);
    ASSERT_EQ(err.size(), 1u) << r.err;
    EXPECT_EQ(err[0].rfind("kolve: error: ", 0), 0u) << err[0];
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(CliTest, WarningsForExtrapolatedAndClampedYears) {
  struct Case {
    std::string args;
    const char* warning;
  };
  const std::vector<Case> cases = {
      {"dip --lat 1 --lon 2 --year 2024.5", "extrapolated"},
      {"field --lat 1 --lon 2 --height 0 --year 1940", "extrapolated"},
      {"refield --year 2020 --degree 10 --r 1 --colat 45 --lon 0", "computed for 2015"},
      {"dipole --year 1895", "computed for 1900"},
      {"cgm --lat 60 --lon 20 --height 0 --year 2018", "computed for 2015"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult r = kolve_run(c.args + " --format csv", wd_.path());
    EXPECT_EQ(r.status, 0) << r.err;
    const auto err = kolve::test::lines_of(r.err);
    ASSERT_EQ(err.size(), 1u) << r.err;
    EXPECT_EQ(err[0].rfind("kolve: warning: year ", 0), 0u) << err[0];
    EXPECT_NE(err[0].find(c.warning), std::string::npos) << err[0];
    EXPECT_GE(kolve::test::lines_of(r.out).size(), 2u);
    // The library's own notices never reach the results.
    EXPECT_EQ(r.out.find("INTERVAL"), std::string::npos);
  }
  // In a batch the same warning is given once.
  const RunResult b = kolve_run("refield --batch --degree 10 --r 1 --colat 45 --lon 0", wd_.path(),
                                "2020\n2020\n2021\n2010\n");
  EXPECT_EQ(b.status, 0);
  EXPECT_EQ(kolve::test::lines_of(b.err).size(), 2u) << b.err;

  // The warnings of the CGM routines become warnings of the point on stderr,
  // in input order with the line number in a batch; the program leaves no
  // message file behind.
  const RunResult n = kolve_run("cgm --inverse --lat 0.05 --lon 0 --height 300 --year 2010", wd_.path());
  EXPECT_EQ(n.status, 0) << n.err;
  const auto nerr = kolve::test::lines_of(n.err);
  ASSERT_EQ(nerr.size(), 1u) << n.err;
  EXPECT_EQ(nerr[0], "kolve: warning: WARNING - No calculations within +/-0.1 degree near CGM equator");
  EXPECT_FALSE(std::filesystem::exists(wd_.path() / "kolve_messages.txt"));
  std::string many;
  for (int i = 0; i < 40; ++i) many += (i % 2 == 0 ? "0.05 0\n" : "60 20\n");
  const RunResult b1 = kolve_run("cgm --inverse --batch --height 300 --year 2010 --threads 1", wd_.path(), many);
  const RunResult b8 = kolve_run("cgm --inverse --batch --height 300 --year 2010 --threads 8", wd_.path(), many);
  EXPECT_EQ(b1.status, 0);
  EXPECT_EQ(b1.err, b8.err);
  EXPECT_EQ(b1.out, b8.out);
  const auto berr = kolve::test::lines_of(b1.err);
  ASSERT_EQ(berr.size(), 20u) << b1.err;
  EXPECT_EQ(berr[0], "kolve: warning: line 1: WARNING - No calculations within +/-0.1 degree near CGM equator");
  EXPECT_EQ(berr[19].rfind("kolve: warning: line 39: ", 0), 0u) << berr[19];
  EXPECT_FALSE(std::filesystem::exists(wd_.path() / "kolve_messages.txt"));
  const RunResult quiet = kolve_run("cgm --lat 60 --lon 20 --height 300 --year 2010", wd_.path());
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

TEST_F(CliTest, DataDirectoryFromOptionEnvironmentOrBuildTree) {
  kolve::test::ScopedWorkDir empty;
  const std::string env = "KOLVE_DATA='" + empty.path().string() + "' ";
  const std::string bin = "'" + kolve_bin() + "' ";
  const std::string point = " --lat 1 --lon 2 --year 2016.6 --format csv";
  // The environment names a directory without the files: they are looked
  // for there.
  const RunResult e = kolve::test::run_command(env + bin + "dip" + point, wd_.path());
  EXPECT_EQ(e.status, 1);
  EXPECT_NE(e.err.find(empty.path().string()), std::string::npos) << e.err;
  // --data wins over the environment; without either the build tree's data
  // directory is found.
  const RunResult d = kolve::test::run_command(
      env + bin + "dip --data '" + kolve::test::data_dir().string() + "'" + point, wd_.path());
  const RunResult b = kolve_run("dip" + point, wd_.path());
  ASSERT_EQ(d.status, 0) << d.err;
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(d.out, b.out);
  float dec, dip, dipl, modip;
  kolve::igrf_dip(1.0f, 2.0f, 2016.6f, 300.0f, dec, dip, dipl, modip);
  expect_value(modip, csv_rows(b.out)[0][3], "modip");
}

// ---- Numbers and help ------------------------------------------------------------

TEST(CliNumbers, StrictRealsAndIntegers) {
  struct Case {
    const char* text;
    bool ok;
    float value;
  };
  const Case reals[] = {
      {"50.1", true, 50.1f},   {"-11.95", true, -11.95f}, {"+7", true, 7.0f},
      {"1.5e3", true, 1500.0f}, {".5", true, 0.5f},       {"-0", true, -0.0f},
      {"12abc", false, 0},     {"nan", false, 0},         {"NaN", false, 0},
      {"inf", false, 0},       {"-inf", false, 0},        {"infinity", false, 0},
      {"", false, 0},          {" 1", false, 0},          {"1 ", false, 0},
      {"1e39", false, 0},      {"0x10", false, 0},        {"--1", false, 0},
      {"+-1", false, 0},       {"1,5", false, 0},         {"e5", false, 0},
  };
  for (const Case& c : reals) {
    SCOPED_TRACE(c.text);
    float v = 123.0f;
    EXPECT_EQ(kolve::cli::parse_real(c.text, v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
  const Case ints[] = {{"2016", true, 2016}, {"-3", true, -3},        {"+4", true, 4},
                       {"2016.0", false, 0}, {"1e3", false, 0},       {"", false, 0},
                       {"3000000000", false, 0}, {"12x", false, 0}};
  for (const Case& c : ints) {
    SCOPED_TRACE(c.text);
    std::int32_t v = 0;
    EXPECT_EQ(kolve::cli::parse_int(c.text, v), c.ok);
    if (c.ok) {
      EXPECT_EQ(static_cast<float>(v), c.value);
    }
  }
  // The text is that of printf's %.9g, for floats of every magnitude and
  // around the powers of ten where the digit count changes.
  std::mt19937 gen(12345);
  std::vector<float> samples;
  for (int k = 0; k < 400000; ++k) {
    const std::uint32_t bits = static_cast<std::uint32_t>(gen());
    float f;
    std::memcpy(&f, &bits, sizeof f);
    if (std::isfinite(f)) samples.push_back(f);
  }
  for (int e = -44; e <= 38; ++e) {
    const float p = std::pow(10.0f, static_cast<float>(e));
    samples.insert(samples.end(), {p, std::nextafter(p, 0.0f), std::nextafter(p, 1e38f), -p});
  }
  samples.insert(samples.end(), {0.0f, -0.0f, 0.5f, 1.5f, 123456789.0f, 0.0001f, 0.00009999f});
  int differ = 0;
  for (float f : samples) {
    if (kolve::cli::format_real(f) != fmt9(f) && ++differ <= 5)
      ADD_FAILURE() << "format_real gives " << kolve::cli::format_real(f) << ", %.9g " << fmt9(f);
  }
  EXPECT_EQ(differ, 0);
  // Nine significant digits read back as the same float.
  for (float v : {0.1f, -11.95f, 283.13f, 1.0e-7f, 3.40282347e38f, 16777217.0f, 2016.6f}) {
    const std::string s = kolve::cli::format_real(v);
    EXPECT_EQ(std::strtof(s.c_str(), nullptr), v) << s;
    EXPECT_EQ(s, fmt9(v));
  }
}

TEST_F(CliTest, HelpDocumentsEverySubcommandAndOption) {
  const RunResult top = kolve_run("--help", wd_.path());
  ASSERT_EQ(top.status, 0);
  for (const kolve::cli::Command* c : kolve::cli::commands()) {
    SCOPED_TRACE(c->name);
    EXPECT_NE(top.out.find(std::string("  ") + c->name + " "), std::string::npos);
    const RunResult sub = kolve_run(std::string(c->name) + " --help", wd_.path());
    ASSERT_EQ(sub.status, 0);
    EXPECT_EQ(sub.err, "");
    for (const auto& o : c->options) EXPECT_NE(sub.out.find(std::string("--") + o.name), std::string::npos) << o.name;
    for (const auto& f : c->fields) EXPECT_NE(sub.out.find(f.name), std::string::npos) << f.name;
    for (const char* common : {"--format", "--batch", "--input", "--threads", "--data"})
      EXPECT_NE(sub.out.find(common), std::string::npos) << common;
  }
  // Units are stated.
  const RunResult dip = kolve_run("dip --help", wd_.path());
  EXPECT_NE(dip.out.find("degrees"), std::string::npos);
  EXPECT_NE(dip.out.find("km"), std::string::npos);
}

}  // namespace
