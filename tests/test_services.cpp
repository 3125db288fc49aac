// The services on their own, without the program: the prepared context of
// a run, the registry's description of the outputs, the structured errors.
// This executable links the services library and not the program's, so it
// also shows that the services stand without it.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "mainfield/field_model.h"
#include "services/command.h"
#include "services/errors.h"
#include "services/point_arrays.h"
#include "services/point_diagnostics.h"
#include "services/rows.h"
#include "services/times.h"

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

// Every kind of failure reaches the caller as one structured error naming
// the option and the lowest failing point, whichever code raised it: the
// value conversion, a shared range check that knows only its quantity, a
// kernel's own check, the year check of the field model, a run-wide check.
TEST(ServiceErrors, NameTheOptionAndThePoint) {
  using Kind = ks::ServiceError::Kind;
  struct Case {
    const char* command;
    std::vector<std::pair<const char*, double>> settings;  // run-wide numbers
    std::vector<const char*> flags;
    std::vector<std::pair<const char*, std::vector<double>>> points;
    Kind kind;
    const char* option;  // nullptr: none
    std::size_t index;
    const char* words;   // in the message
  };
  const std::vector<Case> cases = {
      {"dip", {}, {}, {{"lat", {0, 95, 100}}, {"lon", {0, 0, 0}}, {"height", {300, 300, 300}}, {"year", {2000, 2000, 2000}}},
       Kind::point, "lat", 1, "latitude 95 is outside -90 to 90"},
      {"cgm", {}, {"inverse"}, {{"lat", {10, -91}}, {"lon", {0, 0}}, {"height", {0, 0}}, {"year", {2010, 2010}}},
       Kind::point, "lat", 1, "CGM latitude -91"},
      {"field", {}, {}, {{"lat", {0, 0}}, {"lon", {0, 0}}, {"height", {0, -200}}, {"year", {2000, 2000}}},
       Kind::point, "height", 1, "below -100 km"},
      {"dip", {}, {}, {{"lat", {0, 0}}, {"lon", {0, 0}}, {"height", {300, 300}}, {"year", {1800, 2000}}},
       Kind::point, "year", 0, "year 1800 is outside"},
      {"sun", {}, {}, {{"year", {2016, 2016}}, {"doy", {1, 400}}, {"hour", {0, 0}}},
       Kind::point, "doy", 1, "day of year 400"},
      {"sun", {}, {}, {{"year", {2016}}, {"doy", {1}}, {"hour", {0}}, {"minute", {61}}},
       Kind::point, "minute", 0, "minute 61"},
      {"refield", {}, {}, {{"year", {2010, 2010}}, {"degree", {10, 10}}, {"r", {1, 0}}, {"colat", {45, 45}}, {"lon", {0, 0}}},
       Kind::point, "r", 1, "distance r 0"},
      {"refield", {}, {}, {{"year", {2010}}, {"degree", {10}}, {"r", {1}}, {"colat", {181}}, {"lon", {0}}},
       Kind::point, "colat", 0, "colatitude 181"},
      {"field", {}, {}, {{"lat", {0, 1e39}}, {"lon", {0, 0}}, {"height", {0, 0}}, {"year", {2000, 2000}}},
       Kind::value, "lat", 1, "not a finite number"},
      {"lshell", {{"step", 1e-6}}, {}, {{"lat", {0}}, {"lon", {0}}, {"year", {2000}}},
       Kind::usage, "step", 0, "--step:"},
      {"dip", {}, {}, {{"lat", {0}}, {"lon", {0}}, {"height", {300}}}, Kind::point, "year", 0, "no value for year"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + std::string(" ") + c.words);
    const ks::Command& cmd = *ks::find_command(c.command);
    std::vector<ks::OptionSetting> settings;
    for (const auto& [name, v] : c.settings) settings.push_back(number_setting(cmd, name, v));
    for (const char* name : c.flags) {
      ks::OptionSetting s;
      s.option = cmd.index_of(name);
      s.on = true;
      settings.push_back(s);
    }
    const ks::Invocation inv = ks::invocation_of(cmd, settings, 2, KOLVE_DATA_DIR);
    std::vector<const double*> values(cmd.options.size(), nullptr);
    std::size_t n = 0;
    for (const auto& [name, v] : c.points) {
      ASSERT_GE(cmd.index_of(name), 0) << name;
      values[static_cast<std::size_t>(cmd.index_of(name))] = v.data();
      n = v.size();
    }
    const ks::ArrayResult r = ks::evaluate_arrays(inv, n, values);
    EXPECT_EQ(r.error.kind, c.kind) << r.error.message;
    const int want = c.option != nullptr ? cmd.index_of(c.option) : -1;
    EXPECT_EQ(r.error.option, want) << r.error.message;
    if (c.kind != Kind::usage) {
      EXPECT_EQ(r.error.index, c.index);
    }
    EXPECT_NE(r.error.message.find(c.words), std::string::npos) << r.error.message;
  }
}

