// kolve series as a user runs it: the KolveReader report, the default year,
// many times of validity, the hint for a missing KOLVE file.
#include "cli_test_support.h"

namespace {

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

}  // namespace
