// The KolveReader program as a user runs it: the report's layout, its values
// against an independent evaluation, and the outcome of every kind of bad
// input (standard output, standard error, exit status).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "port/readkolvecof.h"
#include "port/dip.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using kolve::test::lines_of;
using kolve::test::RunResult;
using kolve::test::ScopedWorkDir;

const char* kKolveFiles[4] = {
    "KOLVE_foF2_COEFFS_20160523_1200.ASC", "KOLVE_hmF2_COEFFS_20160523_1200.ASC",
    "KOLVE_B0in_COEFFS_20160523_1200.ASC", "KOLVE_B1in_COEFFS_20160523_1200.ASC"};

// The last line on standard error when an input file was not found.
const char* const kDataDirectoryHint =
    "KolveReader: (run KolveReader in the directory that holds its data files, such as data/)";

RunResult run_reader(const fs::path& dir, const std::string& args = "") {
  const fs::path exe = kolve::test::binary_dir() / "src/KolveReader/KolveReader";
  return kolve::test::run_command("'" + exe.string() + "'" + args, dir);
}

// The text of a file, line by line, changed by f and written back.
void edit_lines(const ScopedWorkDir& dir, const std::string& name,
                const std::function<void(std::vector<std::string>&)>& f) {
  std::vector<std::string> lines = lines_of(dir.read_file(name));
  f(lines);
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  dir.write_file(name, text);
}

// Index (0-based) of the "# END_HEADER" record of a KOLVE file.
std::size_t end_of_header(const std::vector<std::string>& lines) {
  for (std::size_t n = 0; n < lines.size(); ++n) {
    if (lines[n].rfind("# END_HEADER", 0) == 0) return n;
  }
  ADD_FAILURE() << "no end of header";
  return 0;
}

// The report of a normal run, made once.
const RunResult& normal_run() {
  static const RunResult r = [] {
    ScopedWorkDir dir;
    dir.copy_data();
    return run_reader(dir.path());
  }();
  return r;
}

// The map series straight from its definition, in double precision: the sum
// over the 76 spatial functions (1; sin(mu)^p, p = 1..11; for longitude order
// k = 1..8 and p = 0..nq(k) the pair sin(mu)^p cos(lat)^k cos(k lon), ...
// sin(k lon)) of their weights, each the constant, six harmonics of
// T = 15 hour - 180 degrees and the trend in minutes 60 (hour - tov) + 720.
double series(const std::array<float, 1064>& c, double mu, double lat, double lon, double hour,
              double tov) {
  const double deg = 3.14159265358979323846 / 180.0;
  const double t = (15.0 * hour - 180.0) * deg, xmin = 60.0 * (hour - tov) + 720.0;
  auto weight = [&](int i) {
    double a = c[static_cast<std::size_t>((i - 1) * 13)];
    for (int h = 1; h <= 6; ++h) {
      a += double(c[static_cast<std::size_t>((i - 1) * 13 + 2 * h - 1)]) * std::sin(h * t) +
           double(c[static_cast<std::size_t>((i - 1) * 13 + 2 * h)]) * std::cos(h * t);
    }
    return a + double(c[static_cast<std::size_t>(988 + i - 1)]) * xmin;
  };
  const int nq[9] = {11, 11, 8, 4, 1, 0, 0, 0, 0};
  const double sm = std::sin(mu * deg), cl = std::cos(lat * deg);
  int i = 1;
  double v = weight(1);
  for (int p = 1; p <= nq[0]; ++p) v += std::pow(sm, p) * weight(++i);
  for (int k = 1; k <= 8; ++k) {
    for (int p = 0; p <= nq[k]; ++p) {
      const double f = std::pow(sm, p) * std::pow(cl, k);
      v += f * std::cos(k * lon * deg) * weight(++i);
      v += f * std::sin(k * lon * deg) * weight(++i);
    }
  }
  EXPECT_EQ(i, 76);
  return v;
}

const std::vector<std::string> kHeader = {
    " # Kolve Ionospheric Mapping Service (KIMS)",
    " # https://kolve.example.org",
    " #",
    " # Kinetic Observation-based Layer Variability Estimate (KOLVE)",
    " #",
    " # KolveReader Example V1.0 by the KolveReader developers ------",
    " #",
    // Text, separator, then the 32-bit latitude and longitude as 16-column
    // free-form reals (9 significant digits), one blank between them.
    " # Location (lat, lon):  -11.9499998       283.130005    ",
    // Text, separator, two integers right-aligned in 11 columns.
    " # Time of validity   :    20160523        1200",
    " #",
    " # [KOLVE is computed for TOV]",
    " # [Values before TOV are KOLVE backcast]",
    " # [Backcast values match 24hs of measurements before TOV]",
    " # [Values after TOV are KOLVE short-term forecast]",
    " # [All HOUR values are UT relative to 00:00]",
    " # [Negative HOUR crosses the day boundary; -2 means 22UT]",
    " #",
    " # ____HOUR__      _____foF2__      _____hmF2__       ______B0__       ______B1__ ",
};

