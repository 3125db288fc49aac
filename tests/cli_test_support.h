// What the tests of the kolve program share: running it, reading its
// output, fresh library threads per coefficient generation, a set of places
// across the whole model, and the fixture with the data files.
#pragma once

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

#include "port/map_series.h"
#include "port/readkolvecof.h"
#include "cli/app.h"
#include "services/command.h"
#include "services/longitude.h"
#include "services/numbers.h"
#include "port/detail/frames_blocks.h"
#include "port/dip.h"
#include "port/field_model.h"
#include "port/field_synthesis.h"
#include "port/frames.h"
#include "cgm/geocgm01.h"
#include "port/cgm.h"
#include "port/lshell.h"
#include "port/generation.h"
#include "port/refield.h"
#include "field_reference.h"
#include "sun/sun.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using kolve::test::RunResult;

namespace {

inline std::string kolve_bin() { return (kolve::test::binary_dir() / "src/cli/kolve").string(); }

// Runs kolve with the given arguments in dir.
inline RunResult kolve_run(const std::string& args, const fs::path& dir, const std::string& input = "") {
  std::string cmd = "'";
  cmd += kolve_bin();
  cmd += "' ";
  cmd += args;
  return kolve::test::run_command(cmd, dir, input);
}

inline std::vector<std::string> split(const std::string& line, char sep) {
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

inline std::vector<std::string> words(const std::string& line) {
  std::istringstream is(line);
  std::vector<std::string> v;
  std::string w;
  while (is >> w) v.push_back(w);
  return v;
}

// The data rows of CSV output (the header line dropped), split into fields.
inline std::vector<std::vector<std::string>> csv_rows(const std::string& out) {
  std::vector<std::vector<std::string>> rows;
  const auto lines = kolve::test::lines_of(out);
  for (std::size_t k = 1; k < lines.size(); ++k) rows.push_back(split(lines[k], ','));
  return rows;
}

inline float as_float(const std::string& s) { return std::strtof(s.c_str(), nullptr); }

inline std::string read_file_at(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A printed value must read back as exactly the library's float.
inline void expect_value(float want, const std::string& got, const char* what) {
  SCOPED_TRACE(what);
  ASSERT_FALSE(got.empty()) << "missing value, wanted " << want;
  EXPECT_EQ(want, as_float(got)) << "printed " << got;
}

inline std::string fmt9(float v) {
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
inline std::string geo_batch(bool comma_before_year) {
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

}  // namespace
