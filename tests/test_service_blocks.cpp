// dip and field evaluated in blocks (Command::evaluate_block) by the array
// evaluation and by the program's batch pieces, against the point kernel
// (Command::evaluate) and the program's single point: the same numbers at
// the same points, whatever the years, the points the blocks must leave to
// the kernel (values out of range, years with a warning) and the lines
// around them (comments, column names, lines that cannot be read).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/app.h"
#include "services/command.h"
#include "services/model_year.h"
#include "services/numbers.h"
#include "services/point_arrays.h"
#include "services/rows.h"

namespace {

namespace ks = kolve::services;

// The cells of one point's rows.
class Rows : public ks::RowSink {
 public:
  std::vector<std::vector<ks::Cell>> rows;
  void row(std::span<const ks::Cell> cells) override { rows.emplace_back(cells.begin(), cells.end()); }
};

// The number the array result holds for a cell: NaN for a missing value.
float number(const ks::Cell& c) { return c.type == ks::Cell::Type::real ? c.r : std::nanf(""); }

bool same(float a, float b) {
  return std::isnan(a) ? std::isnan(b) : std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Points in the order lat lon height year: random ones over several years,
// with points the blocks leave to the kernel mixed in (a latitude out of
// range gives an error, so it is only put in where asked).
struct Columns {
  std::vector<std::vector<double>> v{4};
  void add(double lat, double lon, double h, double year) {
    v[0].push_back(lat);
    v[1].push_back(lon);
    v[2].push_back(h);
    v[3].push_back(year);
  }
};

Columns mixed_points(std::size_t n, const std::vector<double>& years) {
  Columns c;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> lat(-90.0, 90.0), lon(-400.0, 400.0), h(-100.0, 3000.0);
  for (std::size_t i = 0; i < n; ++i) {
    // Runs of one year and single points of another, so that blocks hold
    // one, two or several groups.
    const double y = years[(i / 37 + (i % 5 == 0 ? 1 : 0)) % years.size()];
    c.add(lat(rng), lon(rng), i % 97 == 0 ? 1.0e6 : h(rng), y);
  }
  c.add(90.0, 0.0, 0.0, years[0]);
  c.add(-90.0, 0.0, -100.0, years[0]);
  return c;
}

// Each point through the kernel, as the array evaluation would take it
// without blocks.
std::vector<std::vector<float>> kernel_columns(const ks::Invocation& inv, const Columns& c) {
  const ks::Command& cmd = *inv.cmd;
  const std::shared_ptr<const ks::Prepared> prepared = cmd.prepare_run(inv);
  std::vector<std::vector<float>> out(cmd.fields_of(inv).size());
  for (std::size_t i = 0; i < c.v[0].size(); ++i) {
    ks::Point p = inv.base;
    for (int k = 0; k < 3; ++k) {
      p.v[static_cast<std::size_t>(k)].r = static_cast<float>(c.v[static_cast<std::size_t>(k)][i]);
      p.v[static_cast<std::size_t>(k)].set = true;
    }
    ks::set_decimal_year(static_cast<float>(c.v[3][i]), p.v[3]);
    Rows rows;
    std::vector<std::string> warnings;
    ks::Emitter em(rows, warnings);
    cmd.evaluate(inv, prepared ? *prepared : ks::Prepared{}, p, em);
    EXPECT_EQ(rows.rows.size(), 1u);
    for (std::size_t f = 0; f < out.size(); ++f) out[f].push_back(number(rows.rows[0][f]));
  }
  return out;
}

TEST(ServiceBlocks, ArraysGiveTheKernelsNumbersAndYearWarnings) {
  struct Case {
    const char* cmd;
    const char* model;
    bool rates;
    std::vector<double> years;
    double warned;  // a year with a warning among them (0: none)
  } cases[] = {
      {"dip", "legacy", false, {1950.5, 1987.0, 2016.6}, 2027.0},
      {"dip", "igrf14", false, {2016.6, 1900.0}, 2031.5},
      {"field", "igrf14", false, {2020.0, 1963.25, 2024.9}, 2032.0},
      {"field", "legacy", true, {2003.25, 1945.0}, 0.0},
      {"field", "igrf14", true, {2025.0, 2029.999}, 2030.5},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(std::string(cs.cmd) + " " + cs.model + (cs.rates ? " --rates" : ""));
    const ks::Command& cmd = *ks::find_command(cs.cmd);
    std::vector<ks::OptionSetting> settings;
    ks::OptionSetting model;
    model.option = cmd.index_of("model");
    model.text = cs.model;
    settings.push_back(model);
    if (cs.rates) {
      ks::OptionSetting r;
      r.option = cmd.index_of("rates");
      r.on = true;
      settings.push_back(r);
    }
    std::vector<double> years = cs.years;
    if (cs.warned != 0.0) years.push_back(cs.warned);
    const Columns c = mixed_points(1500, years);
    std::size_t first_warned = 0, n_warned = 0;
    for (std::size_t i = c.v[3].size(); i-- > 0;)
      if (c.v[3][i] == cs.warned) {
        first_warned = i;
        ++n_warned;
      }
    for (int threads : {1, 3}) {
      const ks::Invocation inv = ks::invocation_of(cmd, settings, threads, KOLVE_DATA_DIR);
      std::vector<const double*> values(cmd.options.size(), nullptr);
      for (std::size_t k = 0; k < 4; ++k) values[k] = c.v[k].data();
      const ks::ArrayResult r = ks::evaluate_arrays(inv, c.v[0].size(), values);
      ASSERT_EQ(r.error.kind, ks::ServiceError::Kind::none) << r.error.message;
      const auto want = kernel_columns(inv, c);
      for (std::size_t f = 0; f < want.size(); ++f) {
        ASSERT_EQ(r.column[f].size(), want[f].size());
        for (std::size_t i = 0; i < want[f].size(); ++i)
          ASSERT_TRUE(same(r.column[f][i], want[f][i]))
              << cmd.fields[f].name << " point " << i << ": " << r.column[f][i] << " want " << want[f][i];
      }
      if (n_warned == 0) {
        EXPECT_TRUE(r.warnings.empty());
      } else {
        // One warning for the extrapolated year, from its first point, with
        // the count of its points.
        ASSERT_EQ(r.warnings.size(), 1u);
        EXPECT_EQ(r.warnings[0].first, first_warned);
        EXPECT_EQ(r.warnings[0].count, n_warned) << r.warnings[0].message;
      }
    }
  }
}

// A failing point in the middle of a block: the lowest one is reported, as
// without blocks, and a value that does not fit its option names it.
TEST(ServiceBlocks, ArraysReportTheLowestFailingPoint) {
  const ks::Command& cmd = *ks::find_command("field");
  const ks::Invocation inv = ks::invocation_of(cmd, {}, 2, KOLVE_DATA_DIR);
  Columns c = mixed_points(2000, {2016.6});
  c.v[2][1700] = -150.0;
  c.v[0][777] = 91.0;
  std::vector<const double*> values(cmd.options.size(), nullptr);
  for (std::size_t k = 0; k < 4; ++k) values[k] = c.v[k].data();
  ks::ArrayResult r = ks::evaluate_arrays(inv, c.v[0].size(), values);
  EXPECT_EQ(r.error.kind, ks::ServiceError::Kind::point);
  EXPECT_EQ(r.error.index, 777u);
  EXPECT_NE(r.error.message.find("latitude 91"), std::string::npos) << r.error.message;
  c.v[0][777] = 0.0;
  c.v[1][300] = 1.0e300;  // beyond the range of a float
  values[1] = c.v[1].data();
  r = ks::evaluate_arrays(inv, c.v[0].size(), values);
  EXPECT_EQ(r.error.kind, ks::ServiceError::Kind::value);
  EXPECT_EQ(r.error.index, 300u);
  EXPECT_EQ(cmd.options[static_cast<std::size_t>(r.error.option)].name, std::string("lon"));
}

// ---- the batch pieces --------------------------------------------------------

std::string run_program(std::vector<std::string> args, const std::string& input, int want_status = 0) {
  args.insert(args.end(), {"--format", "csv", "--data", KOLVE_DATA_DIR});
  std::istringstream in(input);
  std::ostringstream out, err;
  EXPECT_EQ(kolve::cli::run(args, in, out, err), want_status) << err.str();
  return out.str();
}

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// Every good line of a batch gives the row the program gives for the same
// point alone (given by options: no batch, no blocks), in its place among
// the comments, column names, blank lines, unreadable lines and points out
// of range; the bad lines give their error rows.
TEST(ServiceBlocks, BatchRowsAreThoseOfTheSinglePoints) {
  struct Line {
    std::string text;
    bool good;
  };
  std::vector<Line> lines = {{"\xEF\xBB\xBFlat,lon,height,year", false}, {"# a comment", false}};
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> lat(-90.0f, 90.0f), lon(-180.0f, 360.0f), h(0.0f, 2000.0f);
  const char* years[] = {"2016.6", "1990.5", "2021-06-30T12:00", "2032.5"};
  for (int i = 0; i < 700; ++i) {
    if (i % 150 == 7) lines.push_back({"", false});
    if (i % 211 == 5) lines.push_back({"12 x 300 2010", false});
    if (i % 173 == 9) lines.push_back({"95 10 300 2010", false});
    lines.push_back({"  " + ks::format_real(lat(rng)) + "," + ks::format_real(lon(rng)) + "," +
                         ks::format_real(h(rng)) + "," + years[(i / 50 + i % 3) % 4],
                     true});
  }
  std::string input;
  for (const Line& l : lines) input += l.text + "\n";
  for (const char* cmd : {"field", "dip"}) {
    SCOPED_TRACE(cmd);
    for (const char* threads : {"1", "4"}) {
      const auto got = lines_of(run_program({cmd, "--batch", "--threads", threads, "--echo"}, input, 1));
      // Rows after the header: one per line that is not skipped.
      std::size_t row = 1;
      for (std::size_t j = 0; j < lines.size(); ++j) {
        const Line& l = lines[j];
        const std::string lineno = std::to_string(j + 1);
        if (l.text.empty() || l.text[0] == '#' || j == 0) continue;
        ASSERT_LT(row, got.size());
        const std::string& g = got[row++];
        ASSERT_EQ(g.substr(0, lineno.size() + 1), lineno + ",") << g;
        if (!l.good) {
          EXPECT_NE(g.back(), ',') << "an error row for line " << lineno << ": " << g;
          continue;
        }
        if (j % 9 != 0) continue;  // every ninth good line against its single run
        std::vector<std::string> v;
        std::istringstream ts(l.text);
        for (std::string t; std::getline(ts, t, ',');) v.push_back(t);
        const auto single = lines_of(run_program(
            {cmd, "--lat", v[0].substr(2), "--lon", v[1], "--height", v[2], "--year", v[3]}, ""));
        ASSERT_EQ(single.size(), 2u);
        // The echoed line number and the four input values come first.
        std::size_t at = 0;
        for (int k = 0; k < 5; ++k) at = g.find(',', at) + 1;
        EXPECT_EQ(g.substr(at), single[1] + ",") << "line " << lineno;
      }
      EXPECT_EQ(row, got.size());
    }
  }
}

}  // namespace