TEST(Report, LayoutOfTheExampleRun) {
  const RunResult& r = normal_run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 18u + 117u);
  for (std::size_t n = 0; n < 18; ++n) EXPECT_EQ(lines[n], kHeader[n]) << "header line " << n + 1;
  EXPECT_EQ(lines[7].size(), 57u);
  EXPECT_EQ(lines[8].size(), 47u);
  ASSERT_EQ(lines[17].size(), 82u);
  // Each title ends in the last number column of its field (columns 1-based).
  const struct {
    const char* title;
    std::size_t first, last;
  } titles[] = {{"____HOUR__", 4, 13},
                {"_____foF2__", 20, 30},
                {"_____hmF2__", 37, 47},
                {"______B0__", 55, 64},
                {"______B1__", 72, 81}};
  for (const auto& t : titles) {
    EXPECT_EQ(lines[17].find(t.title), t.first - 1) << t.title;
    EXPECT_EQ(t.first + std::string(t.title).size() - 1, t.last);
  }

  for (int k = 0; k < 117; ++k) {
    const std::string& row = lines[18 + static_cast<std::size_t>(k)];
    SCOPED_TRACE("row " + std::to_string(k + 1) + ": " + row);
    ASSERT_EQ(row.size(), 85u);
    EXPECT_EQ(row[0], ' ');
    for (std::size_t col : {18u, 35u, 52u, 69u}) EXPECT_EQ(row[col - 1], ' ') << "column " << col;
    // Each number fills the first 12 columns of its 16, 4 blanks follow.
    for (std::size_t first : {2u, 19u, 36u, 53u, 70u}) {
      EXPECT_EQ(row.substr(first + 11, 4), "    ");
      EXPECT_NE(row[first + 10], ' ');
    }
    EXPECT_EQ(std::strtod(row.substr(1, 12).c_str(), nullptr), -12.0 + 0.25 * k);
  }
  // The hour column's texts: 7, 8 or 9 decimals for 9 significant digits.
  const struct {
    int row;
    const char* text;
  } hours[] = {{1, " -12.0000000"},  {9, " -10.0000000"},  {10, " -9.75000000"},
               {46, "-0.750000000"}, {47, "-0.500000000"}, {48, "-0.250000000"},
               {49, "  0.00000000"}, {50, " 0.250000000"}, {53, "  1.00000000"},
               {89, "  10.0000000"}, {117, "  17.0000000"}};
  for (const auto& h : hours) {
    EXPECT_EQ(lines[17 + static_cast<std::size_t>(h.row)].substr(1, 12), h.text) << "row " << h.row;
  }
}

TEST(Report, ValuesMatchAnIndependentEvaluation) {
  const RunResult& r = normal_run();
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 135u);

  // The modified dip the library gives for the place, and the four sets.
  ScopedWorkDir dir;
  dir.copy_data();
  float dec = 0, dip = 0, dipl = 0, modip = 0;
  kolve::igrf_dip(-11.95f, 283.13f, 2016.6f, 300.0f, dec, dip, dipl, modip);
  ASSERT_GT(modip, -30.0f);
  ASSERT_LT(modip, 30.0f);
  std::array<std::array<float, 1064>, 4> sets{};
  for (int isel = 0; isel < 4; ++isel) {
    ASSERT_TRUE(kolve::readkolvecof(isel, 20160523, 1200, 1064, sets[static_cast<std::size_t>(isel)]));
  }
  for (int k = 0; k < 117; ++k) {
    const std::string& row = lines[18 + static_cast<std::size_t>(k)];
    const double hour = -12.0 + 0.25 * k;
    for (std::size_t p = 0; p < 4; ++p) {
      SCOPED_TRACE("hour " + std::to_string(hour) + " parameter " + std::to_string(p + 1));
      const double got = std::strtod(row.substr(18 + 17 * p, 16).c_str(), nullptr);
      const double want = series(sets[p], modip, -11.95f, 283.13f, hour, 12.0);
      EXPECT_NEAR(got, want, 1e-6 * std::fabs(want));
    }
  }
}

TEST(Report, ArgumentsAreIgnored) {
  ScopedWorkDir dir;
  dir.copy_data();
  const RunResult r = run_reader(dir.path(), " --help -x 42");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, normal_run().out);
  EXPECT_EQ(r.err, "");
}

