// Batches of the kolve program as a user runs them: the same bytes for any
// number of threads (errors, warnings, a fatal error), a slow feed answered
// line by line, the progress line, echoed input columns, column-name lines,
// quoted values, error rows of the good rows' shape, bad values quoted short.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "cli/batch_text.h"
#include "cli/progress.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using kolve::test::RunResult;

namespace {

std::string kolve_bin() { return (kolve::test::binary_dir() / "src/cli/kolve").string(); }

RunResult kolve_run(const std::string& args, const fs::path& dir, const std::string& input = "") {
  return kolve::test::run_command("'" + kolve_bin() + "' " + args, dir, input);
}

std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> v(1);
  for (char c : line) {
    if (c == sep) v.emplace_back();
    else v.back() += c;
  }
  return v;
}

// The result fields of a subcommand: its CSV header without the last
// column (error), so that the expected rows follow the fields it has.
std::vector<std::string> result_fields(const std::string& csv_header) {
  auto v = split(csv_header, ',');
  v.pop_back();
  return v;
}

// The rows of a CSV output, split at commas (no quoted commas in these).
std::vector<std::vector<std::string>> csv_rows_of(const std::string& out) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& l : kolve::test::lines_of(out)) rows.push_back(split(l, ','));
  return rows;
}

std::string data_arg() { return "--data '" + kolve::test::data_dir().string() + "'"; }

// ---- The same bytes for any number of threads -------------------------------------------

// A batch with every kind of line: a byte order mark and a line of column
// names first, comments, blank lines, Windows line ends, CSV quotes, bad
// values, points out of range, years that warn (counted once per run), and thousands of
// good lines so that the input is cut into many pieces.  The generator keeps
// the facts the tests check: the rows, the first error, the point before the
// fatal line.
struct MixedBatch {
  std::string text;
  std::size_t rows = 0;          // point lines (good or bad), up to the fatal line
  long first_error_line = 0;     // of '1e400'
  long first_range_line = 0;     // of latitude 95
  std::string before_fatal;      // lat lon height year of the line before the fatal one
  std::size_t late_rows = 0;     // rows of 2024.5, after the legacy files' secular variation
  long first_late_line = 0;      // the first of them
};

MixedBatch mixed_batch(bool with_fatal) {
  MixedBatch m;
  m.text = "\xEF\xBB\xBF" "lat,lon,height,year\r\n# a comment\r\n\r\n";
  long line = 3;
  bool stopped = false;
  const auto add = [&](const std::string& l, bool point) {
    m.text += l;
    ++line;
    if (point && !stopped) ++m.rows;
  };
  for (int k = 0; k < 6000; ++k) {
    const int lat = -89 + (k * 37) % 179;
    const int lon = (k * 53) % 360;
    const int h = (k * 7) % 900;
    const char* year = k % 3 == 0 ? "2016.6" : k % 3 == 1 ? "2012.25" : "2024.5";  // 2024.5 warns
    const std::string p = std::to_string(lat) + " " + std::to_string(lon) + " " + std::to_string(h) + " " + year;
    if (k % 3 == 2 && !stopped) ++m.late_rows;
    if (k % 3 == 2 && m.first_late_line == 0) m.first_late_line = line + 1;
    add(p + (k % 5 == 0 ? "\r\n" : "\n"), true);
    if (k % 450 == 7) {  // latitude out of range
      add("95 10 0 2016.6\n", true);
      if (m.first_range_line == 0) m.first_range_line = line;
    }
    if (k % 700 == 3) add("\"12\",\"20\",\"0\",\"2016.6\"\n", true);  // quoted fields
    if (k % 901 == 5) {  // not a finite number
      add("1e400 0 0 2016.6\n", true);
      if (m.first_error_line == 0) m.first_error_line = line;
    }
    if (k % 1000 == 9) add("  # indented comment\n\t\n", false);
    if (with_fatal && k == 4500) {  // its files are not in the data directory
      m.before_fatal = p;
      add("10 10 0 2003.5\n", false);
      stopped = true;
    }
  }
  m.text += "50 10 0 2016.6";  // no line end at the end
  if (!stopped) ++m.rows;
  return m;
}

class CliBatchTest : public ::testing::Test {
 protected:
  kolve::test::ScopedWorkDir wd_;
};

