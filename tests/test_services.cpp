// The services on their own, without the program: the prepared context of
// a run, the registry's description of the outputs, the structured errors.
// This executable links the services library and not the program's, so it
// also shows that the services stand without it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "mainfield/field_model.h"
#include "services/command.h"
#include "services/point_arrays.h"
#include "services/rows.h"

namespace ks = kolve::services;

namespace {

// The cells of every row a point gives.
class Rows final : public ks::RowSink {
 public:
  std::vector<std::vector<ks::Cell>> rows;
  void row(std::span<const ks::Cell> cells) override { rows.emplace_back(cells.begin(), cells.end()); }
};

ks::OptionSetting text_setting(const ks::Command& cmd, const char* name, std::string text) {
  ks::OptionSetting s;
  s.option = cmd.index_of(name);
  s.text = std::move(text);
  return s;
}
ks::OptionSetting number_setting(const ks::Command& cmd, const char* name, double v) {
  ks::OptionSetting s;
  s.option = cmd.index_of(name);
  s.number = v;
  return s;
}

// foF2 .. B1 of one series row at a place and hour, through the context.
std::vector<float> series_row(const ks::Invocation& inv, const ks::Prepared& prepared, float lat,
                              float lon, float hour) {
  ks::Point p = inv.base;
  p.v[static_cast<std::size_t>(inv.cmd->index_of("lat"))] = {true, lat, 0};
  p.v[static_cast<std::size_t>(inv.cmd->index_of("lon"))] = {true, lon, 0};
  p.v[static_cast<std::size_t>(inv.cmd->index_of("hour"))] = {true, hour, 0};
  Rows rows;
  std::vector<std::string> warnings;
  ks::Emitter em(rows, warnings);
  inv.cmd->evaluate(inv, prepared, p, em);
  EXPECT_EQ(rows.rows.size(), 1u);
  std::vector<float> v;
  for (const ks::Cell& c : rows.rows.at(0)) v.push_back(c.r);
  return v;
}

}  // namespace

// Two runs of series prepared one after the other in one process keep
// their own contexts: the modified dip of --year 1960 must not leak into
// the run prepared before it with the year of the time of validity.
TEST(PreparedContext, TwoRunsInOneProcessKeepTheirOwn) {
  const ks::Command& cmd = *ks::find_command("series");
  kolve::set_coefficient_directory(KOLVE_DATA_DIR);
  const std::vector<ks::OptionSetting> common = {text_setting(cmd, "date", "20160523"),
                                                 text_setting(cmd, "time", "1200"),
                                                 text_setting(cmd, "dir", KOLVE_DATA_DIR)};
  std::vector<ks::OptionSetting> with_year = common;
  with_year.push_back(number_setting(cmd, "year", 1960.0));
  const ks::Invocation a = ks::invocation_of(cmd, common, 1, KOLVE_DATA_DIR);
  const ks::Invocation b = ks::invocation_of(cmd, with_year, 1, KOLVE_DATA_DIR);

  const std::shared_ptr<const ks::Prepared> pa = cmd.prepare_run(a);
  const std::vector<float> before = series_row(a, *pa, -11.95f, 283.13f, 6.0f);
  const std::shared_ptr<const ks::Prepared> pb = cmd.prepare_run(b);
  const std::vector<float> other = series_row(b, *pb, -11.95f, 283.13f, 6.0f);
  const std::vector<float> after = series_row(a, *pa, -11.95f, 283.13f, 6.0f);

  ASSERT_EQ(before.size(), 5u);
  for (std::size_t k = 0; k < before.size(); ++k) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(after[k]), std::bit_cast<std::uint32_t>(before[k])) << k;
  }
  // Near the dip equator 56 years of secular variation move the modified
  // dip by degrees, and foF2 with it: the second run is really another one.
  EXPECT_NE(other[1], before[1]);
  EXPECT_EQ(other[0], before[0]);  // the hour itself
}
