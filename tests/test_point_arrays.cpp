// The subcommands over arrays of points (the core of the Python package)
// against the kolve program run in-process on the same points.
#include <gtest/gtest.h>

#include <bit>

#include <atomic>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/app.h"
#include "services/command.h"
#include "services/numbers.h"
#include "services/point_arrays.h"

namespace {

using kolve::services::ServiceError;
using kolve::services::ArrayResult;
using kolve::services::OptionSetting;

// The CSV rows (cells as text) of the program's batch output for the given
// input lines.
std::vector<std::vector<std::string>> program_rows(const std::vector<std::string>& args,
                                                   const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out, err;
  std::vector<std::string> a = args;
  a.insert(a.end(), {"--batch", "--format", "csv"});
  if (a[0] == "dip") a.insert(a.end(), {"--data", KOLVE_DATA_DIR});
  EXPECT_EQ(kolve::cli::run(a, in, out, err), 0) << err.str();
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(out.str());
  std::string line;
  std::getline(lines, line);  // header
  while (std::getline(lines, line)) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream cs(line);
    while (std::getline(cs, cell, ',')) cells.push_back(cell);
    if (!line.empty() && line.back() == ',') cells.push_back("");
    rows.push_back(cells);
  }
  return rows;
}

float cell_value(const std::string& s) {
  float v = std::nanf("");
  if (!s.empty()) {
    EXPECT_TRUE(kolve::services::parse_real(s, v)) << s;
  }
  return v;
}

ArrayResult evaluate(const char* name, const std::vector<std::vector<double>>& columns,
                     std::vector<OptionSetting> settings, int threads) {
  const kolve::services::Command& cmd = *kolve::services::find_command(name);
  const kolve::services::Invocation inv = kolve::services::invocation_of(cmd, settings, threads, KOLVE_DATA_DIR);
  std::vector<const double*> values(cmd.options.size(), nullptr);
  std::size_t n = 0, k = 0;
  for (std::size_t o = 0; o < cmd.options.size() && k < columns.size(); ++o)
    if (cmd.options[o].point) {
      values[o] = columns[k].data();
      n = columns[k++].size();
    }
  return kolve::services::evaluate_arrays(inv, n, values);
}

// Points in the batch order of dip (lat lon height year) as text and as
// columns, the years interleaved so that every thread meets several.
struct DipPoints {
  std::vector<std::vector<double>> columns{4};
  std::string text;
};
DipPoints dip_points(std::size_t n) {
  DipPoints p;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> lat(-89.0f, 89.0f), lon(-180.0f, 360.0f), h(0.0f, 900.0f);
  const float years[] = {1950.5f, 1987.0f, 2003.25f, 2016.6f};
  for (std::size_t i = 0; i < n; ++i) {
    const float v[4] = {lat(rng), lon(rng), h(rng), years[i % 4]};
    for (int k = 0; k < 4; ++k) {
      p.columns[static_cast<std::size_t>(k)].push_back(v[k]);
      p.text += kolve::services::format_real(v[k]) + (k < 3 ? " " : "\n");
    }
  }
  return p;
}

TEST(PointArrays, DipEqualsTheProgramForAnyThreadCount) {
  const DipPoints p = dip_points(500);
  const auto rows = program_rows({"dip", "--threads", "3"}, p.text);
  ASSERT_EQ(rows.size(), 500u);
  for (int threads : {1, 4, 9}) {
    SCOPED_TRACE(threads);
    const ArrayResult r = evaluate("dip", p.columns, {}, threads);
    ASSERT_EQ(r.error.kind, ServiceError::Kind::none) << r.error.message;
    ASSERT_EQ(r.rows, 1u);
    for (std::size_t f = 0; f < 4; ++f)
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const float want = cell_value(rows[i][f]);
        const float got = r.column[f][i];
        ASSERT_TRUE(std::isnan(want) ? std::isnan(got) : got == want) << "field " << f << " point " << i;
      }
  }
}

TEST(PointArrays, CgmRowsAndFillsEqualTheProgram) {
  const std::vector<std::vector<double>> cols = {{60.0, -45.0, 0.05}, {20.0, 150.0, 0.0}, {300.0, 0.0, 300.0},
                                                 {2010.0, 1995.0, 2010.0}};
  const auto rows = program_rows({"cgm", "--inverse"}, "60 20 300 2010\n-45 150 0 1995\n0.05 0 300 2010\n");
  const kolve::services::Command& cmd = *kolve::services::find_command("cgm");
  OptionSetting inverse;
  inverse.option = cmd.index_of("inverse");
  inverse.on = true;
  const ArrayResult r = evaluate("cgm", cols, {inverse}, 2);
  ASSERT_EQ(r.error.kind, ServiceError::Kind::none) << r.error.message;
  ASSERT_EQ(r.rows, 4u);
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(r.labels[0], (std::vector<std::string>{"point", "conjugate", "footprint", "conjugate_footprint"}));
  for (std::size_t f = 1; f < cmd.fields.size(); ++f)
    for (std::size_t j = 0; j < rows.size(); ++j) {
      const float want = cell_value(rows[j][f]);
      const float got = r.column[f][j];
      ASSERT_TRUE(std::isnan(want) ? std::isnan(got) : got == want) << cmd.fields[f].name << " row " << j;
    }
  // The warning of the point near the CGM equator, with that point.
  ASSERT_FALSE(r.warnings.empty());
  EXPECT_EQ(r.warnings[0].first, 2u);
  EXPECT_NE(r.warnings[0].message.find("CGM equator"), std::string::npos) << r.warnings[0].message;
}

