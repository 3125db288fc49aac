// The kolve program as a user runs it, what all subcommands share: batches
// and threads, bad input, the data directory, times and longitudes as users
// write them, version, manual page and completion, numbers and help.
#include "cli_test_support.h"

namespace {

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
    const std::string args = std::string("dip --height 300 --batch --format ") + format;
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
  const RunResult r = kolve_run("dip --height 300 --batch --format json --year 2016.6 --model legacy", wd_.path(), in);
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
      {2, "unknown option", "dip --height 300 --lat 1 --lon 2 --year 2016 --bogus 3"},
      {2, "trailing junk", "dip --height 300 --lat 12abc --lon 2 --year 2016"},
      {2, "nan", "dip --height 300 --lat nan --lon 2 --year 2016"},
      {2, "inf", "field --lat 1 --lon inf --height 0 --year 2016"},
      {2, "negative infinity", "dip --height 300 --lat 1 --lon 2 --year -inf"},
      {2, "overflow", "dip --height 300 --lat 1 --lon 1e39 --year 2016"},
      {2, "empty number", "dip --height 300 --lat '' --lon 2 --year 2016"},
      {2, "hexadecimal", "dip --height 300 --lat 0x10 --lon 2 --year 2016"},
      {2, "missing value", "dip --height 300 --lon 2 --year 2016 --lat"},
      {2, "missing option", "dip --height 300 --lat 1 --lon 2"},
      {1, "latitude above 90", "dip --height 300 --lat 90.5 --lon 2 --year 2016"},
      {1, "latitude below -90", "cgm --lat -91 --lon 2 --height 300 --year 2010"},
      {1, "height below -100 km", "field --lat 1 --lon 2 --height -101 --year 2016"},
      {2, "height nan", "lshell --lat 1 --lon 2 --height nan --year 2016"},
      {1, "height beyond the magnetosphere", "dip --lat 1 --lon 2 --height 3e38 --year 2016"},
      {2, "integer option with decimals", "sun --year 2016.5 --doy 1 --hour 0"},
      {1, "missing data file", "dip --height 300 --lat 1 --lon 2 --year 2016 --data " + e},
      {2, "data directory missing", "dip --height 300 --lat 1 --lon 2 --year 2016 --data /nonexistent/kolve"},
      {1, "field model year far out", "dip --height 300 --lat 1 --lon 2 --year 1900 --model legacy"},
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
      {2, "format", "dip --height 300 --lat 1 --lon 2 --year 2016 --format xml"},
      {2, "threads", "dip --height 300 --batch --threads 0"},
      {1, "input file missing", "dip --height 300 --input /nonexistent/points.txt"},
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
  cases.push_back({1, "truncated field-model file", "dip --height 300 --lat 1 --lon 2 --year 2016 --model legacy --data " + b});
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

TEST_F(CliTest, DataDirectoryFromOptionEnvironmentOrBuildTree) {
  kolve::test::ScopedWorkDir empty;
  const std::string env = "KOLVE_DATA='" + empty.path().string() + "' ";
  const std::string bin = "'" + kolve_bin() + "' ";
  const std::string point = " --lat 1 --lon 2 --height 300 --year 2016.6 --format csv --model legacy";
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

// Longitudes on the command line and in batches: a far-out value names the
// same place as its equivalent in 0..360 (bit for bit), values the library
// takes as they are stay as they are, and every CGM longitude is written
// from 0 to 360, the point's own too.
TEST_F(CliTest, LongitudesNormalisedBeforeUse) {
  struct Same {
    std::string a, b;
  };
  const std::vector<Same> same = {
      {"dip --height 300 --lat -11.95 --lon 1e10 --year 2016.6", "dip --height 300 --lat -11.95 --lon 280 --year 2016.6"},
      {"field --lat 50 --lon -1e10 --height 0 --year 2016.6", "field --lat 50 --lon 80 --height 0 --year 2016.6"},
      {"lshell --lat 60 --lon 36000020 --height 300 --year 2010.5",
       "lshell --lat 60 --lon 20 --height 300 --year 2010.5"},
      {"refield --year 2010 --degree 10 --r 1 --colat 45 --lon 3630", "refield --year 2010 --degree 10 --r 1 --colat 45 --lon 30"},
      {"geodip --lat 45 --lon -3570 --year 2010", "geodip --lat 45 --lon 30 --year 2010"},
      {"cgm --lat 60 --lon 3600000020 --height 300 --year 2010", "cgm --lat 60 --lon 20 --height 300 --year 2010"},
      // 3e38 by the remainder of its double, not of its float.
      {"dip --height 300 --lat 10 --lon 3e38 --year 2016.6",
       "dip --height 300 --lat 10 --lon " + fmt9(static_cast<float>(std::fmod(3e38, 360.0))) + " --year 2016.6"},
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
  const RunResult b = kolve_run("dip --height 300 --batch --format csv --year 2016.6", wd_.path(), "-11.95 1e10\n-11.95,280\n");
  ASSERT_EQ(b.status, 0) << b.err;
  const auto lines = kolve::test::lines_of(b.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], lines[2]);
  // The echo columns show the longitude as used.
  const RunResult e = kolve_run("dip --height 300 --batch --echo --format csv --year 2016.6", wd_.path(), "-11.95 1e10\n");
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
    EXPECT_EQ(kolve_run(std::string("dip --height 300 --lat 1 --year 2016 --lon ") + bad, wd_.path()).status, 2);
  }
  // CGM rows: the point's own longitude (and with --inverse its CGM
  // longitude) written in 0..360 like the computed ones; the values are
  // those of the routine, which echoes -160 as given.
  for (const bool inverse : {false, true}) {
    SCOPED_TRACE(inverse ? "inverse" : "forward");
    const RunResult r = kolve_run(std::string("cgm --geocentric --lat 60 --lon -160 --height 300 --year 2010 --format csv --model legacy") +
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
  const RunResult t = kolve_run("dip --height 300 --lat 1e-50 --lon 10 --year 2016.6 --format csv", wd_.path());
  const RunResult z = kolve_run("dip --height 300 --lat 0 --lon 10 --year 2016.6 --format csv", wd_.path());
  ASSERT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(t.out, z.out);
}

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
  for (const kolve::services::Command* c : kolve::services::commands()) {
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
    EXPECT_EQ(kolve::services::parse_real(c.text, v), c.ok);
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
    EXPECT_EQ(kolve::services::parse_int(c.text, v), c.ok);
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
    if (kolve::services::format_real(f) != fmt9(f) && ++differ <= 5)
      ADD_FAILURE() << "format_real gives " << kolve::services::format_real(f) << ", %.9g " << fmt9(f);
  }
  EXPECT_EQ(differ, 0);
  // Nine significant digits read back as the same float.
  for (float v : {0.1f, -11.95f, 283.13f, 1.0e-7f, 3.40282347e38f, 16777217.0f, 2016.6f}) {
    const std::string s = kolve::services::format_real(v);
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
    EXPECT_EQ(kolve::services::parse_longitude(c.text, v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
  // The double nearest 3e38, reduced exactly: an independent long double
  // remainder of the same binary value (not of the float nearest 3e38).
  float big = 0.0f;
  ASSERT_TRUE(kolve::services::parse_longitude("3e38", big));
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
    const float got = kolve::services::longitude_0_360(o.in);
    EXPECT_EQ(got, o.out);
    EXPECT_FALSE(std::signbit(got));
  }
  EXPECT_TRUE(std::isnan(kolve::services::longitude_0_360(std::nanf(""))));
}

TEST_F(CliTest, HelpDocumentsEverySubcommandAndOption) {
  const RunResult top = kolve_run("--help", wd_.path());
  ASSERT_EQ(top.status, 0);
  for (const kolve::services::Command* c : kolve::services::commands()) {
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
