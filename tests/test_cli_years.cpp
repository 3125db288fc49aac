// The coefficient sets and years of every kolve subcommand: --model, the
// prepared sets, dates as years, years outside a generation and their
// warnings.
#include "cli_test_support.h"

namespace {

TEST_F(CliTest, ModelOptionOnEverySubcommandThatUsesAField) {
  wd_.copy_data({"KOLVE_foF2_COEFFS_20160523_1200.ASC", "KOLVE_hmF2_COEFFS_20160523_1200.ASC",
                 "KOLVE_B0in_COEFFS_20160523_1200.ASC", "KOLVE_B1in_COEFFS_20160523_1200.ASC"});
  // Every subcommand but the ephemeris reads the main field, the reference
  // field or the dipole axis; each takes --model, igrf14 by default.  The
  // years are ones where the generations differ (the 2016-2020 forecast of
  // the legacy set against the definitive 14th-generation values).
  const std::vector<std::pair<std::string, std::string>> uses = {
      {"dip", "dip --height 300 --lat 50.1 --lon 10.2 --year 2016.6"},
      {"field", "field --lat 50.1 --lon 10.2 --height 0 --year 2018.5"},
      {"lshell", "lshell --lat 60 --lon 20 --height 300 --year 2017"},
      {"cgm", "cgm --lat 60 --lon 20 --height 300 --year 2010"},
      {"refield", "refield --year 2010 --degree 10 --r 1 --colat 45 --lon 30"},
      {"dipole", "dipole --year 2010"},
      {"geodip", "geodip --lat 45 --lon 30 --year 2010"},
      {"series", "series --lat -11.95 --lon 283.13 --date 20160523 --time 1200 --hour 3"},
  };
  for (const kolve::services::Command* c : kolve::services::commands()) {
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
    for (const std::string sub : {"field --lat 50.1 --lon 10.2 --height 0", "dip --lat -11.95 --lon 283.13 --height 300"}) {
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

// One date grammar on the command line and on batch lines: 'T' or one
// blank, fractions of a second, Z and offsets, each the same instant as its
// plain UTC form; a fraction is part of the decimal year, which is rounded
// once to the float the model takes (formed here in double from the
// hand-counted day of the year).
TEST_F(CliTest, OneDateGrammarOnTheCommandLineAndInBatches) {
  struct Case {
    const char* text;
    std::string same;  // the same instant in a form read before
  };
  const std::vector<Case> cases = {
      {"2026-12-25 00:00:10", "2026-12-25T00:00:10"},
      {"2026-12-25T00:00:10Z", "2026-12-25T00:00:10"},
      {"2026-12-25T01:00:10+01:00", "2026-12-25T00:00:10"},
      {"2026-12-24T19:00:10-05:00", "2026-12-25T00:00:10"},
      {"2027-01-01T00:30+0100", "2026-12-31T23:30"},
      {"2026-12-25T00:00:10.000Z", "2026-12-25T00:00:10"},
      {"2026-12-25T00:00:10.5", fmt9(static_cast<float>(2026.0 + (358.0 + 10.5 / 86400.0) / 365.0))},
      {"2024-07-02 12:00:00.25+02:00",
       fmt9(static_cast<float>(2024.0 + (183.0 + (10.0 * 3600 + 0.25) / 86400.0) / 366.0))},
  };
  const std::string field = "field --lat 50.1 --lon 10.2 --height 0 --format csv --year ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const RunResult d = kolve_run(field + "'" + c.text + "'", wd_.path());
    const RunResult s = kolve_run(field + c.same, wd_.path());
    ASSERT_EQ(d.status, 0) << d.err;
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(d.out, s.out);
    // On a batch line, whether the values are separated by blanks or
    // commas, the date with its blank is one value.
    for (const char* sep : {" ", ","}) {
      const std::string line = std::string("50.1") + sep + "10.2" + sep + "0" + sep + c.text + "\n";
      const RunResult b = kolve_run("field --batch --format csv", wd_.path(), line);
      ASSERT_EQ(b.status, 0) << b.err;
      EXPECT_EQ(kolve::test::lines_of(b.out).at(1) + "\n", kolve::test::lines_of(s.out).at(1) + ",\n");
    }
    // The services of a calendar year take the year in UTC.
    const RunResult y = kolve_run(std::string("dipole --format csv --year '") + c.text + "'", wd_.path());
    ASSERT_EQ(y.status, 0) << y.err;
  }
  // The year of an instant is that of UTC: 2027-01-01T00:30+01:00 is in 2026.
  EXPECT_EQ(kolve_run("dipole --year 2027-01-01T00:30+01:00", wd_.path()).out,
            kolve_run("dipole --year 2026", wd_.path()).out);
  EXPECT_NE(kolve_run("dipole --year 2027-01-01T00:30+01:00", wd_.path()).out,
            kolve_run("dipole --year 2027", wd_.path()).out);
  // Two blanks make two values: the line is one value too long.
  const RunResult two = kolve_run("field --batch --format csv", wd_.path(), "50 10 0 2026-12-25  00:00:10\n");
  EXPECT_EQ(two.status, 1);
  EXPECT_NE(two.err.find("line 1: more than 4 values"), std::string::npos) << two.err;
  // dip has no default height: a line without one is an error row that
  // says which height is usual.
  const RunResult dip = kolve_run("dip --batch --format csv --year 2016.6", wd_.path(), "50 10\n50 10 300\n");
  EXPECT_EQ(dip.status, 1);
  EXPECT_EQ(kolve::test::lines_of(dip.err),
            std::vector<std::string>{"kolve: error: line 1: no value for height (give --height or put it on the "
                                     "line); 300 km is the usual height of the ionosphere's modified dip, 0 the "
                                     "Earth's surface"});
  EXPECT_EQ(kolve::test::lines_of(dip.out).at(2) + "\n",
            kolve::test::lines_of(kolve_run("dip --lat 50 --lon 10 --height 300 --year 2016.6 --format csv",
                                            wd_.path()).out).at(1) + ",\n");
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
      {1, "dip --height 300 --lat 1 --lon 2 --year 1899.99", "year 1899.98999 is outside 1900 to 2035 of the igrf14 main field"},
      {1, "field --lat 1 --lon 2 --height 0 --year 2035.01", "year 2035.01001 is outside 1900 to 2035 of the igrf14"},
      {1, "lshell --lat 1 --lon 2 --height 0 --year 2036-01-01", "year 2036 is outside 1900 to 2035 of the igrf14"},
      {0, "dip --height 300 --lat 1 --lon 2 --year 2035", nullptr},
      {0, "dip --height 300 --lat 1 --lon 2 --year 1900-01-01", nullptr},
      // legacy: 1935 to 2030.
      {1, "dip --height 300 --lat 1 --lon 2 --year 1934.9 --model legacy", "year 1934.90002 is outside 1935 to 2030 of the legacy main field"},
      {1, "dip --height 300 --lat 1 --lon 2 --year 2030.5 --model legacy", "year 2030.5 is outside 1935 to 2030 of the legacy"},
      {0, "dip --height 300 --lat 1 --lon 2 --year 2030 --model legacy", nullptr},
      // Reference field and dipole axis: igrf14 1900 to 2035, legacy 1890 to 2025.
      {1, "refield --year 2036 --degree 10 --r 1 --colat 0 --lon 0", "year 2036 is outside 1900 to 2035 of the igrf14 reference field"},
      {1, "refield --year 1899.5 --degree 10 --r 1 --colat 0 --lon 0", "year 1899 is outside 1900 to 2035 of the igrf14 reference field"},
      {0, "refield --year 1890 --degree 10 --r 1 --colat 0 --lon 0 --model legacy", nullptr},
      {1, "cgm --lat 60 --lon 20 --height 300 --year 2026 --model legacy", "year 2026 is outside 1890 to 2025 of the legacy reference field"},
      {1, "dipole --year 2040-03-01", "year 2040 is outside 1900 to 2035 of the igrf14 dipole coefficients"},
      {1, "geodip --lat 1 --lon 2 --year 1889 --model legacy", "year 1889 is outside 1890 to 2025 of the legacy dipole"},
      {1, "dipole --year -1e30", "year -2147483648 is outside 1900 to 2035"},
      // Texts that are no year or no date: a wrong command line.
      {2, "dip --height 300 --lat 1 --lon 2 --year 2026-02-29", "--year: '2026-02-29' is not a date: day 29 is outside 1 to 28"},
      {2, "dip --height 300 --lat 1 --lon 2 --year 2026-13-01", "--year: '2026-13-01' is not a date: month 13 is outside 1 to 12"},
      {2, "cgm --lat 1 --lon 2 --height 0 --year 2026-12-24T24:00", "--year: '2026-12-24T24:00' is not a date: hour 24"},
      {2, "dipole --year 2026-12-24Z", "--year: '2026-12-24Z' is not a date"},
      {0, "dipole --year 2026-12-24T06:30:15.5", nullptr},  // a fraction of a second is a date too
      {2, "dipole --year 2026-1-5", "--year: '2026-1-5' is not a date"},
      {1, "refield --year 20261224 --degree 1 --r 1 --colat 0 --lon 0", "year 20261224 is outside 1900 to 2035"},
      {2, "field --lat 1 --lon 2 --height 0 --year 2016,5", "--year: '2016,5' is not a decimal year or a date"},
      {2, "dip --height 300 --lat 1 --lon 2 --year nan", "--year: 'nan' is not a decimal year or a date"},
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
  const RunResult b = kolve_run("dip --height 300 --batch --format csv", wd_.path(),
                                "1 2 0 2016.6\n1 2 0 2040\n1 2 0 2016-02-30\n1 2 0 2016-08-07\n");
  EXPECT_EQ(b.status, 1);
  const auto rows = csv_rows(b.out);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1][4].rfind("line 2: year 2040 is outside 1900 to 2035 of the igrf14 main field", 0), 0u) << rows[1][4];
  EXPECT_EQ(rows[2][4].rfind("line 3: value 4 (year): '2016-02-30' is not a date: day 30 is outside 1 to 29", 0), 0u)
      << rows[2][4];
  EXPECT_EQ(rows[3][4], "");
}

TEST_F(CliTest, WarningsForExtrapolatedAndClampedYears) {
  // One point outside its generation's coefficients: one line naming the
  // count, the kind, the generation and what was done.
  struct Case {
    std::string args;
    const char* warning;
  };
  const std::vector<Case> cases = {
      {"dip --height 300 --lat 1 --lon 2 --year 2024.5 --model legacy",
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
  for (const char* args : {"dip --height 300 --lat 1 --lon 2 --year 2030", "dip --height 300 --lat 1 --lon 2 --year 1900",
                           "dip --height 300 --lat 1 --lon 2 --year 2020 --model legacy",
                           "refield --year 2030.99 --degree 10 --r 1 --colat 45 --lon 0",
                           "dipole --year 2015-12-31T23:59:59 --model legacy"}) {
    SCOPED_TRACE(args);
    const RunResult r = kolve_run(args, wd_.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }

  // A batch: one line per kind after all the rows, with the number of
  // points of that kind whatever their distinct years and the line of the
  // first of them, the same for every thread count.  Years past the secular variation of both kinds of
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
       {"kolve: warning: 12 points: year after 2030 of igrf14: the field is extrapolated with the 2025-2030 secular "
        "variation; first at line 1"}},
      {"lshell --batch --model legacy", legacy,
       {"kolve: warning: 3 points: year before 1945 of legacy: the field is extrapolated back from the 1945-1950 "
        "coefficients; first at line 1",
        "kolve: warning: 7 points: year after 2020 of legacy: the field is extrapolated with the 2015-2020 secular "
        "variation; first at line 4"}},
      {"refield --batch --degree 10 --r 1 --colat 45 --lon 0 --model legacy", "2020\n2020\n2021\n2010\n1895.5\n",
       {"kolve: warning: 1 point: year before 1900 of the legacy reference field: computed for 1900; first at line 5",
        "kolve: warning: 3 points: year after 2015 of the legacy reference field: computed for 2015; first at line 1"}},
      {"dipole --batch", "2031\n2035 100\n2030\n2034-05-01\n",
       {"kolve: warning: 3 points: year after 2030 of the igrf14 dipole coefficients: computed for 2030; first at line 1"}},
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
  // (and, at the end, the count of points whose CGM answer is written as
  // missing, this one among them)
  ASSERT_EQ(nerr.size(), 2u) << n.err;
  EXPECT_EQ(nerr[0], "kolve: warning: WARNING - No calculations within +/-0.1 degree near CGM equator");
  EXPECT_EQ(nerr[1].rfind("kolve: warning: 1 point: no dependable CGM coordinates", 0), 0u) << nerr[1];
  EXPECT_FALSE(std::filesystem::exists(wd_.path() / "kolve_messages.txt"));
  std::string many;
  for (int i = 0; i < 40; ++i) many += (i % 2 == 0 ? "0.05 0\n" : "60 20\n");
  const RunResult b1 = kolve_run("cgm --inverse --batch --height 300 --year 2010 --threads 1", wd_.path(), many);
  const RunResult b8 = kolve_run("cgm --inverse --batch --height 300 --year 2010 --threads 8", wd_.path(), many);
  EXPECT_EQ(b1.status, 0);
  EXPECT_EQ(b1.err, b8.err);
  EXPECT_EQ(b1.out, b8.out);
  const auto berr = kolve::test::lines_of(b1.err);
  ASSERT_EQ(berr.size(), 21u) << b1.err;
  EXPECT_EQ(berr[0], "kolve: warning: line 1: WARNING - No calculations within +/-0.1 degree near CGM equator");
  EXPECT_EQ(berr[19].rfind("kolve: warning: line 39: ", 0), 0u) << berr[19];
  EXPECT_EQ(berr[20].rfind("kolve: warning: 20 points: no dependable CGM coordinates", 0), 0u) << berr[20];
  EXPECT_NE(berr[20].find("; first at line 1"), std::string::npos) << berr[20];
  EXPECT_FALSE(std::filesystem::exists(wd_.path() / "kolve_messages.txt"));
  const RunResult quiet = kolve_run("cgm --lat 60 --lon 20 --height 300 --year 2010", wd_.path());
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

}  // namespace