TEST_F(CliBatchTest, SameBytesForAnyThreadsWithErrorsWarningsAndAFatalError) {
  // Field-model files of 2010 to 2020 only: a line of 2003.5 stops the run.
  wd_.copy_data({"igrf2010.dat", "igrf2015.dat", "igrf2015s.dat"});
  const MixedBatch mixed = mixed_batch(false), fatal = mixed_batch(true);
  wd_.write_file("mixed.txt", mixed.text);
  wd_.write_file("fatal.txt", fatal.text);
  const std::string data = "--data '" + wd_.path().string() + "' --model legacy";
  for (const MixedBatch* m : {&mixed, &fatal}) {
    const std::string file = m == &mixed ? "mixed.txt" : "fatal.txt";
    for (const char* format : {"csv", "json", "table"}) {
      SCOPED_TRACE(file + " " + format);
      const std::string args = "field --input " + file + " --format " + format + " " + data;
      const RunResult one = kolve_run(args + " --threads 1", wd_.path());
      for (int threads : {2, 4, 15}) {
        const RunResult r = kolve_run(args + " --threads " + std::to_string(threads), wd_.path());
        EXPECT_EQ(r.status, one.status) << threads;
        EXPECT_TRUE(r.out == one.out) << threads << " threads: stdout differs";
        EXPECT_EQ(r.err, one.err) << threads;
      }
      EXPECT_EQ(one.status, 1);
      const auto err = kolve::test::lines_of(one.err);
      ASSERT_GE(err.size(), 3u);
      // The extrapolation warning comes once, after everything else, with
      // the number of rows it concerns (up to the fatal line).
      std::size_t warnings = 0;
      for (const auto& l : err) warnings += l.rfind("kolve: warning: ", 0) == 0 ? 1 : 0;
      EXPECT_EQ(warnings, 1u) << one.err.substr(0, 400);
      EXPECT_EQ(err.back(), "kolve: warning: " + std::to_string(m->late_rows) +
                                " points: year after 2020 of legacy: the field is extrapolated with the "
                                "2015-2020 secular variation; first at line " +
                                std::to_string(m->first_late_line));
      EXPECT_EQ(err[0], "kolve: error: line " + std::to_string(m->first_error_line) +
                            ": value 1 (lat): '1e400' is not a finite number");
      EXPECT_EQ(err[1].rfind("kolve: error: line " + std::to_string(m->first_range_line) +
                                 ": latitude 95 is outside", 0), 0u) << err[1];
      const auto out = kolve::test::lines_of(one.out);
      const std::size_t header = std::string(format) == "json" ? 0 : 1;
      EXPECT_EQ(out.size(), header + m->rows);
      if (m == &fatal) {
        // The run stops at the fatal line: its message is the last on
        // stderr before the year warning, and the last row is that of the
        // line before it.
        const std::string& fatal_line = err[err.size() - 2];
        EXPECT_EQ(fatal_line.rfind("kolve: error: ", 0), 0u);
        EXPECT_NE(fatal_line.find("dgrf2000.dat"), std::string::npos) << fatal_line;
        const auto v = split(m->before_fatal, ' ');
        const RunResult before = kolve_run(std::string("field --format ") + format + " " + data + " --lat " +
                                               v[0] + " --lon " + v[1] + " --height " + v[2] + " --year " + v[3],
                                           wd_.path());
        ASSERT_EQ(before.status, 0) << before.err;
        ASSERT_FALSE(out.empty());
        // (A batch's CSV rows end with the empty error column.)
        EXPECT_EQ(out.back(), kolve::test::lines_of(before.out).back() + (std::string(format) == "csv" ? "," : ""));
      }
    }
  }
}

// ---- A slow feed ------------------------------------------------------------------------