TEST(Report, MissingCoefficientFileGivesMessageReportAndStatus3) {
  ScopedWorkDir dir;
  dir.copy_data();
  fs::remove(dir.path() / kKolveFiles[1]);
  const RunResult r = run_reader(dir.path());
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, std::string(kDataDirectoryHint) + "\n");
  const std::string name = kKolveFiles[1];
  const std::string message =
      "\n\n\n\n The file " + name + std::string(100 - name.size(), ' ') + " is not in your directory.\n";
  ASSERT_EQ(r.out.substr(0, message.size()), message);
  const std::vector<std::string> got = lines_of(r.out.substr(message.size()));
  const std::vector<std::string> normal = lines_of(normal_run().out);
  ASSERT_EQ(got.size(), normal.size());
  for (std::size_t n = 0; n < 18; ++n) EXPECT_EQ(got[n], normal[n]);
  // The hmF2 column comes from an all-zero set; the others are unchanged.
  for (std::size_t n = 18; n < got.size(); ++n) {
    EXPECT_EQ(got[n].substr(35, 16), "  0.00000000    ") << got[n];
    EXPECT_EQ(got[n].substr(0, 35), normal[n].substr(0, 35));
    EXPECT_EQ(got[n].substr(51), normal[n].substr(51));
  }
}