TEST(PointArrays, TheLowestFailingPointAndTheOption) {
  DipPoints p = dip_points(20000);
  p.columns[0][15000] = 95.0;
  p.columns[0][4321] = -91.0;
  p.columns[2][9000] = std::nan("");
  for (int threads : {1, 6}) {
    const ArrayResult r = evaluate("dip", p.columns, {}, threads);
    EXPECT_EQ(r.error.kind, ServiceError::Kind::point);
    EXPECT_EQ(r.error.index, 4321u);
    EXPECT_NE(r.error.message.find("latitude -91"), std::string::npos) << r.error.message;
  }
  p.columns[0][4321] = 0.0;
  const ArrayResult r = evaluate("dip", p.columns, {}, 6);
  EXPECT_EQ(r.error.kind, ServiceError::Kind::value);
  EXPECT_EQ(r.error.index, 9000u);
  EXPECT_EQ(kolve::services::find_command("dip")->options[static_cast<std::size_t>(r.error.option)].name,
            std::string("height"));
}

// The result columns are made without values and each range of points
// sets its own cells to missing before it evaluates them: a call of the
// same size right after another (whose block malloc hands back with the
// first call's numbers in it) must still give NaN for its failed point and
// the points after the failure on its range, the others' numbers intact;
// and the field columns an option leaves out (field's rates) are empty.
TEST(PointArrays, AFailedPointsCellsAreMissingInReusedMemory) {
  DipPoints p = dip_points(20000);
  for (int threads : {1, 6}) {
    SCOPED_TRACE(threads);
    const ArrayResult good = evaluate("dip", p.columns, {}, threads);
    ASSERT_EQ(good.error.kind, ServiceError::Kind::none);
    DipPoints bad = p;
    bad.columns[0][12345] = -91.0;
    const ArrayResult r = evaluate("dip", bad.columns, {}, threads);
    ASSERT_EQ(r.error.kind, ServiceError::Kind::point);
    ASSERT_EQ(r.error.index, 12345u);
    for (std::size_t f = 0; f < 4; ++f) {
      ASSERT_EQ(r.column[f].size(), 20000u);
      EXPECT_TRUE(std::isnan(r.column[f][12345])) << "field " << f;
      for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{12344}})
        EXPECT_EQ(std::bit_cast<std::uint32_t>(r.column[f][i]),
                  std::bit_cast<std::uint32_t>(good.column[f][i]))
            << "field " << f << " point " << i;
    }
  }
  const ArrayResult f = evaluate("field", {{10.0, 20.0}, {30.0, 40.0}, {0.0, 0.0}, {2010.0, 2010.0}}, {}, 1);
  ASSERT_EQ(f.error.kind, ServiceError::Kind::none);
  const kolve::services::Command& cmd = *kolve::services::find_command("field");
  for (std::size_t k = 0; k < cmd.fields.size(); ++k)
    EXPECT_EQ(f.column[k].size(), f.present[k] ? 2u : 0u) << cmd.fields[k].name;
  EXPECT_TRUE(f.present[0] && !f.present[cmd.fields.size() - 1]);
}

TEST(PointArrays, OneSubcommandDoesNotChangeAnother) {
  // dipole sets the frame up for its own year and day through recalc;
  // cgm's field-line mapping keeps the dipole year it set up itself.
  const std::vector<std::vector<double>> point = {{60.0}, {20.0}, {0.0}, {2010.0}};
  const ArrayResult before = evaluate("cgm", point, {}, 1);
  const ArrayResult dipole = evaluate("dipole", {{2015.0}, {200.0}}, {}, 1);
  ASSERT_EQ(dipole.error.kind, ServiceError::Kind::none);
  const ArrayResult after = evaluate("cgm", point, {}, 1);
  const auto rows = program_rows({"cgm"}, "60 20 0 2010\n");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(before.column[3][0], cell_value(rows[0][3]));
  EXPECT_EQ(after.column[3][0], cell_value(rows[0][3]));
}

TEST(PointArrays, StopsWhenAskedAndRunsAgain) {
  std::vector<std::vector<double>> cols(4);
  for (int i = 0; i < 2000; ++i) {
    cols[0].push_back(-70.0 + 0.07 * i);
    cols[1].push_back(20.0);
    cols[2].push_back(300.0);
    cols[3].push_back(2010.0);
  }
  const kolve::services::Command& cmd = *kolve::services::find_command("cgm");
  const kolve::services::Invocation inv = kolve::services::invocation_of(cmd, {}, 2, KOLVE_DATA_DIR);
  std::vector<const double*> values = {cols[0].data(), cols[1].data(), cols[2].data(), cols[3].data(), nullptr};
  const ArrayResult before = evaluate("cgm", {{60.0}, {20.0}, {300.0}, {2010.0}}, {}, 2);
  std::atomic<int> asked{0};
  const ArrayResult r = kolve::services::evaluate_arrays(inv, 2000, values, [&] { return ++asked < 3; });
  EXPECT_EQ(r.error.kind, ServiceError::Kind::cancelled);
  EXPECT_GE(asked.load(), 3);
  const ArrayResult again = evaluate("cgm", {{60.0}, {20.0}, {300.0}, {2010.0}}, {}, 2);
  EXPECT_EQ(again.error.kind, ServiceError::Kind::none);
  EXPECT_EQ(again.column[3][0], before.column[3][0]);
}

}  // namespace
