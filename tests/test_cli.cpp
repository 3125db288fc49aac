// The kolve program as a user runs it: every subcommand against the
// library's own results, batches and threads, bad input, help.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kolvemap/map_series.h"
#include "kolvemap/readkolvecof.h"
#include "cli/app.h"
#include "cli/command.h"
#include "cli/longitude.h"
#include "cli/numbers.h"
#include "frames/detail/blocks.h"
#include "mainfield/dip.h"
#include "mainfield/field_model.h"
#include "mainfield/field_synthesis.h"
#include "frames/frames.h"
#include "cgm/geocgm01.h"
#include "mainfield/lshell.h"
#include "records/generation.h"
#include "refield/reference_field.h"
#include "field_reference.h"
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

// The coefficient generations as kolve names them.  The library's results
// for legacy are those of a thread that never chose (its default); for
// igrf14 those of a fresh thread that chose it before its first call.
struct Model {
  const char* name;
  kolve::Generation gen;
};
const Model kModels[] = {{"legacy", kolve::Generation::legacy}, {"igrf14", kolve::Generation::igrf14}};

template <class F>
void in_fresh_thread_of(const Model& m, F&& f) {
  in_fresh_thread([&] {
    if (m.gen != kolve::Generation::legacy) kolve::set_generation(m.gen);
    f();
  });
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
// and its prepared set must be put back exactly (on one thread: --threads 1),
// as lat lon height year (the year after a comma with a blank when asked).
std::string geo_batch(bool comma_before_year) {
  std::string in = "# lat lon ...\n\n";
  for (int pass = 0; pass < 2; ++pass) {
    for (const GeoPoint& p : kGeoPoints) {
      in += fmt9(p.lat) + " " + fmt9(p.lon) + " " + fmt9(p.height) + (comma_before_year ? ", " : " ") +
            fmt9(p.year) + "\n";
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
  for (const Model& m : kModels) {
    SCOPED_TRACE(m.name);
    const RunResult r = kolve_run(std::string("dip --batch --format csv --threads 3 --model ") + m.name,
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
  const RunResult r = kolve_run("dip --lat -11.95 --lon 283.13 --year 2016.6 --format json --model legacy",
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

TEST_F(CliTest, SeriesEqualsKolveReaderReport) {
  wd_.copy_data();
  const RunResult ref = kolve::test::run_command(
      "'" + (kolve::test::binary_dir() / "src/KolveReader/KolveReader").string() + "'", wd_.path());
  ASSERT_EQ(ref.status, 0) << ref.err;
  const auto ref_lines = kolve::test::lines_of(ref.out);
  ASSERT_EQ(ref_lines.size(), 18u + 117u);

  const RunResult r = kolve_run(
      "series --lat -11.95 --lon 283.13 --date 20160523 --time 1200 --year 2016.6 --format csv --model legacy",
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
  const RunResult b = kolve_run("series --batch --format csv --model legacy --date 20160523 --time 1200 --year 2016.6 --dir '" +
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
  const RunResult r = kolve_run(
      "series --lat 50 --lon 10 --date 20160523 --time 1200 --hour 3 --format csv --model legacy", wd_.path());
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

// ---- Coefficient sets and years ------------------------------------------------------

TEST_F(CliTest, ModelOptionOnEverySubcommandThatUsesAField) {
  wd_.copy_data({"KOLVE_foF2_COEFFS_20160523_1200.ASC", "KOLVE_hmF2_COEFFS_20160523_1200.ASC",
                 "KOLVE_B0in_COEFFS_20160523_1200.ASC", "KOLVE_B1in_COEFFS_20160523_1200.ASC"});
  // Every subcommand but the ephemeris reads the main field, the reference
  // field or the dipole axis; each takes --model, igrf14 by default.  The
  // years are ones where the generations differ (the 2016-2020 forecast of
  // the legacy set against the definitive 14th-generation values).
  const std::vector<std::pair<std::string, std::string>> uses = {
      {"dip", "dip --lat 50.1 --lon 10.2 --year 2016.6"},
      {"field", "field --lat 50.1 --lon 10.2 --height 0 --year 2018.5"},
      {"lshell", "lshell --lat 60 --lon 20 --height 300 --year 2017"},
      {"cgm", "cgm --lat 60 --lon 20 --height 300 --year 2010"},
      {"refield", "refield --year 2010 --degree 10 --r 1 --colat 45 --lon 30"},
      {"dipole", "dipole --year 2010"},
      {"geodip", "geodip --lat 45 --lon 30 --year 2010"},
      {"series", "series --lat -11.95 --lon 283.13 --date 20160523 --time 1200 --hour 3"},
  };
  for (const kolve::cli::Command* c : kolve::cli::commands()) {
    SCOPED_TRACE(c->name);
    const bool listed = std::any_of(uses.begin(), uses.end(), [&](const auto& u) { return u.first == c->name; });
    EXPECT_EQ(c->index_of("model") >= 0, listed);
    EXPECT_EQ(c->index_of("model") >= 0, std::string(c->name) != "sun");
  }
  for (const auto& [name, args] : uses) {
    SCOPED_TRACE(args);
    const RunResult def = kolve_run(args + " --format csv", wd_.path());
    const RunResult i14 = kolve_run(args + " --format csv --model igrf14", wd_.path());
    const RunResult leg = kolve_run(args + " --format csv --model=legacy", wd_.path());
    ASSERT_EQ(def.status, 0) << def.err;
    ASSERT_EQ(i14.status, 0) << i14.err;
    ASSERT_EQ(leg.status, 0) << leg.err;
    EXPECT_EQ(def.out, i14.out);
    EXPECT_NE(leg.out, i14.out);
    EXPECT_EQ(def.err + i14.err + leg.err, "");
    const RunResult bad = kolve_run(args + " --model igrf13", wd_.path());
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "kolve: error: --model: 'igrf13' is not one of igrf14, legacy\n");
    EXPECT_EQ(bad.out, "");
    const RunResult help = kolve_run(name + " --help", wd_.path());
    EXPECT_NE(help.out.find("--model SET"), std::string::npos);
    EXPECT_NE(help.out.find("[default igrf14]"), std::string::npos);
  }
  const RunResult sun = kolve_run("sun --year 2016 --doy 1 --hour 0 --model legacy", wd_.path());
  EXPECT_EQ(sun.status, 2);

  // The series' modified dip is that of the chosen set: the default is the
  // library's 14th-generation modip on a fresh thread (its legacy figures
  // are KolveReader's, SeriesEqualsKolveReaderReport).
  const RunResult r = kolve_run("series --lat 50 --lon 10 --date 20160523 --time 1200 --hour 3 --format csv",
                                wd_.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const float year = static_cast<float>(2016.0 + 143.5 / 366.0);
  float dec, dip, dipl, modip;
  in_fresh_thread_of(kModels[1], [&] { kolve::igrf_dip(50.0f, 10.0f, year, 300.0f, dec, dip, dipl, modip); });
  kolve::set_kolve_directory(wd_.path().string());
  for (int isel = 0; isel < 4; ++isel) {
    std::array<float, 1064> ff{};
    ASSERT_TRUE(kolve::readkolvecof(isel, 20160523, 1200, 1064, ff));
    expect_value(kolve::fout1(modip, 50.0f, 10.0f, 3.0f, 12.0f, ff), csv_rows(r.out)[0][1 + isel], "map");
  }
}

TEST_F(CliTest, PreparedSetsAreKeptPerSetAndYear) {
  // Runs in one process on one thread keep their prepared main-field sets
  // between runs: the same year under the other set must be prepared
  // afresh, and coming back to a set must put its own set back.
  const auto run_here = [](const std::vector<std::string>& args) {
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(kolve::cli::run(args, in, out, err), 0) << err.str();
    return out.str();
  };
  const std::string data = kolve::test::data_dir().string();
  std::vector<std::string> outs;
  in_fresh_thread([&] {
    for (const char* m : {"legacy", "igrf14", "legacy", "igrf14"})
      outs.push_back(run_here({"field", "--lat", "50.1", "--lon", "10.2", "--height", "0", "--year", "2016.6",
                               "--format", "csv", "--data", data, "--model", m}));
  });
  ASSERT_EQ(outs.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    const Model& m = kModels[k % 2];
    SCOPED_TRACE(std::string(m.name) + " run " + std::to_string(k));
    float bn, be, bd, babs;
    in_fresh_thread_of(m, [&] {
      kolve::initize();
      float dimo;
      kolve::feldcof(2016.6f, dimo);
      kolve::feldg(50.1f, 10.2f, 0.0f, bn, be, bd, babs);
    });
    const auto rows = csv_rows(outs[k]);
    ASSERT_EQ(rows.size(), 1u);
    expect_value(bd * 1.0e5f, rows[0][2], "down");
    expect_value(babs * 1.0e5f, rows[0][3], "total");
  }
  EXPECT_NE(outs[0], outs[1]);
}

TEST_F(CliTest, IsoDatesAreTheirDecimalYears) {
  // Decimal years derived by hand: year + (day of year - 1 + seconds of the
  // day / 86400) / days of the year, rounded once to 32 bits.
  struct Case {
    const char* date;
    double year;
  };
  const Case cases[] = {
      {"2026-12-24", 2026.0 + 357.0 / 365.0},
      {"2026-12-24T06:30", 2026.0 + (357.0 + 6.5 / 24.0) / 365.0},
      {"2026-12-24T06:30:15", 2026.0 + (357.0 + (6.0 * 3600 + 30 * 60 + 15) / 86400.0) / 365.0},
      {"2024-07-02", 2024.0 + 183.0 / 366.0},  // leap year: 1 July is day 183
      {"2024-02-29T12:00", 2024.0 + 59.5 / 366.0},
      {"2000-01-01", 2000.0},
      {"1900-03-01", 1900.0 + 59.0 / 365.0},  // 1900 is no leap year
      {"2030-12-31T23:59:59", 2030.0 + (364.0 + 86399.0 / 86400.0) / 365.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    const std::string y = fmt9(static_cast<float>(c.year));
    for (const std::string sub : {"field --lat 50.1 --lon 10.2 --height 0", "dip --lat -11.95 --lon 283.13"}) {
      const RunResult d = kolve_run(sub + " --format csv --year " + c.date, wd_.path());
      const RunResult n = kolve_run(sub + " --format csv --year " + y, wd_.path());
      ASSERT_EQ(d.status, 0) << d.err;
      EXPECT_EQ(d.out, n.out);
      EXPECT_EQ(d.err, n.err);
    }
    // In a batch the year column may hold the date.
    const RunResult b = kolve_run("field --batch --format csv", wd_.path(),
                                  std::string("50.1 10.2 0 ") + c.date + "\n50.1,10.2,0," + y + "\n");
    ASSERT_EQ(b.status, 0) << b.err;
    const auto rows = csv_rows(b.out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], rows[1]);
  }
  // The series' modified dip for a date is that of its decimal year.
  wd_.copy_data({"KOLVE_foF2_COEFFS_20160523_1200.ASC", "KOLVE_hmF2_COEFFS_20160523_1200.ASC",
                 "KOLVE_B0in_COEFFS_20160523_1200.ASC", "KOLVE_B1in_COEFFS_20160523_1200.ASC"});
  const std::string s = "series --lat 50 --lon 10 --date 20160523 --time 1200 --hour 3 --format csv --year ";
  EXPECT_EQ(kolve_run(s + "2016-08-07T06:00", wd_.path()).out,
            kolve_run(s + fmt9(static_cast<float>(2016.0 + (219.0 + 0.25) / 366.0)), wd_.path()).out);
}

TEST_F(CliTest, CalendarYearServicesTakeTheYearOfADate) {
  // The reference field, the CGM driver and the dipole axis are defined for
  // calendar years: a decimal year counts by its integer part, a date by
  // its year, for both sets.
  const std::vector<std::string> subs = {
      "refield --degree 10 --r 1 --colat 45 --lon 30", "cgm --lat 60 --lon 20 --height 300",
      "dipole --doy 100", "geodip --lat 45 --lon 30", "geodip --inverse --lat 45 --lon 30"};
  for (const Model& m : kModels)
    for (const std::string& sub : subs) {
      const std::string args = sub + " --format csv --model " + m.name + " --year ";
      SCOPED_TRACE(args);
      const RunResult whole = kolve_run(args + "2010", wd_.path());
      ASSERT_EQ(whole.status, 0) << whole.err;
      for (const char* y : {"2010.5", "2010.999", "2010-07-02", "2010-12-31T23:59:59", "2010.0"}) {
        const RunResult r = kolve_run(args + y, wd_.path());
        EXPECT_EQ(r.status, 0) << y << ": " << r.err;
        EXPECT_EQ(r.out, whole.out) << y;
        EXPECT_EQ(r.err, "") << y;
      }
      EXPECT_NE(kolve_run(args + "2011", wd_.path()).out, whole.out);
    }
  // The integer part is the floor: 2030.9 is 2030, inside the 14th
  // generation's tables; 2031.2 is 2031, clamped.
  const RunResult in = kolve_run("dipole --year 2030.9", wd_.path());
  EXPECT_EQ(in.err, "");
  EXPECT_EQ(in.out, kolve_run("dipole --year 2030", wd_.path()).out);
  const RunResult out = kolve_run("dipole --year 2031.2", wd_.path());
  EXPECT_EQ(out.out, in.out);
  EXPECT_NE(out.err.find("1 point: year after 2030 of the igrf14 dipole coefficients"), std::string::npos) << out.err;
}

TEST_F(CliTest, YearsOutsideAGenerationAreRefused) {
  struct Case {
    int status;
    std::string args;
    const char* message;  // the start of the message after "kolve: error: "
  };
  const std::vector<Case> cases = {
      // Main field, igrf14: 1900 to 2035 taken.
      {1, "dip --lat 1 --lon 2 --year 1899.99", "year 1899.98999 is outside 1900 to 2035 of the igrf14 main field"},
      {1, "field --lat 1 --lon 2 --height 0 --year 2035.01", "year 2035.01001 is outside 1900 to 2035 of the igrf14"},
      {1, "lshell --lat 1 --lon 2 --height 0 --year 2036-01-01", "year 2036 is outside 1900 to 2035 of the igrf14"},
      {0, "dip --lat 1 --lon 2 --year 2035", nullptr},
      {0, "dip --lat 1 --lon 2 --year 1900-01-01", nullptr},
      // legacy: 1935 to 2030.
      {1, "dip --lat 1 --lon 2 --year 1934.9 --model legacy", "year 1934.90002 is outside 1935 to 2030 of the legacy main field"},
      {1, "dip --lat 1 --lon 2 --year 2030.5 --model legacy", "year 2030.5 is outside 1935 to 2030 of the legacy"},
      {0, "dip --lat 1 --lon 2 --year 2030 --model legacy", nullptr},
      // Reference field and dipole axis: igrf14 1900 to 2035, legacy 1890 to 2025.
      {1, "refield --year 2036 --degree 10 --r 1 --colat 0 --lon 0", "year 2036 is outside 1900 to 2035 of the igrf14 reference field"},
      {1, "refield --year 1899.5 --degree 10 --r 1 --colat 0 --lon 0", "year 1899 is outside 1900 to 2035 of the igrf14 reference field"},
      {0, "refield --year 1890 --degree 10 --r 1 --colat 0 --lon 0 --model legacy", nullptr},
      {1, "cgm --lat 60 --lon 20 --height 300 --year 2026 --model legacy", "year 2026 is outside 1890 to 2025 of the legacy reference field"},
      {1, "dipole --year 2040-03-01", "year 2040 is outside 1900 to 2035 of the igrf14 dipole coefficients"},
      {1, "geodip --lat 1 --lon 2 --year 1889 --model legacy", "year 1889 is outside 1890 to 2025 of the legacy dipole"},
      {1, "dipole --year -1e30", "year -2147483648 is outside 1900 to 2035"},
      // Texts that are no year or no date: a wrong command line.
      {2, "dip --lat 1 --lon 2 --year 2026-02-29", "--year: '2026-02-29' is not a date: day 29 is outside 1 to 28"},
      {2, "dip --lat 1 --lon 2 --year 2026-13-01", "--year: '2026-13-01' is not a date: month 13 is outside 1 to 12"},
      {2, "cgm --lat 1 --lon 2 --height 0 --year 2026-12-24T24:00", "--year: '2026-12-24T24:00' is not a date: hour 24"},
      {2, "dipole --year 2026-12-24Z", "--year: '2026-12-24Z' is not a date"},
      {2, "dipole --year 2026-12-24T06:30:15.5", "--year: '2026-12-24T06:30:15.5' is not a date"},
      {2, "dipole --year 2026-1-5", "--year: '2026-1-5' is not a date"},
      {1, "refield --year 20261224 --degree 1 --r 1 --colat 0 --lon 0", "year 20261224 is outside 1900 to 2035"},
      {2, "field --lat 1 --lon 2 --height 0 --year 2016,5", "--year: '2016,5' is not a decimal year or a date"},
      {2, "dip --lat 1 --lon 2 --year nan", "--year: 'nan' is not a decimal year or a date"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult r = kolve_run(c.args, wd_.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0) {
      EXPECT_FALSE(r.out.empty());
      continue;
    }
    EXPECT_EQ(r.out, "");
    const auto err = kolve::test::lines_of(r.err);
    ASSERT_EQ(err.size(), 1u) << r.err;
    if (c.message != nullptr) {
      EXPECT_EQ(err[0].rfind(std::string("kolve: error: ") + c.message, 0), 0u) << err[0];
    } else {
      EXPECT_EQ(err[0].rfind("kolve: error: ", 0), 0u) << err[0];
    }
  }
  // In a batch a refused year or a bad date is an error row of its line.
  const RunResult b = kolve_run("dip --batch --format csv", wd_.path(),
                                "1 2 0 2016.6\n1 2 0 2040\n1 2 0 2016-02-30\n1 2 0 2016-08-07\n");
  EXPECT_EQ(b.status, 1);
  const auto rows = csv_rows(b.out);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1][4].rfind("line 2: year 2040 is outside 1900 to 2035 of the igrf14 main field", 0), 0u) << rows[1][4];
  EXPECT_EQ(rows[2][4].rfind("line 3: value 4 (year): '2016-02-30' is not a date: day 30 is outside 1 to 29", 0), 0u)
      << rows[2][4];
  EXPECT_EQ(rows[3][4], "");
}

// ---- Batches -------------------------------------------------------------------

TEST_F(CliTest, BatchOutputIsIndependentOfThreads) {
  // A few hundred points over years, places and heights; every format.
  std::string in;
  for (int k = 0; k < 400; ++k) {
    const float lat = -89.5f + static_cast<float>((k * 37) % 180);
    const float lon = static_cast<float>((k * 53) % 720) - 180.0f;
    const float year = 1950.0f + static_cast<float>(k % 14) * 5.0f + 0.3f;
    in += fmt9(lat) + " " + fmt9(lon) + " " + std::to_string((k * 7) % 900) + " " + fmt9(year) + "\n";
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
  const std::string in = "50 10\n95 10\n# comment\n\n-20,300\n1 2 3 4 5\n12abc 3\n0 0 300 nan\n";
  const RunResult r = kolve_run("dip --batch --format json --year 2016.6 --model legacy", wd_.path(), in);
  EXPECT_EQ(r.status, 1);
  const auto out = kolve::test::lines_of(r.out);
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[0].rfind("{\"dec\": ", 0), 0u);
  EXPECT_EQ(out[1].rfind("{\"line\": 2, \"error\": \"latitude 95 is outside", 0), 0u) << out[1];
  EXPECT_EQ(out[2].rfind("{\"dec\": ", 0), 0u);
  EXPECT_EQ(out[3].rfind("{\"line\": 6, \"error\": \"more than 4 values", 0), 0u) << out[3];
  EXPECT_EQ(out[4].rfind("{\"line\": 7, \"error\": \"value 1 (lat): '12abc'", 0), 0u) << out[4];
  EXPECT_EQ(out[5].rfind("{\"line\": 8, \"error\": \"value 4 (year): 'nan'", 0), 0u) << out[5];
  const auto err = kolve::test::lines_of(r.err);
  ASSERT_EQ(err.size(), 4u) << r.err;
  EXPECT_EQ(err[0].rfind("kolve: error: line 2: ", 0), 0u);
  EXPECT_EQ(err[3].rfind("kolve: error: line 8: ", 0), 0u);

  // The good lines equal single-point runs (the declination, from atan2,
  // is the library's arc sine one to rounding: the field points north).
  float dec, dip, dipl, modip;
  kolve::igrf_dip(-20.0f, 300.0f, 2016.6f, 300.0f, dec, dip, dipl, modip);
  const std::string dec_text = "{\"dec\": ";
  ASSERT_EQ(out[2].rfind(dec_text, 0), 0u) << out[2];
  EXPECT_NEAR(std::strtod(out[2].c_str() + dec_text.size(), nullptr), dec, 1e-5);
  EXPECT_EQ(out[2].substr(out[2].find(", \"dip\"")), ", \"dip\": " + fmt9(dip) + ", \"dipl\": " +
                                                         fmt9(dipl) + ", \"modip\": " + fmt9(modip) + "}");

  // Values on a line override the options; the missing ones come from them.
  // An empty comma field is a value left out: the values after it keep
  // their columns.
  const RunResult o = kolve_run("dip --batch --format csv --lat 10 --lon 20 --year 2016.6 --height 0 --model legacy",
                                wd_.path(), "50\n50 30 0 2000.5\n50,,,2000.5\n,30\n , 30 , 100 ,,\n");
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
  const RunResult c = kolve_run("field --input points.txt --format csv --height 0 --model legacy", wd_.path());
  EXPECT_EQ(c.status, 1);
  const auto cl = kolve::test::lines_of(c.out);
  ASSERT_EQ(cl.size(), 3u);
  EXPECT_EQ(cl[0], "north,east,down,total,horizontal,dec,inc,error");
  const auto good = split(cl[1], ',');
  ASSERT_EQ(good.size(), 8u) << cl[1];
  {
    kolve::initize();
    float dimo, bn, be, bd, babs;
    kolve::feldcof(2016.6f, dimo);
    kolve::feldg(50.0f, 10.0f, 0.0f, bn, be, bd, babs);
    expect_value(bd * 1.0e5f, good[2], "down, first line of the file");
  }
  EXPECT_EQ(cl[2].rfind(",,,,,,,line 2: no value for year", 0), 0u) << cl[2];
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
      {1, "field model year far out", "dip --lat 1 --lon 2 --year 1900 --model legacy"},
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
      {2, "series step", "series --lat 1 --lon 2 --date 20160523 --time 1200 --step 0"},
      {2, "format", "dip --lat 1 --lon 2 --year 2016 --format xml"},
      {2, "threads", "dip --batch --threads 0"},
      {1, "input file missing", "dip --input /nonexistent/points.txt"},
      {2, "flag with value", "cgm --inverse=1 --lat 1 --lon 2 --height 0 --year 2010"},
      // --data belongs to the subcommands that read the field-model files.
      {2, "--data for cgm", "cgm --lat 1 --lon 2 --height 0 --year 2010 --data " + e},
      {2, "--data for refield", "refield --year 2000 --degree 10 --r 1 --colat 0 --lon 0 --data " + e},
      {2, "--data for sun", "sun --year 2016 --doy 1 --hour 0 --data " + e},
      {2, "--data for dipole", "dipole --year 2010 --data " + e},
      {2, "--data for geodip", "geodip --lat 1 --lon 2 --year 2010 --data " + e},
      {1, "field files missing for field", "field --lat 1 --lon 2 --height 0 --year 2016 --data " + e},
      {1, "field files missing for lshell", "lshell --lat 1 --lon 2 --height 0 --year 2016 --data " + e},
      {1, "field files missing for series",
       "series --lat 1 --lon 2 --date 20160523 --time 1200 --year 2016.6 --data " + e},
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
  cases.push_back({1, "truncated field-model file", "dip --lat 1 --lon 2 --year 2016 --model legacy --data " + b});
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
  // One point outside its generation's coefficients: one line naming the
  // count, the kind, the generation and what was done.
  struct Case {
    std::string args;
    const char* warning;
  };
  const std::vector<Case> cases = {
      {"dip --lat 1 --lon 2 --year 2024.5 --model legacy",
       "1 point: year after 2020 of legacy: the field is extrapolated with the 2015-2020 secular variation"},
      {"field --lat 1 --lon 2 --height 0 --year 1940 --model legacy",
       "1 point: year before 1945 of legacy: the field is extrapolated back from the 1945-1950 coefficients"},
      {"lshell --lat 1 --lon 2 --height 0 --year 2033.5",
       "1 point: year after 2030 of igrf14: the field is extrapolated with the 2025-2030 secular variation"},
      {"refield --year 2020 --degree 10 --r 1 --colat 45 --lon 0 --model legacy",
       "1 point: year after 2015 of the legacy reference field: computed for 2015"},
      {"refield --year 2035 --degree 10 --r 1 --colat 45 --lon 0",
       "1 point: year after 2030 of the igrf14 reference field: computed for 2030"},
      {"dipole --year 1895 --model legacy",
       "1 point: year before 1900 of the legacy dipole coefficients: computed for 1900"},
      {"geodip --lat 1 --lon 2 --year 2031",
       "1 point: year after 2030 of the igrf14 dipole coefficients: computed for 2030"},
      {"cgm --lat 60 --lon 20 --height 0 --year 2018 --model legacy",
       "1 point: year after 2015 of the legacy reference field: computed for 2015"},
      {"cgm --lat 60 --lon 20 --height 0 --year 2032-06-30",
       "1 point: year after 2030 of the igrf14 reference field: computed for 2030"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult r = kolve_run(c.args + " --format csv", wd_.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, std::string("kolve: warning: ") + c.warning + "\n");
    EXPECT_GE(kolve::test::lines_of(r.out).size(), 2u);
    // The library's own notices never reach the results.
    EXPECT_EQ(r.out.find("INTERVAL"), std::string::npos);
  }
  // Years inside the coefficients give no warning, up to their last day.
  for (const char* args : {"dip --lat 1 --lon 2 --year 2030", "dip --lat 1 --lon 2 --year 1900",
                           "dip --lat 1 --lon 2 --year 2020 --model legacy",
                           "refield --year 2030.99 --degree 10 --r 1 --colat 45 --lon 0",
                           "dipole --year 2015-12-31T23:59:59 --model legacy"}) {
    SCOPED_TRACE(args);
    const RunResult r = kolve_run(args, wd_.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }

  // A batch: one line per kind after all the rows, with the number of
  // points of that kind whatever their distinct years, the same for every
  // thread count.  Years past the secular variation of both kinds of
  // main-field warning (legacy) and past igrf14's (12 points over four
  // distinct years, among good points and an error line).
  struct BatchCase {
    std::string args;
    std::string input;
    std::vector<std::string> warnings;
  };
  std::string late;  // 12 late points, 5 good ones, one refused year
  for (int k = 0; k < 17; ++k)
    late += "10 " + std::to_string(20 * k) + " 0 " + (k < 12 ? fmt9(2030.5f + static_cast<float>(k % 4)) : "2020.5") + "\n";
  late += "10 10 0 2036\n";
  std::string legacy;  // 3 before 1945, 7 after 2020 (dates of 2021), 2 inside
  for (int k = 0; k < 12; ++k)
    legacy += "10 10 0 " +
              (k < 3 ? std::string("1938.25") : k < 10 ? "2021-0" + std::to_string(k) + "-01" : "1999") + "\n";
  const std::vector<BatchCase> batches = {
      {"field --batch", late,
       {"kolve: warning: 12 points: year after 2030 of igrf14: the field is extrapolated with the 2025-2030 secular variation"}},
      {"lshell --batch --model legacy", legacy,
       {"kolve: warning: 3 points: year before 1945 of legacy: the field is extrapolated back from the 1945-1950 coefficients",
        "kolve: warning: 7 points: year after 2020 of legacy: the field is extrapolated with the 2015-2020 secular variation"}},
      {"refield --batch --degree 10 --r 1 --colat 45 --lon 0 --model legacy", "2020\n2020\n2021\n2010\n1895.5\n",
       {"kolve: warning: 1 point: year before 1900 of the legacy reference field: computed for 1900",
        "kolve: warning: 3 points: year after 2015 of the legacy reference field: computed for 2015"}},
      {"dipole --batch", "2031\n2035 100\n2030\n2034-05-01\n",
       {"kolve: warning: 3 points: year after 2030 of the igrf14 dipole coefficients: computed for 2030"}},
  };
  for (const BatchCase& c : batches) {
    SCOPED_TRACE(c.args);
    const RunResult one = kolve_run(c.args + " --format csv --threads 1", wd_.path(), c.input);
    const RunResult four = kolve_run(c.args + " --format csv --threads 4", wd_.path(), c.input);
    EXPECT_EQ(one.out, four.out);
    EXPECT_EQ(one.err, four.err);
    auto err = kolve::test::lines_of(one.err);
    // The error line of a refused year comes in input order, the warnings
    // at the end.
    if (!err.empty() && err[0].rfind("kolve: error: ", 0) == 0) {
      EXPECT_EQ(one.status, 1);
      err.erase(err.begin());
    } else {
      EXPECT_EQ(one.status, 0) << one.err;
    }
    EXPECT_EQ(err, c.warnings) << one.err;
  }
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
  const std::string point = " --lat 1 --lon 2 --year 2016.6 --format csv --model legacy";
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

// ---- What users expect: whole-circle declination, one order, times ----------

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
  const RunResult d = kolve_run("dip --batch --format csv --model legacy", wd_.path(), in);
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

// Dates and times as users write them, and one range for the day of year.
TEST_F(CliTest, TimesAsUsersWriteThem) {
  wd_.copy_data({"KOLVE_foF2_COEFFS_20160523_1200.ASC", "KOLVE_hmF2_COEFFS_20160523_1200.ASC",
                 "KOLVE_B0in_COEFFS_20160523_1200.ASC", "KOLVE_B1in_COEFFS_20160523_1200.ASC"});
  struct Same {
    std::string a, b;  // two spellings of the same request
  };
  const std::vector<Same> same = {
      // ISO date and time of validity.
      {"series --lat 10 --lon 20 --date 20160523 --time 1200 --hour 3",
       "series --lat 10 --lon 20 --date 2016-05-23 --time 12:00 --hour 3"},
      {"series --lat 10 --lon 20 --date 20160523 --time 1200 --from 0 --to 1",
       "series --lat 10 --lon 20 --date 2016-05-23 --time 12:00:00 --from 0 --to 1"},
      // Fractional hours of the ephemeris are whole seconds of its clock.
      {"sun --year 2016 --doy 144 --hour 12 --minute 30", "sun --year 2016 --doy 144 --hour 12.5"},
      {"sun --year 2016 --doy 144 --hour 6 --minute 16 --second 30",
       "sun --year 2016 --doy 144 --hour 6.25 --minute 1 --second 30"},
      {"sun --year 2000 --doy 60 --hour 7 --minute 20 --second 24", "sun --year 2000 --doy 60 --hour 7.34"},
      // Just below midnight rounds to the next midnight, which the
      // ephemeris counts as the next day's 00:00.
      {"sun --year 2016 --doy 145 --hour 0", "sun --year 2016 --doy 144 --hour 23.99999"},
      // The dipole without a day is that of the start of the year.
      {"dipole --year 2010", "dipole --batch"},
  };
  for (const Same& s : same) {
    SCOPED_TRACE(s.b);
    const RunResult a = kolve_run(s.a + " --format csv", wd_.path());
    const RunResult b = kolve_run(s.b + " --format csv", wd_.path(), "2010\n");
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    const auto ar = csv_rows(a.out), br = csv_rows(b.out);
    ASSERT_FALSE(ar.empty());
    ASSERT_EQ(ar.size(), br.size());
    for (std::size_t k = 0; k < ar.size(); ++k)
      for (std::size_t c = 0; c < ar[k].size(); ++c) EXPECT_EQ(ar[k][c], br[k][c]);
  }
  // The fractional hour against the ephemeris called with the split clock.
  const RunResult s = kolve_run("sun --year 2016 --doy 144 --hour 12.5125 --format csv", wd_.path());
  ASSERT_EQ(s.status, 0) << s.err;
  float gst, slong, srasn, sdec;
  kolve::sun(2016, 144, 12, 30, 45, gst, slong, srasn, sdec);
  expect_value(gst, csv_rows(s.out)[0][0], "gst at 12:30:45");

  struct Bad {
    int status;
    const char* what;
    std::string args;
  };
  const std::vector<Bad> bad = {
      {2, "date without leading zeros", "series --lat 1 --lon 2 --date 2016-5-23 --time 1200"},
      {2, "30 February", "series --lat 1 --lon 2 --date 2016-02-30 --time 1200"},
      {2, "29 February of a common year", "series --lat 1 --lon 2 --date 20150229 --time 1200"},
      {2, "minute 60", "series --lat 1 --lon 2 --date 2016-05-23 --time 12:60"},
      {2, "seconds in a time of validity", "series --lat 1 --lon 2 --date 2016-05-23 --time 12:00:30"},
      {2, "time zone suffix", "series --lat 1 --lon 2 --date 2016-05-23 --time 1200Z"},
      {2, "negative step", "series --lat 1 --lon 2 --date 2016-05-23 --time 1200 --step -0.5"},
      {2, "from after to", "series --lat 1 --lon 2 --date 2016-05-23 --time 1200 --from 5 --to 1"},
      {1, "hour 24", "sun --year 2016 --doy 144 --hour 24"},
      {1, "negative hour", "sun --year 2016 --doy 144 --hour -0.5"},
      {1, "sun day 0", "sun --year 2016 --doy 0 --hour 0"},
      {1, "dipole day 0", "dipole --year 2010 --doy 0"},
      {1, "dipole day 366 of a common year", "dipole --year 2010 --doy 366"},
  };
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.what);
    const RunResult r = kolve_run(c.args, wd_.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(kolve::test::lines_of(r.err).size(), 1u) << r.err;
  }
  // Day 366 of a leap year is a day of both.
  EXPECT_EQ(kolve_run("dipole --year 2012 --doy 366", wd_.path()).status, 0);
  EXPECT_EQ(kolve_run("sun --year 2012 --doy 366 --hour 0", wd_.path()).status, 0);
}

// Without --time, series uses every set of the directory: each row the
// latest time of validity at or before it, named in the column tov.  The
// fixture holds the sample set under three times of validity (the same
// coefficients, so the rows differ through the time of validity and the
// hours of their maps); every row must equal the single-set run of its set
// at its own hour.
TEST_F(CliTest, SeriesOverManyTimesOfValidity) {
  const char* params[4] = {"foF2", "hmF2", "B0in", "B1in"};
  const char* tovs[3] = {"20160523_0000", "20160523_1200", "20160524_0600"};
  for (const char* p : params)
    for (const char* t : tovs)
      fs::copy_file(kolve::test::data_dir() / (std::string("KOLVE_") + p + "_COEFFS_20160523_1200.ASC"),
                    wd_.path() / (std::string("KOLVE_") + p + "_COEFFS_" + t + ".ASC"),
                    fs::copy_options::overwrite_existing);
  wd_.write_file("KOLVE_foF2_COEFFS_2016052_1200.ASC", "not a set\n");  // not a set's name
  // A set of one file is left out with a warning (hour 18 keeps 12:00).
  fs::copy_file(kolve::test::data_dir() / "KOLVE_foF2_COEFFS_20160523_1200.ASC",
                wd_.path() / "KOLVE_foF2_COEFFS_20160523_1800.ASC");
  const RunResult r = kolve_run(
      "series --lat -11.95 --lon 283.13 --date 2016-05-23 --year 2016.6 --from 0 --to 36 --step 3 --format csv",
      wd_.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "kolve: warning: incomplete KOLVE set 20160523 1800 left out (no hmF2, B0in, B1in file)\n");
  EXPECT_EQ(kolve::test::lines_of(r.out)[0], "hour,foF2,hmF2,B0,B1,tov");
  const auto rows = csv_rows(r.out);
  ASSERT_EQ(rows.size(), 13u);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const int hour = 3 * static_cast<int>(k);
    SCOPED_TRACE("hour " + std::to_string(hour));
    // The set of the hour, its date and the hour on its own day.
    const char* want_tov = hour < 12 ? "2016-05-23T00:00" : hour < 30 ? "2016-05-23T12:00" : "2016-05-24T06:00";
    const std::string single = hour < 12   ? "--date 20160523 --time 0000 --hour " + std::to_string(hour)
                               : hour < 30 ? "--date 20160523 --time 1200 --hour " + std::to_string(hour)
                                           : "--date 20160524 --time 0600 --hour " + std::to_string(hour - 24);
    ASSERT_EQ(rows[k].size(), 6u);
    EXPECT_EQ(rows[k][0], std::to_string(hour));
    EXPECT_EQ(rows[k][5], want_tov);
    const RunResult s = kolve_run("series --lat -11.95 --lon 283.13 --year 2016.6 --format csv " + single, wd_.path());
    ASSERT_EQ(s.status, 0) << s.err;
    const auto srow = csv_rows(s.out).at(0);
    for (std::size_t c = 1; c < 5; ++c) EXPECT_EQ(rows[k][c], srow[c]) << "column " << c;
  }
  // The sets really differ: hour 9 (of the 00:00 set) under the 12:00 one.
  EXPECT_NE(rows[3][1], csv_rows(kolve_run("series --lat -11.95 --lon 283.13 --year 2016.6 --format csv "
                                           "--date 20160523 --time 1200 --hour 9", wd_.path()).out)[0][1]);

  // A batch: a line before the first time of validity is an error row, the
  // others go on; JSON names the set as text.
  const RunResult b = kolve_run("series --batch --format json --date 20160523 --year 2016.6", wd_.path(),
                                "-11.95 283.13 -1\n-11.95 283.13 12\n");
  EXPECT_EQ(b.status, 1);
  const auto bl = kolve::test::lines_of(b.out);
  ASSERT_EQ(bl.size(), 2u);
  EXPECT_NE(bl[0].find("before the first time of validity, 2016-05-23T00:00"), std::string::npos) << bl[0];
  EXPECT_NE(bl[1].find("\"tov\": \"2016-05-23T12:00\"}"), std::string::npos) << bl[1];
  // A directory without sets.
  kolve::test::ScopedWorkDir empty;
  const RunResult e = kolve_run("series --lat 1 --lon 2 --date 20160523 --dir '" + empty.path().string() + "'",
                                wd_.path());
  EXPECT_EQ(e.status, 1);
  EXPECT_NE(e.err.find("no KOLVE files"), std::string::npos) << e.err;
}

// Longitudes on the command line and in batches: a far-out value names the
// same place as its equivalent in 0..360 (bit for bit), values the library
// takes as they are stay as they are, and every CGM longitude is written
// from 0 to 360, the point's own too.
TEST_F(CliTest, LongitudesNormalisedBeforeUse) {
  struct Same {
    std::string a, b;
  };
  const std::vector<Same> same = {
      {"dip --lat -11.95 --lon 1e10 --year 2016.6", "dip --lat -11.95 --lon 280 --year 2016.6"},
      {"field --lat 50 --lon -1e10 --height 0 --year 2016.6", "field --lat 50 --lon 80 --height 0 --year 2016.6"},
      {"lshell --lat 60 --lon 36000020 --height 300 --year 2010.5",
       "lshell --lat 60 --lon 20 --height 300 --year 2010.5"},
      {"refield --year 2010 --degree 10 --r 1 --colat 45 --lon 3630", "refield --year 2010 --degree 10 --r 1 --colat 45 --lon 30"},
      {"geodip --lat 45 --lon -3570 --year 2010", "geodip --lat 45 --lon 30 --year 2010"},
      {"cgm --lat 60 --lon 3600000020 --height 300 --year 2010", "cgm --lat 60 --lon 20 --height 300 --year 2010"},
      // 3e38 by the remainder of its double, not of its float.
      {"dip --lat 10 --lon 3e38 --year 2016.6",
       "dip --lat 10 --lon " + fmt9(static_cast<float>(std::fmod(3e38, 360.0))) + " --year 2016.6"},
  };
  for (const Same& s : same) {
    SCOPED_TRACE(s.a);
    const RunResult a = kolve_run(s.a + " --format csv", wd_.path());
    const RunResult b = kolve_run(s.b + " --format csv", wd_.path());
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(a.out, b.out);
  }
  // In a batch as on the command line.
  const RunResult b = kolve_run("dip --batch --format csv --year 2016.6", wd_.path(), "-11.95 1e10\n-11.95,280\n");
  ASSERT_EQ(b.status, 0) << b.err;
  const auto lines = kolve::test::lines_of(b.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], lines[2]);
  // The echo columns show the longitude as used.
  const RunResult e = kolve_run("dip --batch --echo --format csv --year 2016.6", wd_.path(), "-11.95 1e10\n");
  ASSERT_EQ(e.status, 0) << e.err;
  ASSERT_EQ(csv_rows(e.out).size(), 1u);
  EXPECT_EQ(csv_rows(e.out)[0][2], "280") << e.out;
  // Longitudes the library takes as they are keep the library's results:
  // -75 and 400 are not moved (their floats differ from 285's and 40's in
  // the last bits of the field).
  for (const float lon : {-75.0f, 400.0f, 283.13f}) {
    SCOPED_TRACE(lon);
    const RunResult r =
        kolve_run("dip --lat 12.5 --height 0 --year 2010.7 --format csv --model legacy --lon " + fmt9(lon), wd_.path());
    ASSERT_EQ(r.status, 0) << r.err;
    float dec, dip, dipl, modip;
    kolve::igrf_dip(12.5f, lon, 2010.7f, 0.0f, dec, dip, dipl, modip);
    expect_value(modip, csv_rows(r.out)[0][3], "modip");
  }
  // A longitude that is not finite, or beyond the float range like every
  // other real option, is a command-line error.
  for (const char* bad : {"nan", "inf", "-inf", "1e39", "1e400"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(kolve_run(std::string("dip --lat 1 --year 2016 --lon ") + bad, wd_.path()).status, 2);
  }
  // CGM rows: the point's own longitude (and with --inverse its CGM
  // longitude) written in 0..360 like the computed ones; the values are
  // those of the routine, which echoes -160 as given.
  for (const bool inverse : {false, true}) {
    SCOPED_TRACE(inverse ? "inverse" : "forward");
    const RunResult r = kolve_run(std::string("cgm --lat 60 --lon -160 --height 300 --year 2010 --format csv --model legacy") +
                                      (inverse ? " --inverse" : ""),
                                  wd_.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = csv_rows(r.out);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][inverse ? 4 : 2], "200");
    for (const auto& row : rows)
      for (const std::size_t c : {2u, 4u, 13u}) {
        if (row[c].empty()) continue;
        EXPECT_GE(as_float(row[c]), 0.0f) << row[0] << " column " << c;
        EXPECT_LT(as_float(row[c]), 360.0f) << row[0] << " column " << c;
      }
    kolve::Array2<float, 11, 4> dat;
    kolve::Array1<float, 4> pla, plo;
    dat(inverse ? 3 : 1, 1) = 60.0f;
    dat(inverse ? 4 : 2, 1) = -160.0f;
    in_fresh_thread([&] { kolve::geocgm01(inverse ? -1 : 1, 2010, 300.0f, dat, pla, plo); });
    EXPECT_EQ(dat(inverse ? 4 : 2, 1), -160.0f);
    expect_value(dat(inverse ? 2 : 4, 1), rows[0][inverse ? 2 : 4], "computed longitude of the point");
    expect_value(dat(2, 2), rows[1][2], "conjugate longitude");
  }
  // A tiny value is a number (here a latitude of 0).
  const RunResult t = kolve_run("dip --lat 1e-50 --lon 10 --year 2016.6 --format csv", wd_.path());
  const RunResult z = kolve_run("dip --lat 0 --lon 10 --year 2016.6 --format csv", wd_.path());
  ASSERT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(t.out, z.out);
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

// "give its directory with --dir" only helps when --dir was not given.
TEST_F(CliTest, MissingKolveFileHintOnlyWithoutDir) {
  kolve::test::ScopedWorkDir empty;
  const std::string args = "series --lat 1 --lon 2 --date 20160523 --time 1200";
  const RunResult without = kolve_run(args, empty.path());
  const RunResult with = kolve_run(args + " --dir '" + empty.path().string() + "'", wd_.path());
  EXPECT_EQ(without.status, 1);
  EXPECT_EQ(with.status, 1);
  EXPECT_NE(without.err.find("(give its directory with --dir)"), std::string::npos) << without.err;
  EXPECT_EQ(with.err.find("--dir"), std::string::npos) << with.err;
  EXPECT_NE(with.err.find(empty.path().string() + "/KOLVE_foF2_COEFFS_20160523_1200.ASC"),
            std::string::npos)
      << with.err;
}

// ---- The small things that make a tool -----------------------------------------

TEST_F(CliTest, VersionManualPageAndCompletion) {
  // The version is CMake's project version.
  const RunResult v = kolve_run("--version", wd_.path());
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, std::string("kolve ") + KOLVE_PROJECT_VERSION + "\n");

  // The manual page the build generated is the program's --man text, and
  // it documents every subcommand with its options and fields.
  const RunResult man = kolve_run("--man", wd_.path());
  ASSERT_EQ(man.status, 0);
  EXPECT_EQ(read_file_at(kolve::test::binary_dir() / "src/cli/kolve.1"), man.out);
  EXPECT_EQ(man.out.rfind(".\\\" kolve(1)", 0), 0u);
  EXPECT_NE(man.out.find(std::string(".TH KOLVE 1 \"\" \"kolve ") + KOLVE_PROJECT_VERSION + "\""),
            std::string::npos);
  const auto roff_name = [](const std::string& s) {
    std::string r;
    for (char c : s) r += c == '-' ? std::string("\\-") : std::string(1, c);
    return r;
  };
  for (const kolve::cli::Command* c : kolve::cli::commands()) {
    SCOPED_TRACE(c->name);
    const std::size_t at = man.out.find(std::string("\n.SS ") + c->name + "\n");
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = std::min(man.out.find("\n.SS ", at + 1), man.out.find("\n.SH ", at + 1));
    const std::string section = man.out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    for (const auto& o : c->options)
      EXPECT_NE(section.find("\\fB\\-\\-" + roff_name(o.name) + "\\fR"), std::string::npos) << o.name;
    for (const auto& f : c->fields) EXPECT_NE(section.find(f.name), std::string::npos) << f.name;
    EXPECT_EQ(section.find("\\fB\\-\\-data\\fR") != std::string::npos, c->reads_field_model);
  }
  // No line of text may start a roff request by accident.
  for (const std::string& l : kolve::test::lines_of(man.out)) {
    if (l.empty() || (l[0] != '.' && l[0] != '\'')) continue;
    const std::string req = l.substr(1, l.find(' ') == std::string::npos ? std::string::npos : l.find(' ') - 1);
    static const std::set<std::string> known = {"\\\"", "TH", "SH", "SS", "B", "I", "RI", "BR", "br",
                                                "PP", "TP", "RS", "RE"};
    EXPECT_TRUE(known.count(req) == 1) << l;
  }
  // groff, where installed, formats it without a warning.
  const RunResult g = kolve::test::run_command(
      "command -v groff >/dev/null || exit 77; groff -man -Tutf8 -ww -z '" +
          (kolve::test::binary_dir() / "src/cli/kolve.1").string() + "'",
      wd_.path());
  if (g.status != 77) {
    EXPECT_EQ(g.status, 0);
    EXPECT_EQ(g.err, "");
  }

  // The completion script: generated file and program agree, and bash
  // completes what a user types.
  const RunResult comp = kolve_run("--bash-completion", wd_.path());
  ASSERT_EQ(comp.status, 0);
  const fs::path script = kolve::test::binary_dir() / "src/cli/kolve.bash-completion";
  EXPECT_EQ(read_file_at(script), comp.out);
  wd_.write_file("points.csv", "");
  struct Case {
    std::string words;  // the command line so far, the last word being completed
    std::string want;   // the completions, in the order compgen gives them
  };
  const std::vector<Case> cases = {
      {"kolve di", "dip dipole"},
      {"kolve --v", "--version"},
      {"kolve cgm --in", "--inverse --input"},
      {"kolve sun --d", "--doy"},                // sun reads no data files
      {"kolve dip --d", "--data"},
      {"kolve series --t", "--time --to --threads"},
      {"kolve lshell --format c", "csv"},
      {"kolve field --input poi", "points.csv"},
      {"kolve frobnicate --l", ""},
      {"kolve --m", "--man"},
      {"kolve --b", "--bash-completion"},
      {"kolve cgm --model \"\"", "igrf14 legacy"},
      {"kolve refield --model l", "legacy"},
      {"kolve dip --format = j", "json"},       // --format=j, split at '=' by bash
      {"kolve dip --model =", "igrf14 legacy"},  // --model= just typed
      {"kolve dip --lat \"\"", ""},               // a number comes next, no option names
      {"kolve series --date 2", ""},
      {"kolve series --dir 20160523 --d", "--date --dir --data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    const RunResult r = kolve::test::run_command(
        "bash -c '. \"" + script.string() +
            "\"; COMP_WORDS=(" + c.words + "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _kolve; "
            "echo \"${COMPREPLY[*]}\"'",
        wd_.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.want + "\n");
  }
}

TEST_F(CliTest, ManualPageExamplesRunAsPrinted) {
  // Every call of EXAMPLES, taken from the page as man shows it, runs with
  // status 0 and no message in a directory holding the sample KOLVE files,
  // and the values its text promises are in its output.
  const RunResult man = kolve_run("--man", wd_.path());
  ASSERT_EQ(man.status, 0);
  const std::size_t from = man.out.find("\n.SH EXAMPLES\n");
  ASSERT_NE(from, std::string::npos);
  const std::string section = man.out.substr(from, man.out.find("\n.SH ", from + 1) - from);
  // Back from roff to what is typed.
  const auto typed = [](std::string s) {
    for (const auto& [roff, text] : {std::pair<std::string, std::string>{"\\%", ""},
                                     {"\\-", "-"}, {"\\e", "\\"}}) {
      for (std::size_t at = s.find(roff); at != std::string::npos; at = s.find(roff, at + text.size()))
        s.replace(at, roff.size(), text);
    }
    return s;
  };
  fs::create_directory(wd_.path() / "bin");
  fs::create_symlink(kolve_bin(), wd_.path() / "bin" / "kolve");
  for (const char* f : {"KOLVE_foF2_COEFFS_20160523_1200.ASC", "KOLVE_hmF2_COEFFS_20160523_1200.ASC",
                        "KOLVE_B0in_COEFFS_20160523_1200.ASC", "KOLVE_B1in_COEFFS_20160523_1200.ASC"})
    fs::copy_file(kolve::test::data_dir() / f, wd_.path() / f);
  wd_.write_file("points.txt", "50 10 0 2016.6\n-33.9 151.2 400 2020.5\n");
  const std::vector<std::string> lines = kolve::test::lines_of(section);
  int calls = 0;
  for (std::size_t k = 0; k + 2 < lines.size(); ++k) {
    if (lines[k] != ".TP") continue;
    const std::string& head = lines[k + 1];
    ASSERT_EQ(head.rfind("\\fB", 0), 0u) << head;
    ASSERT_EQ(head.substr(head.size() - 3), "\\fR") << head;
    const std::string call = typed(head.substr(3, head.size() - 6));
    const std::string what = typed(lines[k + 2]);
    SCOPED_TRACE(call);
    ++calls;
    wd_.write_file("example.sh", call + "\n");
    const RunResult r = kolve::test::run_command(
        "PATH=\"" + (wd_.path() / "bin").string() + ":$PATH\" KOLVE_DATA='" +
            kolve::test::data_dir().string() + "' bash -e -o pipefail example.sh",
        wd_.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    if (call.find("--bash-completion") == std::string::npos) {
      EXPECT_NE(r.out, "");
    }
    if (const std::size_t m = what.find("(modip "); m != std::string::npos) {
      EXPECT_NE(r.out.find(what.substr(m + 7, what.find(')', m) - m - 7)), std::string::npos) << r.out;
    }
  }
  EXPECT_GE(calls, 8);
  // The completion example leaves the function defined in the shell.
  const RunResult c = kolve::test::run_command(
      "PATH=\"" + (wd_.path() / "bin").string() + ":$PATH\" bash -c 'source <(kolve --bash-completion); complete -p kolve'",
      wd_.path());
  EXPECT_EQ(c.out, "complete -F _kolve kolve\n");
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
      // Tiny values are valid numbers: the nearest float, down to a
      // subnormal or zero (half the smallest subnormal, 2^-150, rounds to
      // even: zero).
      {"1e-50", true, 0.0f},   {"-1e-50", true, -0.0f},   {"1e-40", true, 1e-40f},
      {"1.4e-45", true, 1.4e-45f}, {"7.1e-46", true, 1.4e-45f}, {"7e-46", true, 0.0f},
      {"1e-400", true, 0.0f},  {"3.4028235e38", true, 3.4028235e38f}, {"3.5e38", false, 0},
  };
  for (const Case& c : reals) {
    SCOPED_TRACE(c.text);
    float v = 123.0f;
    EXPECT_EQ(kolve::cli::parse_real(c.text, v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
      EXPECT_EQ(std::signbit(v), std::signbit(c.value));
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

// Longitudes: any finite value, the far-out ones reduced in 64 bits before
// the float (so that the float keeps the place); the output range 0..360.
TEST(CliNumbers, LongitudesReducedBeforeTheirFloat) {
  struct Case {
    const char* text;
    bool ok;
    float value;
  };
  const Case cases[] = {
      // Used as typed: the float of the plain conversion, bit for bit.
      {"283.13", true, 283.13f}, {"-75", true, -75.0f},   {"400", true, 400.0f},
      {"-1000", true, -1000.0f}, {"725", true, 725.0f},   {"1e-50", true, 0.0f},
      // Reduced: 1e10 = 27777777 * 360 + 280, -1e10 is 80 east, and so on;
      // 3e38 (within the float range) by the remainder of its double.
      {"1e10", true, 280.0f},    {"-1e10", true, 80.0f},  {"10000000280.5", true, 200.5f},
      {"3600000.25", true, 0.25f}, {"-1080", true, 0.0f}, {"1001", true, 281.0f},
      {"nan", false, 0},         {"inf", false, 0},       {"-inf", false, 0},
      {"1e39", false, 0},        {"1e400", false, 0},     {"12abc", false, 0},     {"", false, 0},
      {"0x10", false, 0},        {"+-5", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    float v = 123.0f;
    EXPECT_EQ(kolve::cli::parse_longitude(c.text, v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
  // The double nearest 3e38, reduced exactly: an independent long double
  // remainder of the same binary value (not of the float nearest 3e38).
  float big = 0.0f;
  ASSERT_TRUE(kolve::cli::parse_longitude("3e38", big));
  const long double r = std::fmod(static_cast<long double>(3e38), 360.0L);
  EXPECT_EQ(big, static_cast<float>(r));
  EXPECT_NE(big, static_cast<float>(std::fmod(static_cast<double>(3e38f), 360.0)));

  // Output: 0 <= lon < 360, in-range values untouched.
  struct Out {
    float in, out;
  };
  const Out outs[] = {{0.0f, 0.0f},         {-0.0f, 0.0f},      {283.13f, 283.13f},
                      {359.99997f, 359.99997f}, {-160.0f, 200.0f}, {-360.0f, 0.0f},
                      {400.0f, 40.0f},      {720.0f, 0.0f},      {-1e-6f, 0.0f},
                      {-0.5f, 359.5f}};
  for (const Out& o : outs) {
    SCOPED_TRACE(o.in);
    const float got = kolve::cli::longitude_0_360(o.in);
    EXPECT_EQ(got, o.out);
    EXPECT_FALSE(std::signbit(got));
  }
  EXPECT_TRUE(std::isnan(kolve::cli::longitude_0_360(std::nanf(""))));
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
    for (const char* common : {"--format", "--batch", "--input", "--threads"})
      EXPECT_NE(sub.out.find(common), std::string::npos) << common;
    // --data only where the field-model files are read.
    EXPECT_EQ(sub.out.find("--data") != std::string::npos, c->reads_field_model);
  }
  // Units are stated.
  const RunResult dip = kolve_run("dip --help", wd_.path());
  EXPECT_NE(dip.out.find("degrees"), std::string::npos);
  EXPECT_NE(dip.out.find("km"), std::string::npos);
}

}  // namespace