TEST(Report, BadInputOutcomes) {
  enum class Out { empty, normal, missing };  // missing: the message, then a report
  struct Case {
    const char* what;
    std::function<void(ScopedWorkDir&)> spoil;
    int status;
    Out out;
    std::vector<std::string> err_has;  // empty: nothing on standard error
    bool hint = false;  // the data-directory hint follows the message
  };
  const std::string long_comment = "# " + std::string(300, '=');
  const std::vector<Case> cases = {
      {"KOLVE file without end of header",
       [](ScopedWorkDir& d) {
         edit_lines(d, kKolveFiles[2], [](auto& l) { l[end_of_header(l)] = "# END-HEADER"; });
       },
       2, Out::empty, {kKolveFiles[2], "END_HEADER"}},
      {"KOLVE file cut short inside the data",
       [](ScopedWorkDir& d) {
         edit_lines(d, kKolveFiles[0], [](auto& l) { l.resize(end_of_header(l) + 1 + 100); });
       },
       2, Out::empty, {kKolveFiles[0], "end of file"}},
      {"malformed number in a KOLVE file",
       [](ScopedWorkDir& d) {
         // Data record 50 is file record 8 + 50 - 1 after a 7-record header.
         edit_lines(d, kKolveFiles[3], [](auto& l) {
           ASSERT_EQ(end_of_header(l), 6u);
           l[6 + 50].replace(16, 16, "  1.2x4567E+00  ");
         });
       },
       2, Out::empty, {kKolveFiles[3], "record 57", "1.2x4567E+00"}},
      {"missing KOLVE file before a malformed one",
       [](ScopedWorkDir& d) {
         // The missing-file message of the first read must not reach
         // standard output once a later read fails.
         fs::remove(d.path() / kKolveFiles[0]);
         edit_lines(d, kKolveFiles[3], [](auto& l) {
           l[end_of_header(l) + 1].replace(0, 16, "  1.0E+0x       ");
         });
       },
       2, Out::empty, {kKolveFiles[3], "1.0E+0x"}},
      {"header record longer than 120 characters",
       [long_comment](ScopedWorkDir& d) {
         edit_lines(d, kKolveFiles[1], [&](auto& l) {
           l.insert(l.begin() + static_cast<long>(end_of_header(l)), long_comment);
           l[end_of_header(l)] += long_comment;
         });
       },
       0, Out::normal, {}},
      {"carriage returns before the line ends",
       [](ScopedWorkDir& d) {
         for (const char* f : kKolveFiles) {
           edit_lines(d, f, [](auto& l) {
             for (auto& s : l) s += '\r';
           });
         }
       },
       0, Out::normal, {}},
      {"missing field-model file",
       [](ScopedWorkDir& d) { fs::remove(d.path() / "igrf2015.dat"); }, 2, Out::empty,
       {"igrf2015.dat"}, true},
      {"run in a directory without data files",
       [](ScopedWorkDir& d) {
         for (const auto& e : fs::directory_iterator(d.path())) fs::remove(e.path());
       },
       2, Out::empty, {"igrf2015.dat"}, true},
      {"field-model file cut short",
       [](ScopedWorkDir& d) { edit_lines(d, "igrf2015.dat", [](auto& l) { l.resize(30); }); },
       2, Out::empty, {"igrf2015.dat"}},
      {"malformed field-model coefficient",
       [](ScopedWorkDir& d) { edit_lines(d, "igrf2015.dat", [](auto& l) { l[4] = "-24x45.1"; }); },
       2, Out::empty, {"igrf2015.dat", "-24x45.1"}},
      {"field-model degree 14",
       [](ScopedWorkDir& d) {
         edit_lines(d, "igrf2015.dat", [](auto& l) { l[1] = "14 6371.2 2015.0"; });
       },
       2, Out::empty, {"igrf2015.dat", "14"}},
      {"missing secular-variation file",
       [](ScopedWorkDir& d) { fs::remove(d.path() / "igrf2015s.dat"); }, 2, Out::empty,
       {"igrf2015s.dat"}, true},
      // A KOLVE file that is there but cannot be read is unreadable input,
      // not a missing set replaced by zeros.
      {"KOLVE file that is a directory",
       [](ScopedWorkDir& d) {
         fs::remove(d.path() / kKolveFiles[1]);
         fs::create_directory(d.path() / kKolveFiles[1]);
       },
       2, Out::empty, {kKolveFiles[1], "not a regular file (a directory)"}},
      {"KOLVE file that is a pipe",
       [](ScopedWorkDir& d) {
         fs::remove(d.path() / kKolveFiles[2]);
         ASSERT_EQ(mkfifo((d.path() / kKolveFiles[2]).c_str(), 0600), 0);
       },
       2, Out::empty, {kKolveFiles[2], "cannot be read"}},
      {"KOLVE file in a loop of symbolic links",
       [](ScopedWorkDir& d) {
         fs::remove(d.path() / kKolveFiles[0]);
         fs::create_symlink("loop_b", d.path() / kKolveFiles[0]);
         fs::create_symlink(kKolveFiles[0], d.path() / "loop_b");
       },
       2, Out::empty, {kKolveFiles[0], "symbolic links"}},
      {"KOLVE file that is a dangling symbolic link (absent)",
       [](ScopedWorkDir& d) {
         fs::remove(d.path() / kKolveFiles[3]);
         fs::create_symlink("nowhere.ASC", d.path() / kKolveFiles[3]);
       },
       3, Out::missing, {}, true},
      {"KOLVE file of one endless record",
       [](ScopedWorkDir& d) { d.write_file(kKolveFiles[1], std::string(3u << 20, '\0')); },
       2, Out::empty, {kKolveFiles[1], "record 1", "longer than"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedWorkDir dir;
    dir.copy_data();
    c.spoil(dir);
    const RunResult r = run_reader(dir.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.out == Out::empty) {
      EXPECT_EQ(r.out, "");
    } else if (c.out == Out::missing) {
      EXPECT_NE(r.out.find("is not in your directory."), std::string::npos);
      EXPECT_EQ(lines_of(r.out).size(), lines_of(normal_run().out).size() + 5);
    } else {
      EXPECT_EQ(r.out, normal_run().out);
    }
    if (c.err_has.empty() && c.hint) {
      EXPECT_EQ(r.err, std::string(kDataDirectoryHint) + "\n");
    } else if (c.err_has.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      // One line: the program's name, then the message of the input error;
      // for a file that was not found, the hint as a line of its own.
      const std::vector<std::string> err = lines_of(r.err);
      ASSERT_EQ(err.size(), c.hint ? 2u : 1u) << r.err;
      EXPECT_EQ(err[0].rfind("KolveReader: ", 0), 0u) << r.err;
      for (const auto& s : c.err_has) EXPECT_NE(err[0].find(s), std::string::npos) << s << " in " << r.err;
      if (c.hint) {
        EXPECT_EQ(err[1], kDataDirectoryHint);
      }
    }
  }
}

// The report goes to standard output; when it cannot be written there the
// run has failed, whatever was computed: one line on standard error with
// the system's reason and status 1, never status 0 with nothing written.
TEST(Report, OutputThatCannotBeWrittenIsAFailure) {
  const std::string exe = "'" + (kolve::test::binary_dir() / "src/KolveReader/KolveReader").string() + "'";
  const struct {
    const char* what;
    std::string command;
    const char* reason;
  } cases[] = {
      {"a full device", exe + " > /dev/full", "No space left on device"},
      {"standard output closed", exe + " >&-", "Bad file descriptor"},
      // SIGPIPE ignored, the pipe's reader gone before the first write:
      // the write fails with EPIPE instead of ending the process.
      {"a pipe without reader", "exec 3>&1; mkfifo p; (exec 0<p) & exec 4>p; wait; trap '' PIPE; " + exe + " >&4",
       "Broken pipe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedWorkDir dir;
    dir.copy_data();
    // In a group of its own, so that the redirection of the program's
    // output is not replaced by the one that collects it.
    const RunResult r = kolve::test::run_command("{ " + c.command + "; }", dir.path());
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<std::string> err = lines_of(r.err);
    ASSERT_EQ(err.size(), 1u) << r.err;
    EXPECT_EQ(err[0], std::string("KolveReader: cannot write the report to standard output: ") + c.reason);
  }
}

}  // namespace