// kolve with pipes on both ends, so that a test can write a line and wait
// for its row.
class LiveKolve {
 public:
  explicit LiveKolve(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[0]); ::close(in[1]); ::close(out[0]); ::close(out[1]);
      std::vector<char*> argv;
      std::string bin = kolve_bin();
      argv.push_back(bin.data());
      std::vector<std::string> copy = args;
      for (auto& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(bin.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~LiveKolve() {
    if (to_ >= 0) ::close(to_);
    if (pid_ > 0) {
      int st = 0;
      ::waitpid(pid_, &st, 0);
    }
    if (from_ >= 0) ::close(from_);
  }
  void send(const std::string& s) { ASSERT_EQ(::write(to_, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  void close_input() {
    ::close(to_);
    to_ = -1;
  }
  // Reads until text holds `lines` complete lines or the time is up.
  bool wait_lines(std::size_t lines, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      std::size_t n = 0;
      for (char c : text) n += c == '\n' ? 1 : 0;
      if (n >= lines) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      const ssize_t got = ::read(from_, buf, sizeof buf);
      if (got <= 0) return false;
      text.append(buf, static_cast<std::size_t>(got));
    }
  }
  std::string text;

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
};

TEST_F(CliBatchTest, SlowFeedGetsEachRowAsSoonAsItsLineIsComputed) {
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    LiveKolve k({"field", "--batch", "--format", "csv", "--threads", threads, "--data",
                 kolve::test::data_dir().string(), "--height", "0", "--year", "2016.6"});
    ASSERT_TRUE(k.wait_lines(1, std::chrono::seconds(20)));  // the header comes first
    for (int i = 1; i <= 5; ++i) {
      k.send(std::to_string(10 * i) + " 20\n");
      // The row of the line must come while the input stays open.
      ASSERT_TRUE(k.wait_lines(1 + static_cast<std::size_t>(i), std::chrono::seconds(20))) << "line " << i;
    }
    k.close_input();
    EXPECT_TRUE(k.wait_lines(6, std::chrono::seconds(5)));
    // The same rows as the whole batch at once.
    const RunResult whole = kolve_run("field --batch --format csv --height 0 --year 2016.6 " + data_arg(),
                                      wd_.path(), "10 20\n20 20\n30 20\n40 20\n50 20\n");
    EXPECT_EQ(k.text, whole.out);
  }
}

// ---- Progress ---------------------------------------------------------------------------

TEST(CliProgress, LineText) {
  struct Case {
    long long points;
    double seconds;
    long long bytes, total;
    const char* want;
  };
  const Case cases[] = {
      {1200, 0.5, 0, -1, "kolve: 1200 points, 2400 points/s"},
      {3000000, 1.5, 0, -1, "kolve: 3000000 points, 2.00 M points/s"},
      // A quarter of the input in 10 s: 30 s left.
      {500, 10.0, 250, 1000, "kolve: 500 points, 50 points/s, 25 %, 0:30 left"},
      {10, 75.0, 1, 3, "kolve: 10 points, 0 points/s, 33 %, 2:30 left"},
  };
  for (const Case& c : cases) EXPECT_EQ(kolve::cli::Progress::text(c.points, c.seconds, c.bytes, c.total), c.want);
}

TEST(CliProgress, WipedLineWaitsItsTurnBeforeItIsDrawnAgain) {
  // A batch with a bad line in every piece wipes the line for each message;
  // drawing it again at once after every wipe would fill standard error with
  // a line and its blanks per message instead of at most four a second.
  std::ostringstream err;
  kolve::cli::Progress p(err, true, -1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  p.update(10, 100);
  const std::string drawn = err.str();
  ASSERT_EQ(drawn.rfind("\rkolve: 10 points, ", 0), 0u) << drawn;
  p.clear();
  const std::string wiped = err.str();
  EXPECT_EQ(wiped, drawn + "\r" + std::string(drawn.size() - 1, ' ') + "\r");
  // At once after the wipe: within the quarter second, nothing is drawn.
  for (int k = 0; k < 3; ++k) {
    p.update(11 + k, 110);
    p.clear();
  }
  EXPECT_EQ(err.str(), wiped);
  // A quarter second later it comes back.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  p.update(20, 200);
  EXPECT_EQ(err.str().substr(wiped.size()).rfind("\rkolve: 20 points, ", 0), 0u) << err.str();
}

TEST(CliProgress, TaskLineOwnsTheScreenUntilItEnds) {
  EXPECT_EQ(kolve::cli::Progress::task_text("building x", 0, 7), "kolve: building x: 0 %");
  EXPECT_EQ(kolve::cli::Progress::task_text("building x", 999, 1000), "kolve: building x: 99 %");
  EXPECT_EQ(kolve::cli::Progress::task_text("building x", 5, 5), "kolve: building x: 100 %");
  std::ostringstream err;
  kolve::cli::Progress p(err, true, -1);
  // Drawn at once (the run waits for it), then no more than four a second.
  p.task("building x", 1, 4);
  EXPECT_EQ(err.str(), "\rkolve: building x: 25 %");
  p.task("building x", 2, 4);
  EXPECT_EQ(err.str(), "\rkolve: building x: 25 %");
  // While it lasts the batch's line stays away.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  p.update(10, 100);
  EXPECT_EQ(err.str(), "\rkolve: building x: 25 %");
  p.task("building x", 3, 4);
  EXPECT_EQ(err.str(), "\rkolve: building x: 25 %\rkolve: building x: 75 %");
  // The end wipes it, and the batch's line comes back.
  const std::string before = err.str();
  p.task("building x", 4, 4);
  EXPECT_EQ(err.str(), before + "\r" + std::string(23, ' ') + "\r");
  p.update(20, 200);
  EXPECT_NE(err.str().find("\rkolve: 20 points, "), std::string::npos) << err.str();
  // Off: nothing at all.
  std::ostringstream quiet;
  kolve::cli::Progress q(quiet, false, -1);
  q.task("building x", 1, 4);
  q.task("building x", 4, 4);
  EXPECT_EQ(quiet.str(), "");
}

TEST(CliProgress, HeldLineWaitsForTheMessage) {
  // A message written while another thread draws (a table built at first
  // use during a batch): the line is wiped, and the other thread's drawing
  // waits until the message is out.
  std::ostringstream err;
  kolve::cli::Progress p(err, true, -1);
  p.task("x", 1, 4);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::thread drawer;
  {
    const auto held = p.hold();
    drawer = std::thread([&] { p.task("x", 2, 4); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    err << "kolve: warning: w\n";
  }
  drawer.join();
  EXPECT_EQ(err.str(), "\rkolve: x: 25 %\r" + std::string(14, ' ') +
                           "\rkolve: warning: w\n\rkolve: x: 50 %");
}

TEST_F(CliBatchTest, ProgressLineOnRequestAndWipedAtTheEnd) {
  // A feed that pauses: the batch runs for more than a quarter second.
  const std::string bin = "'" + kolve_bin() + "' dip --height 300 --batch --year 2016.6 --format csv " + data_arg();
  // (The whole pipeline in parentheses: the test's redirections apply to it.)
  const std::string feed = "( (echo 50 10; sleep 0.4; echo 51 10; sleep 0.4; echo 52 10) | ";
  const RunResult on = kolve::test::run_command(feed + bin + " --progress )", wd_.path());
  EXPECT_EQ(on.status, 0);
  EXPECT_NE(on.err.find("\rkolve: 2 points, "), std::string::npos) << on.err;
  // Wiped: the last text on stderr is blanks between carriage returns.
  ASSERT_GE(on.err.size(), 2u);
  EXPECT_EQ(on.err.back(), '\r');
  const std::size_t cr = on.err.rfind('\r', on.err.size() - 2);
  ASSERT_NE(cr, std::string::npos);
  EXPECT_EQ(on.err.substr(cr + 1, on.err.size() - cr - 2).find_first_not_of(' '), std::string::npos);
  // stderr is not a terminal here: no line unless asked for, none with --no-progress.
  for (const char* opt : {"", " --no-progress"}) {
    const RunResult off = kolve::test::run_command(feed + bin + opt + " )", wd_.path());
    EXPECT_EQ(off.status, 0);
    EXPECT_EQ(off.err, "") << opt;
    EXPECT_EQ(off.out, on.out);
  }
  const RunResult both = kolve_run("dip --height 300 --batch --progress --no-progress", wd_.path());
  EXPECT_EQ(both.status, 2);
}

// ---- Echoed input, column names, quotes, error rows ---------------------------------------

TEST_F(CliBatchTest, EchoPutsLineAndInputValuesBeforeEveryRow) {
  const std::string in = "50 10 0\n\n-33.9,151.2,100,2010.5\n95 10\n12abc 3\n";
  for (const char* format : {"csv", "json", "table"}) {
    SCOPED_TRACE(format);
    const std::string args = std::string("field --batch --year 2016.6 --format ") + format + " " + data_arg();
    const auto plain = kolve::test::lines_of(kolve_run(args, wd_.path(), in).out);
    const RunResult e = kolve_run(args + " --echo", wd_.path(), in);
    EXPECT_EQ(e.status, 1);
    const auto echo = kolve::test::lines_of(e.out);
    ASSERT_EQ(echo.size(), plain.size());
    const std::string f = format;
    if (f == "csv") {
      EXPECT_EQ(echo[0], "line,in_lat,in_lon,in_height,in_year," + plain[0]);
      EXPECT_EQ(echo[1], "1,50,10,0,2016.6," + plain[1]);
      EXPECT_EQ(echo[2], "3,-33.9,151.2,100,2010.5," + plain[2]);
      // Error rows: the values that were read, or only the line number when
      // they could not be read.
      EXPECT_EQ(echo[3], "4,95,10,,2016.6," + plain[3]);
      EXPECT_EQ(echo[4], "5,,,,," + plain[4]);
    } else if (f == "json") {
      EXPECT_EQ(echo[0], "{\"line\": 1, \"in_lat\": 50, \"in_lon\": 10, \"in_height\": 0, \"in_year\": 2016.6, " + plain[0].substr(1));
      std::string want = "{\"line\": 4, \"error\": \"no value for height (give --height or put it on the line)\", "
                         "\"in_lat\": 95, \"in_lon\": 10, \"in_height\": null, \"in_year\": 2016.6";
      const auto csv = kolve::test::lines_of(kolve_run("field --batch --format csv", wd_.path(), "").out);
      for (const std::string& name : result_fields(csv.at(0))) want += ", \"" + name + "\": null";
      EXPECT_EQ(echo[2], want + "}");
      EXPECT_EQ(echo[3].rfind("{\"line\": 5, \"error\": \"value 1 (lat): '12abc' is not a finite number\", "
                              "\"in_lat\": null,", 0), 0u) << echo[3];
    } else {
      // Five right-aligned columns of 15 before the plain row.
      const std::string first = "              1              50              10               0          2016.6 ";
      EXPECT_EQ(echo[1], first + plain[1]);
    }
  }
  // cgm: the line and the values begin each of the four rows.
  const RunResult c = kolve_run("cgm --batch --echo --format csv --height 300 --year 2010", wd_.path(), "60 20\n");
  ASSERT_EQ(c.status, 0) << c.err;
  const auto rows = kolve::test::lines_of(c.out);
  ASSERT_EQ(rows.size(), 5u);
  const char* kinds[] = {"point", "conjugate", "footprint", "conjugate_footprint"};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(rows[1 + k].rfind(std::string("1,60,20,300,2010,") + kinds[k] + ",", 0), 0u) << rows[1 + k];
}

TEST_F(CliBatchTest, ColumnNamesQuotesAndErrorRowsOfTheGoodRowsShape) {
  // Lines that are the same point written differently give the same row;
  // a line of the point names (a leading part of them, in their order) is
  // not a point.
  struct Case {
    const char* what;
    std::string in;
    int status;
    std::size_t rows;
  };
  const std::vector<Case> cases = {
      {"plain", "50 10 0 2016.6\n", 0, 1},
      {"names, then the point", "lat,lon,height,year\n50,10,0,2016.6\n", 0, 1},
      {"quoted names and values", "\"lat\",\"lon\"\n\"50\",\"10\",\"0\",\"2016.6\"\n", 0, 1},
      {"names with blanks", "lat lon height year\r\n50 10 0 2016.6\r\n", 0, 1},
      // A header in another order or with other names is matched by name
      // (the by-name rule has a table of its own below).
      {"names out of order are read by name", "lon,lat,height,year\n10,50,0,2016.6\n", 0, 1},
      {"alt is the height", "lat,lon,alt\n50,10,0\n", 0, 1},
  };
  const std::string args = "field --batch --format csv --year 2016.6 " + data_arg();
  const std::string want = kolve::test::lines_of(kolve_run(args + " --lat 50 --lon 10 --height 0", wd_.path(), "\n").out).size() > 0
                               ? kolve::test::lines_of(kolve_run(args, wd_.path(), "50 10 0\n").out)[1]
                               : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = kolve_run(args, wd_.path(), c.in);
    EXPECT_EQ(r.status, c.status) << r.err;
    const auto out = kolve::test::lines_of(r.out);
    ASSERT_EQ(out.size(), 1 + c.rows);
    EXPECT_EQ(out.back(), want);
    if (c.status == 1) {
      const std::string commas(result_fields(out[0]).size(), ',');
      EXPECT_EQ(out[1].rfind(commas + "line 1: value 1 (lat): '", 0), 0u) << out[1];
    }
  }

  // Error rows have the good rows' columns in every format.
  const std::string in = "50 10 0\n95 10 0\n";
  const auto csv = kolve::test::lines_of(kolve_run(args + " --format csv", wd_.path(), in).out);
  ASSERT_EQ(csv.size(), 3u);
  const auto fields = result_fields(csv[0]);
  ASSERT_GE(fields.size(), 4u);
  EXPECT_EQ(split(csv[1], ',').size(), fields.size() + 1);
  const std::string message = "line 2: latitude 95 is outside -90 to 90 degrees";
  EXPECT_EQ(csv[2], std::string(fields.size(), ',') + message);
  // The table: numbers right-aligned in 15 columns, the message after them
  // under the header's "error".
  const auto table = kolve::test::lines_of(kolve_run(args + " --format table", wd_.path(), in).out);
  ASSERT_EQ(table.size(), 3u);
  std::string head, dashes;
  for (const std::string& f : fields) {
    head += std::string(15 - f.size(), ' ') + f + " ";
    dashes += "              - ";
  }
  EXPECT_EQ(table[0], head + "error");
  EXPECT_EQ(table[2], dashes + message);
  const auto json = kolve::test::lines_of(kolve_run(args + " --format json", wd_.path(), in).out);
  ASSERT_EQ(json.size(), 2u);
  std::string want_json = "{\"line\": 2, \"error\": \"latitude 95 is outside -90 to 90 degrees\"";
  for (const std::string& f : fields) want_json += ", \"" + f + "\": null";
  EXPECT_EQ(json[1], want_json + "}");

  // --input - is standard input.
  const RunResult dash = kolve_run(args + " --input -", wd_.path(), "50 10 0\n");
  EXPECT_EQ(dash.status, 0);
  EXPECT_EQ(kolve::test::lines_of(dash.out).back(), want);
}

TEST(CliBatchText, BadValuesQuotedShortAndEscaped) {
  const std::string a36(36, 'a'), a40(40, 'a');
  struct Case {
    std::string value, want;
  };
  const Case cases[] = {
      {"12abc", "'12abc'"},
      {"", "''"},
      {a40, "'" + a40 + "'"},                              // just fits
      {a40 + "b", "'" + a36 + "a...'"},                    // 37 kept, then ...
      {"\x01\xff" "x\x7f", "'\\x01\\xffx\\x7f'"},          // control, non-ASCII, DEL
      {a36 + "\xff", "'" + a36 + "\\xff'"},                // the escape fills the room
      {a36 + "\xff" "b", "'" + a36 + "...'"},              // an escape is never split
      {"\xc3\xa9t\xc3\xa9", "'\\xc3\\xa9t\\xc3\\xa9'"},   // UTF-8 too: the message stays ASCII
  };
  for (const Case& c : cases) EXPECT_EQ(kolve::cli::quote_value(c.value), c.want) << c.value;

  std::string out;
  EXPECT_TRUE(kolve::cli::unquote_csv_field("\"50.1\"", out));
  EXPECT_EQ(out, "50.1");
  EXPECT_TRUE(kolve::cli::unquote_csv_field("\"a \"\"b\"\"\"", out));
  EXPECT_EQ(out, "a \"b\"");
  for (const char* bad : {"50.1", "\"50", "\"a\"b\"", "\""}) EXPECT_FALSE(kolve::cli::unquote_csv_field(bad, out)) << bad;
}

// The end of a value, found eight bytes at a time, is the first blank, tab
// or comma at or after the start, as a scan byte by byte finds it: at every
// start of lines of every length up to 40 (ends in every byte of a word and
// past it, and no end at all), with the bytes one above the ends ('!', '\n',
// '-'), where a borrow between bytes would mark a false end, and bytes of
// UTF-8 and 0x01.
TEST(CliBatchText, ValueEndIsTheFirstBlankTabOrComma) {
  const std::string alphabet = std::string("0123456789.e-+\"!\n\x01\x80\xc3\xff") + " \t,";
  std::mt19937 gen(23);
  for (int trial = 0; trial < 4000; ++trial) {
    std::string s(static_cast<std::size_t>(trial % 41), 'x');
    // Mostly value bytes, so that ends come at every distance.
    for (char& c : s)
      c = alphabet[gen() % (gen() % 4 == 0 ? alphabet.size() : alphabet.size() - 3)];
    for (std::size_t pos = 0; pos <= s.size(); ++pos) {
      std::size_t want = pos;
      while (want < s.size() && s[want] != ' ' && s[want] != '\t' && s[want] != ',') ++want;
      ASSERT_EQ(kolve::cli::value_end(s, pos), want) << "start " << pos << " of '" << s << "'";
    }
  }
  // A view inside a longer text ends at the view's end.
  const std::string text = "12345678901234567890,5";
  EXPECT_EQ(kolve::cli::value_end(std::string_view(text).substr(0, 17), 3), 17u);
}

TEST_F(CliBatchTest, HugeAndBinaryTokensGiveShortAsciiMessages) {
  std::string in = std::string(20 << 20, '7') + "x 10\n";  // a 20 MB value
  in += "\xff\xfe\x01 10\n\"5\"0 10\n";
  for (const char* format : {"json", "csv", "table"}) {
    SCOPED_TRACE(format);
    const RunResult r = kolve_run(std::string("field --batch --height 0 --year 2016.6 --format ") + format,
                                  wd_.path(), in);
    EXPECT_EQ(r.status, 1);
    EXPECT_LT(r.out.size(), 2000u);
    EXPECT_LT(r.err.size(), 2000u);
    for (unsigned char c : r.out + r.err) ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << int(c);
    EXPECT_NE(r.err.find("line 1: value 1 (lat): '" + std::string(37, '7') + "...' is not a finite number"),
              std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line 2: value 1 (lat): '\\xff\\xfe\\x01' is not"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line 3: value 1 (lat): '\"5\"0' is not"), std::string::npos) << r.err;
  }
}

// ---- Headers matched by name, echo names, one quoting rule -----------------------------

// The header line of a batch names its columns: any order, any case, the
// usual other names; the other named columns are written back before the
// results.  Every case is London's point, whose row must be that of the
// same point given by position.
TEST_F(CliBatchTest, HeaderLineNamesTheColumnsInAnyOrder) {
  const std::string args = "field --batch --format csv " + data_arg();
  const RunResult plain = kolve_run(args, wd_.path(), "51.5074 -0.1278 0 2026.98\n");
  ASSERT_EQ(plain.status, 0) << plain.err;
  const auto want = kolve::test::lines_of(plain.out);
  ASSERT_EQ(want.size(), 2u);
  struct Case {
    const char* what;
    std::string in;
    std::string more;          // further options
    std::string names;         // the extra columns before the results in the header
    std::vector<std::string> prefixes;  // the extra cells of each row
  };
  const std::vector<Case> cases = {
      {"the issue's order", "lon,lat,height,year\n-0.1278,51.5074,0,2026.98\n", "", "", {""}},
      {"other names, any case", "Latitude,LONG,Alt,Time\n51.5074,-0.1278,0,2026.98\n", "", "", {""}},
      {"blanks and the last aliases", "longitude latitude altitude epoch\n-0.1278 51.5074 0 2026.98\n", "", "", {""}},
      {"date, and the height from the options", "date,lat,lon\n2026.98,51.5074,-0.1278\n", " --height 0", "", {""}},
      {"after a byte order mark, a comment and a blank line",
       "\xEF\xBB\xBF# London\n\nlon,lat,height,year\n-0.1278,51.5074,0,2026.98\n", "", "", {""}},
      {"other columns written back", "id,lon,lat,height,year,note\nLDN,-0.1278,51.5074,0,2026.98,\"big, old\"\n",
       "", "id,note,", {"LDN,\"big, old\","}},
      {"a value left out of another column", "id,lon,lat,height,year,note\n,-0.1278,51.5074,0,2026.98\n", "",
       "id,note,", {",,"}},
      {"files joined: the header again is no point",
       "lon,lat,height,year,id\n-0.1278,51.5074,0,2026.98,a\nlon,lat,height,year,id\n-0.1278,51.5074,0,2026.98,b\n",
       "", "id,", {"a,", "b,"}},
      {"a name the results have gets in_", "dec,lat,lon,height,year\nx,51.5074,-0.1278,0,2026.98\n", "", "in_dec,",
       {"x,"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* threads : {"1", "3"}) {
      const RunResult r = kolve_run(args + c.more + " --threads " + threads, wd_.path(), c.in);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      const auto out = kolve::test::lines_of(r.out);
      ASSERT_EQ(out.size(), 1 + c.prefixes.size()) << r.out;
      EXPECT_EQ(out[0], c.names + want[0]);
      for (std::size_t k = 0; k < c.prefixes.size(); ++k) EXPECT_EQ(out[1 + k], c.prefixes[k] + want[1]);
    }
  }
}

TEST_F(CliBatchTest, ExtraColumnsInEveryFormatAndWithEcho) {
  const std::string in = "id,lat,lon,height,year\nP1,50,10,0,2016.6\nP2,95,10,0,2016.6\n\xff\xfe,50,10,0,2016.6\n";
  const std::string args = "field --batch " + data_arg() + " --format ";
  // JSON: the columns as strings, before the results; a byte that is no
  // UTF-8 becomes U+FFFD, so that every line stays valid JSON.
  const RunResult j = kolve_run(args + "json", wd_.path(), in);
  EXPECT_EQ(j.status, 1);
  const auto js = kolve::test::lines_of(j.out);
  ASSERT_EQ(js.size(), 3u) << j.out;
  EXPECT_EQ(js[0].rfind("{\"id\": \"P1\", \"north\": ", 0), 0u) << js[0];
  EXPECT_EQ(js[1].rfind("{\"line\": 3, \"error\": \"latitude 95 is outside -90 to 90 degrees\", \"id\": \"P2\", "
                        "\"north\": null", 0), 0u) << js[1];
  EXPECT_EQ(js[2].rfind("{\"id\": \"\\ufffd\\ufffd\", \"north\": ", 0), 0u) << js[2];
  for (unsigned char ch : j.out) ASSERT_LT(ch, 0x80);
  // The table: the words left-aligned before the numbers.
  const auto t = kolve::test::lines_of(kolve_run(args + "table", wd_.path(), in).out);
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].rfind("id                            north", 0), 0u) << t[0];
  EXPECT_EQ(t[1].rfind("P1                       ", 0), 0u) << t[1];
  // With --echo: the line and the point's values, then the other columns.
  const auto e = kolve::test::lines_of(kolve_run(args + "csv --echo", wd_.path(), in).out);
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].rfind("line,in_lat,in_lon,in_height,in_year,id,north,", 0), 0u) << e[0];
  EXPECT_EQ(e[1].rfind("2,50,10,0,2016.6,P1,", 0), 0u) << e[1];
  EXPECT_EQ(e[2].rfind("3,95,10,0,2016.6,P2,,,", 0), 0u) << e[2];
}

// A header that names no point value, or one twice, stops the run before
// anything is computed or written; a line longer than its header is a bad
// line.
TEST_F(CliBatchTest, HeaderThatNamesNoPointValueStopsTheRun) {
  struct Case {
    const char* what;
    std::string args;
    std::string in;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"unknown names", "field --batch --height 0", "foo,bar\n1,2\n",
       "kolve: error: line 1: the header 'foo,bar' names none of the point values of kolve field: lat "
       "(latitude), lon (long, longitude), height (alt, altitude), year (time, date, epoch)"},
      {"after comments", "geodip --batch", "# points\nid name\n1 2 2010\n",
       "kolve: error: line 2: the header 'id name' names none of the point values of kolve geodip: lat "
       "(latitude), lon (long, longitude), year (time, date, epoch)"},
      {"a value named twice", "field --batch --height 0", "lat,latitude,lon\n1,2,3\n",
       "kolve: error: line 1: the header names lat twice (columns 1 and 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = kolve_run(c.args + " --year 2016.6", wd_.path(), c.in);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    const auto err = kolve::test::lines_of(r.err);
    ASSERT_EQ(err.size(), 1u) << r.err;
    EXPECT_EQ(err[0].rfind(c.message, 0), 0u) << err[0];
  }
  const RunResult longer = kolve_run("field --batch --format csv --height 0 " + data_arg(), wd_.path(),
                                     "lon,lat\n10,50,2016.6\n10,50\n");
  EXPECT_EQ(longer.status, 1);
  EXPECT_NE(longer.err.find("line 2: more than 2 values (the header of line 1 names 2 columns)"),
            std::string::npos) << longer.err;
}

// The echoed inputs have names of their own, so that no JSON member or CSV
// column repeats a result's name, and a year written as a date stays its
// text (instants seconds apart stay apart).
TEST_F(CliBatchTest, EchoNamesAreTheirOwnAndTheYearIsAsTyped) {
  struct Case {
    std::string args;
    std::string in;
  };
  const std::vector<Case> cases = {
      {"geodip --batch", "45 30 2010\n"},
      {"cgm --batch --coordinates-only", "60 20 300 2010\n"},
      {"field --batch " + data_arg(), "50 10 0 2016.6\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    for (const char* format : {"json", "csv"}) {
      const RunResult r = kolve_run(c.args + " --echo --format " + format, wd_.path(), c.in);
      ASSERT_EQ(r.status, 0) << r.err;
      for (const std::string& line : kolve::test::lines_of(r.out)) {
        std::vector<std::string> names;
        if (std::string(format) == "json") {
          for (std::size_t at = line.find('"'); at != std::string::npos;) {
            const std::size_t end = line.find('"', at + 1);
            names.push_back(line.substr(at + 1, end - at - 1));
            at = line.find(", \"", end);
            if (at != std::string::npos) at += 2;
          }
        } else {
          names = split(line, ',');
          if (names[0] != "line") break;  // the header alone
        }
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << line;
        EXPECT_EQ(names.at(1), "in_lat") << line;
        if (std::string(format) == "csv") break;
      }
    }
  }
  // Dates as typed, in the line or in --year; a decimal year as a number.
  const std::string in = "50 10 0 2026-12-25T00:00:10\n50 10 0 2026-12-25T00:00:20\n50,10,0,2026-12-25 00:00:30\n"
                         "50 10 0 2016.6\n50 10 0\n";
  const std::string args = "field --batch --echo " + data_arg() + " --year 2026-12-25T06:00Z --format ";
  const auto csv = csv_rows_of(kolve_run(args + "csv", wd_.path(), in).out);
  ASSERT_EQ(csv.size(), 6u);
  const char* years[] = {"2026-12-25T00:00:10", "2026-12-25T00:00:20", "2026-12-25 00:00:30", "2016.6",
                         "2026-12-25T06:00Z"};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(csv[1 + k][4], years[k]);
  const auto json = kolve::test::lines_of(kolve_run(args + "json", wd_.path(), in).out);
  ASSERT_EQ(json.size(), 5u);
  EXPECT_NE(json[0].find("\"in_year\": \"2026-12-25T00:00:10\""), std::string::npos) << json[0];
  EXPECT_NE(json[3].find("\"in_year\": 2016.6,"), std::string::npos) << json[3];
}

// Every bad token, whichever column or option it is in, is quoted by one
// rule: bytes outside printable ASCII written \xNN, at most 40 characters.
TEST_F(CliBatchTest, EveryBadTokenIsQuotedByOneRule) {
  const std::string long_date = "2026-12-25T" + std::string(100, '1');
  struct Case {
    const char* what;
    std::string args;
    std::string in;
    std::string message;  // a part of standard error
  };
  const std::vector<Case> cases = {
      {"year column, binary", "field --batch", "50 10 0 \xff\x1b\x07\n",
       "line 1: value 4 (year): '\\xff\\x1b\\x07' is not a decimal year or a date"},
      {"year column, a long date", "field --batch", "50 10 0 " + long_date + "\n",
       "line 1: value 4 (year): '" + long_date.substr(0, 37) + "...' is not a date"},
      {"year column, 1 MB", "field --batch", "50 10 0 " + std::string(1 << 20, 'y') + "\n",
       "line 1: value 4 (year): '" + std::string(37, 'y') + "...' is not a decimal year"},
      {"height column", "field --batch", "50 10 \x1b[2J 2016.6\n", "line 1: value 3 (height): '\\x1b[2J' is not"},
      {"--lat", "field --height 0 --year 2016.6 --lon 1 --lat \x1b[31m", "", "--lat: '\\x1b[31m' is not a finite number"},
      {"--year", "field --height 0 --lat 1 --lon 1 --year \x07" + std::string(60, '9'), "",
       "--year: '\\x07" + std::string(33, '9') + "...' is not a decimal year"},
      {"--threads", "field --batch --threads \xff", "", "--threads: '\\xff' is not an integer"},
      {"--model", "field --batch --model \x1b]0x\x07", "", "--model: '\\x1b]0x\\x07' is not one of"},
      {"series --date", "series --lat 1 --lon 2 --date 2016\xff", "", "--date: '2016\\xff' is not a date"},
      {"an argument", "field \x1b[A", "", "unexpected argument '\\x1b[A'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = kolve_run(c.args + " --format json " + data_arg(), wd_.path(), c.in);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_LT(r.err.size() + r.out.size(), 1000u);
    for (unsigned char ch : r.out + r.err) ASSERT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7f)) << int(ch);
  }
}

}  // namespace