// A usage error of the call itself (a value that does not fit its option)
// names the option too.
TEST(ServiceErrors, CallSettingsNameTheirOption) {
  const ks::Command& cmd = *ks::find_command("field");
  try {
    (void)ks::invocation_of(cmd, {text_setting(cmd, "model", "igrf13")}, 1, KOLVE_DATA_DIR);
    FAIL() << "igrf13 accepted";
  } catch (const ks::UsageError& e) {
    EXPECT_EQ(e.option(), cmd.index_of("model"));
  }
  try {
    (void)ks::invocation_of(cmd, {number_setting(cmd, "height", 1e39)}, 1, KOLVE_DATA_DIR);
    FAIL() << "1e39 accepted";
  } catch (const ks::UsageError& e) {
    EXPECT_EQ(e.option(), cmd.index_of("height"));
  }
}

namespace {
// An independent reckoning of the civil date of a day count (the era
// arithmetic of 400-year cycles counted from 1 March), for checking the
// services' conversion built on the library's calendar.
void reference_civil(std::int64_t z, std::int64_t& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<std::int64_t>(z - era * 146097);
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  if (m <= 2) ++y;
}
}  // namespace

// Every day from 0001-01-01 to 9999-12-31 (and a stretch before year 1):
// the instant of its midnight gives its date, and the date gives back its
// day count.
TEST(Calendar, InstantsAndDayCountsAgreeWithAnIndependentReckoning) {
  constexpr std::int64_t kDay = 86400LL * 1000000LL;
  long mismatches = 0;
  for (std::int64_t z = -719162 - 3000; z <= 2932896; ++z) {
    std::int64_t y = 0;
    int m = 0, d = 0;
    reference_civil(z, y, m, d);
    const kolve::DateTime t = ks::date_time_of_instant(z * kDay);
    if ((t.year != y || t.month != m || t.day != d || t.hour != 0) && ++mismatches <= 5)
      ADD_FAILURE() << "day " << z << ": " << t.year << "-" << t.month << "-" << t.day << ", expected "
                    << y << "-" << m << "-" << d;
    if (ks::days_from_civil(static_cast<int>(y), m, d) != z && ++mismatches <= 5)
      ADD_FAILURE() << "days_from_civil of day " << z;
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(Calendar, TimeOfDayOfAnInstant) {
  struct Case {
    std::int64_t us;
    kolve::DateTime want;
  };
  const Case cases[] = {
      {0, {1970, 1, 1, 0, 0, 0}},
      {-1, {1969, 12, 31, 23, 59, 59}},  // a microsecond before: the second it lies in
      {951825599999999, {2000, 2, 29, 11, 59, 59}},
      {1464004800000000, {2016, 5, 23, 12, 0, 0}},
      {253402300799000000, {9999, 12, 31, 23, 59, 59}},
      {-62135596800000000, {1, 1, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const kolve::DateTime t = ks::date_time_of_instant(c.us);
    EXPECT_EQ((std::array{t.year, t.month, t.day, t.hour, t.minute, t.second}),
              (std::array{c.want.year, c.want.month, c.want.day, c.want.hour, c.want.minute, c.want.second}))
        << c.us;
  }
}

// The cgm kernel hands the library the point's collecting sink: the events
// of a CGM latitude on the CGM equator and of one in the equatorial gap
// become the warnings the program has always written for them, with the
// batch line; nothing is collected for a point far from the equator.
TEST(PointDiagnostics, CgmKernelEventsBecomeTheWarnings) {
  const ks::Command& cmd = *ks::find_command("cgm");
  struct Case {
    const char* model;
    double year, lat, lon;
    const char* warning;  // "" for none
  };
  const Case cases[] = {
      {"igrf14", 2020, 0.05, 10.0,
       "line 7: WARNING - No calculations within +/-0.1 degree near CGM equator"},
      {"legacy", 2010, 2.0, 90.0,
       "line 7: WARNING - Selected CGM_Lat.=  2.00 is too close to geomagnetic equator where CGM "
       "coordinates are not defined"},
      {"igrf14", 2020, 60.0, 10.0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    std::vector<ks::OptionSetting> settings = {
        number_setting(cmd, "lat", c.lat), number_setting(cmd, "lon", c.lon),
        number_setting(cmd, "height", 300.0), number_setting(cmd, "year", c.year),
        text_setting(cmd, "model", c.model)};
    ks::OptionSetting inverse;
    inverse.option = cmd.index_of("inverse");
    inverse.on = true;
    settings.push_back(inverse);
    const ks::Invocation inv = ks::invocation_of(cmd, settings, 1, KOLVE_DATA_DIR);
    const std::shared_ptr<const ks::Prepared> prepared = cmd.prepare_run(inv);
    Rows rows;
    std::vector<std::string> warnings;
    ks::PointDiagnostics diagnostics;
    ks::Emitter em(rows, warnings, &diagnostics);
    ks::Point p = inv.base;
    cmd.evaluate(inv, *prepared, p, em);
    EXPECT_EQ(rows.rows.size(), 4u);
    EXPECT_TRUE(warnings.empty());  // the kernel's own: none
    diagnostics.take_warnings(warnings, 7);
    if (c.warning[0] == '\0') {
      EXPECT_TRUE(warnings.empty());
      continue;
    }
    ASSERT_FALSE(warnings.empty());
    for (const std::string& w : warnings) EXPECT_EQ(w, c.warning);
  }
}
