// Tests of the text record layer: free-form items and records, layout
// fields, message unit 7, unit 6 redirection, text files, fixed-field and
// free-format input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "records/input.h"
#include "base/input_error.h"
#include "port/units.h"
#include "records/output.h"
#include "base/quote.h"
#include "support/test_support.h"

namespace {

using namespace kolve;
using namespace kolve::rec;

// ---- Free-form items ------------------------------------------------------

struct RealItem {
  float v;
  const char* want;
};

TEST(FreeReal, WorkedItemsAndLayoutForms) {
  const RealItem cases[] = {
      // The report's example place and typical row values.
      {-11.95f, " -11.9499998    "},
      {283.13f, "  283.130005    "},
      {17.0f, "  17.0000000    "},
      {0.25f, " 0.250000000    "},
      {0.0f, "  0.00000000    "},
      // Negative zero prints as an unsigned zero.
      {-0.0f, "  0.00000000    "},
      // Hours of the report: 7, 8 and 9 decimals; the small negatives fill
      // all 12 number columns.
      {-12.0f, " -12.0000000    "},
      {-9.75f, " -9.75000000    "},
      {-0.75f, "-0.750000000    "},
      {-0.25f, "-0.250000000    "},
      {0.5f, " 0.500000000    "},
      {9.5f, "  9.50000000    "},
      {300.25f, "  300.250000    "},
      // Outside [0.1, 1e9): exponent form in 16 columns.  0.05f is
      // 0.0500000007450580596923828125 exactly.
      {0.05f, "  5.00000007E-02"},
      {-0.05f, " -5.00000007E-02"},
      {2.0e9f, "  2.00000000E+09"},
      {-1.0e-30f, " -1.00000000E-30"},  // 1.0000000031710768...E-30
      // The boundaries: 0.1f = 0.100000001490116..., the float below it is
      // 0.0999999940395355224609375; 1e9 is a float, the one below it is
      // 999999936.  Nine digits with no decimals keep their point.
      {0.1f, " 0.100000001    "},
      {0.0999999940395355224609375f, "  9.99999940E-02"},
      {1.0e9f, "  1.00000000E+09"},
      {999999936.0f, "  999999936.    "},
      {123456789.0f, "  123456792.    "},
      // Largest and smallest floats: still two exponent digits.
      {std::numeric_limits<float>::max(), "  3.40282347E+38"},
      {std::numeric_limits<float>::denorm_min(), "  1.40129846E-45"},
      // The float just below 10 keeps nine digits; 99999.9921875 is the
      // float nearest 99999.996.
      {9.99999905f, "  9.99999905    "},
      {99999.996f, "  99999.9922    "},
      // 1419.078125 is a float and an exact tie at the tenth digit: ties go
      // to the even ninth digit.
      {1419.078125f, "  1419.07812    "},
      {1419.234375f, "  1419.23438    "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(free_real(c.v), c.want);
  }
}

TEST(FreeReal, NanAndInfinity) {
  EXPECT_EQ(free_real(std::numeric_limits<float>::quiet_NaN()), "             NaN");
  EXPECT_EQ(free_real(std::numeric_limits<float>::infinity()), "        Infinity");
  EXPECT_EQ(free_real(-std::numeric_limits<float>::infinity()), "       -Infinity");
}

// Over a wide sample of floats of both signs: the item is 16 columns, holds
// the value rounded to nearest with 9 significant digits (so it reads back
// as the same float), and uses fixed notation exactly for magnitudes in
// [0.1, 1e9).  (A float never lies close enough below a power of ten for
// 9-digit rounding to carry it across, so the float's own magnitude decides.)
TEST(FreeReal, RoundTripsAndLayoutOverManyFloats) {
  int checked = 0;
  for (std::uint32_t bits = 1; bits < 0x7f800000u; bits += 0x1234u + (bits >> 12)) {
    for (int sgn = 0; sgn < 2; ++sgn) {
      const std::uint32_t b = bits | (sgn ? 0x80000000u : 0u);
      float v;
      std::memcpy(&v, &b, sizeof v);
      const std::string s = free_real(v);
      ASSERT_EQ(s.size(), 16u) << s;
      const bool fixed = std::fabs(v) >= 0.1f && std::fabs(v) < 1.0e9f;
      const double back = std::strtod(s.c_str(), nullptr);
      ASSERT_EQ(static_cast<float>(back), v) << "item \"" << s << "\" for " << b;
      // Nearest 9-digit decimal: within half a unit of the ninth digit.
      const double mag = std::fabs(back);
      const double unit = std::pow(10.0, std::floor(std::log10(mag)) - 8.0);
      ASSERT_LE(std::fabs(back - static_cast<double>(v)), 0.5 * unit * (1.0 + 1e-6)) << s;
      // Significant digits: nine in either notation.
      std::string mant = s.substr(0, s.find('E'));
      std::string digs;
      for (char c : mant)
        if (c >= '0' && c <= '9') digs += c;
      digs.erase(0, digs.find_first_not_of('0'));
      if (fixed) {
        ASSERT_EQ(s.find('E'), std::string::npos) << s;
        ASSERT_EQ(s.substr(12), "    ") << s;
        // Trailing zeros count as significant: strip only leading zeros.
        ASSERT_EQ(digs.size(), 9u) << s;
      } else {
        ASSERT_EQ(s[s.size() - 4], 'E') << s;
        ASSERT_EQ(s.find('.'), s.size() - 13) << s;  // d.dddddddd before E
        ASSERT_EQ(s.size() - s.find('.') - 1 - 4, 8u) << s;
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 1000);
}

TEST(FreeInt, RightAlignedInElevenColumns) {
  EXPECT_EQ(free_int(1200), "       1200");
  EXPECT_EQ(free_int(20160523), "   20160523");
  EXPECT_EQ(free_int(-7), "         -7");
  EXPECT_EQ(free_int(std::numeric_limits<std::int32_t>::min()), "-2147483648");
}

// ---- Free-form records ----------------------------------------------------

TEST(FreeRecord, ReportLinesLayout) {
  // Location line: text, blank, two 16-column reals; 57 characters.
  FreeRecord loc;
  loc.text("# Location (lat, lon):").real(-11.95f).real(283.13f);
  EXPECT_EQ(loc.str(), " # Location (lat, lon):  -11.9499998       283.130005    ");
  EXPECT_EQ(loc.str().size(), 57u);
  EXPECT_EQ(loc.str().substr(25, 11), "-11.9499998");  // columns 26-36
  EXPECT_EQ(loc.str().substr(43, 10), "283.130005");   // columns 44-53

  // Time-of-validity line: two 11-column integers; 47 characters.
  FreeRecord tov;
  tov.text("# Time of validity   :").integer(20160523).integer(1200);
  EXPECT_EQ(tov.str(), " # Time of validity   :    20160523        1200");
  EXPECT_EQ(tov.str().size(), 47u);

  // Two adjacent text items are joined; trailing blanks are kept.
  FreeRecord titles;
  titles.text("# ____HOUR__      _____foF2__      _____hmF2__       ")
      .text("______B0__       ______B1__ ");
  const std::string& t = titles.str();
  ASSERT_EQ(t.size(), 82u);
  EXPECT_EQ(t.substr(3, 10), "____HOUR__");    // columns 4-13
  EXPECT_EQ(t.substr(19, 11), "_____foF2__");  // columns 20-30
  EXPECT_EQ(t.substr(36, 11), "_____hmF2__");  // columns 37-47
  EXPECT_EQ(t.substr(54, 10), "______B0__");   // columns 55-64
  EXPECT_EQ(t.substr(71, 10), "______B1__");   // columns 72-81
  EXPECT_EQ(t.back(), ' ');

  // The worked data row: hour -12, values 9.5, 300.25, 150 and 2.
  FreeRecord row;
  row.real(-12.0f).real(9.5f).real(300.25f).real(150.0f).real(2.0f);
  EXPECT_EQ(row.str(),
            "  -12.0000000       9.50000000       300.250000       150.000000       "
            "2.00000000    ");
  EXPECT_EQ(row.str().size(), 85u);

  // A text after a number is separated by a blank; an empty record is one
  // blank.
  FreeRecord mixed;
  mixed.integer(1).text("a").text("b").real(1.0f).text("c");
  EXPECT_EQ(mixed.str(), "           1 ab   1.00000000     c");
  EXPECT_EQ(FreeRecord().str(), " ");
  FreeRecord hash;
  hash.text("#");
  EXPECT_EQ(hash.str(), " #");
}

TEST(FreeRecord, WriteGoesToUnit6WithLineEnd) {
  test::CaptureUnit6 cap;
  FreeRecord r;
  r.text("#");
  write_free(r);
  write_record("");
  write_record("   IGRF");
  EXPECT_EQ(cap.text(), " #\n\n   IGRF\n");
}

TEST(Unit6, RedirectIsPerThread) {
  std::ostringstream mine;
  set_unit6(&mine);
  std::string theirs_text;
  std::thread other([&] {
    std::ostringstream theirs;
    set_unit6(&theirs);
    write_record("from the other thread");
    set_unit6(nullptr);
    theirs_text = theirs.str();
  });
  other.join();
  write_record("from this thread");
  set_unit6(nullptr);
  EXPECT_EQ(mine.str(), "from this thread\n");
  EXPECT_EQ(theirs_text, "from the other thread\n");
  EXPECT_EQ(&unit6(), &std::cout);
}

// ---- Explicit layout fields -----------------------------------------------

struct IntCase {
  std::int64_t v;
  int w, m;
  const char* want;
};

TEST(IntFields, RightAlignedZeroFilledAndAsterisks) {
  // m = -1 marks the plain right-aligned field.
  const IntCase cases[] = {
      {20160523, 8, -1, "20160523"},
      {2016052, 8, -1, " 2016052"},  // a 7-digit date leaves a blank
      {-2016052, 8, -1, "-2016052"},
      {123456789, 8, -1, "********"},
      {-20160523, 8, -1, "********"},  // the sign needs a column too
      {0, 5, -1, "    0"},
      {2016, 5, -1, " 2016"},
      {123456, 5, -1, "*****"},  // a year too wide for the message field
      {-1234, 5, -1, "-1234"},
      {-12345, 5, -1, "*****"},
      {std::numeric_limits<std::int64_t>::min(), 20, -1, "-9223372036854775808"},
      // hhmm time of a file name: at least 4 digits with leading zeros.
      {30, 4, 4, "0030"},
      {0, 4, 4, "0000"},
      {1200, 4, 4, "1200"},
      {9999, 4, 4, "9999"},
      {12000, 4, 4, "****"},
      {-5, 4, 4, "****"},  // "-0005" needs 5 columns
      {-5, 6, 4, " -0005"},
      {7, 6, 2, "    07"},
      {0, 3, 0, "   "},  // no minimum digits: a zero shows none
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.v) + " w=" + std::to_string(c.w) + " m=" + std::to_string(c.m));
    if (c.m < 0)
      EXPECT_EQ(int_field(c.v, c.w), c.want);
    else
      EXPECT_EQ(int_zero_field(c.v, c.w, c.m), c.want);
  }
}

struct FixedCase {
  double v;
  int w, d;
  const char* want;
};

TEST(FixedField, RoundingWidthsAndAsterisks) {
  const FixedCase cases[] = {
      // Exact binary ties round away from zero.
      {0.125, 6, 2, "  0.13"},
      {-0.125, 6, 2, " -0.13"},
      {2.5, 4, 0, "  3."},
      {-2.5, 4, 0, " -3."},
      {0.375, 6, 2, "  0.38"},
      // Decided by the exact binary value, not the decimal literal:
      // 2.675 is 2.67499999999999982..., 12.345 is 12.34500000000000063...
      {2.675, 6, 2, "  2.67"},
      {12.345, 6, 2, " 12.35"},
      // A float widened: -12.345f is -12.3450002670288...
      {static_cast<double>(-12.345f), 6, 2, "-12.35"},
      {static_cast<double>(-12.335f), 6, 2, "-12.34"},  // -12.33500003814697...
      // Carry through nines into a new digit.
      {99.995, 7, 2, " 100.00"},  // 99.99500000000000454...
      {9.9999, 6, 2, " 10.00"},
      {-99.999, 6, 2, "******"},  // -100.00 needs 7 columns
      // Fill value and limits of the hundredths field.
      {static_cast<double>(999.99f), 6, 2, "999.99"},
      {1000.0, 6, 2, "******"},
      {-90.0, 6, 2, "-90.00"},
      {360.0, 6, 2, "360.00"},
      // Magnitudes below 1: a leading zero when there is room, none when
      // the field is one column short, asterisks when shorter still.
      {0.5, 6, 2, "  0.50"},
      {0.5, 4, 2, "0.50"},
      {0.5, 3, 2, ".50"},
      {-0.5, 4, 2, "-.50"},
      {0.5, 2, 2, "**"},
      {0.4, 2, 0, "0."},
      // Small negatives keep their sign, as does a negative zero.
      {-0.001, 6, 2, " -0.00"},
      {-0.0, 6, 2, " -0.00"},
      {0.0, 6, 2, "  0.00"},
      {1e-300, 6, 2, "  0.00"},
      {std::numeric_limits<double>::denorm_min(), 6, 2, "  0.00"},
      {1e300, 6, 2, "******"},
      {6.0, 6, 2, "  6.00"},
      {-11.95, 8, 3, " -11.950"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.want) + " w=" + std::to_string(c.w) + " d=" + std::to_string(c.d));
    EXPECT_EQ(fixed_field(c.v, c.w, c.d), c.want);
  }
}

TEST(FixedField, NanAndInfinity) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(fixed_field(nan, 6, 2), "   NaN");
  EXPECT_EQ(fixed_field(inf, 6, 2), "   Inf");
  EXPECT_EQ(fixed_field(-inf, 6, 2), "  -Inf");
  EXPECT_EQ(fixed_field(-inf, 3, 2), "***");
}

// Rounding to hundredths through a 12-character buffer: two 6-column fields
// with 2 decimals written and read back with the same layout give the float
// nearest the rounded decimal.
TEST(FixedField, HundredthsRoundTripThroughBuffer) {
  const struct {
    float v, want;
  } cases[] = {
      {-12.345f, -12.35f}, {283.134f, 283.13f}, {0.125f, 0.13f},   {89.996f, 90.0f},
      {999.99f, 999.99f},  {-0.004f, -0.0f},    {359.999f, 360.0f}, {-45.555f, -45.56f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    const std::string buf = fixed_field(c.v, 6, 2) + fixed_field(c.v, 6, 2);
    ASSERT_EQ(buf.size(), 12u);
    float a = 1.0f, b = 1.0f;
    ASSERT_TRUE(parse_fixed_real(std::string_view(buf).substr(0, 6), 2, a));
    ASSERT_TRUE(parse_fixed_real(std::string_view(buf).substr(6, 6), 2, b));
    EXPECT_EQ(a, c.want);
    EXPECT_EQ(b, c.want);
    EXPECT_EQ(std::signbit(a), std::signbit(c.want));
  }
}

TEST(TextField, PaddedOrCut) {
  EXPECT_EQ(text_field("unknown", 12), "unknown     ");
  EXPECT_EQ(text_field("foF2_COEFFS_", 12), "foF2_COEFFS_");
  EXPECT_EQ(text_field("abcdef", 3), "abc");
  EXPECT_EQ(fit("abc", 5), "abc  ");
  EXPECT_EQ(fit("abcdef", 4), "abcd");
  EXPECT_EQ(fit("", 3), "   ");
}

// ---- Message unit 7 -------------------------------------------------------

TEST(Unit7, FileAppearsWithTheFirstRecordAndIsAppended) {
  test::ScopedWorkDir dir;
  close_unit7();
  EXPECT_FALSE(dir.exists(kUnit7FileName));
  close_unit7();  // closing an unopened unit creates nothing
  EXPECT_FALSE(dir.exists(kUnit7FileName));

  write_unit7("");
  write_unit7("WARNING - No calculations within +/-0.1 degree near CGM equator");
  // Records are flushed one by one: the text is there before any close.
  EXPECT_EQ(dir.read_file(kUnit7FileName),
            "\nWARNING - No calculations within +/-0.1 degree near CGM equator\n");
  close_unit7();
  write_unit7("second");
  close_unit7();
  EXPECT_EQ(dir.read_file(kUnit7FileName),
            "\nWARNING - No calculations within +/-0.1 degree near CGM equator\nsecond\n");
}

// A file left under the name by an earlier run is replaced by this run's
// first record; once the run has started the file, closing and writing again
// appends.  Each case works in a directory of its own, so the earlier
// unit-7 tests of this process do not matter.
TEST(Unit7, EarlierRunsFileIsReplacedByTheFirstRecord) {
  for (const char* stale : {"old warning 1\nold warning 2\n", "", "no line end"}) {
    SCOPED_TRACE(stale);
    test::ScopedWorkDir dir;
    close_unit7();
    dir.write_file(kUnit7FileName, stale);
    write_unit7("new warning");
    close_unit7();
    EXPECT_EQ(dir.read_file(kUnit7FileName), "new warning\n");
    write_unit7("second");
    close_unit7();
    EXPECT_EQ(dir.read_file(kUnit7FileName), "new warning\nsecond\n");
  }
  // A stale file in a directory where nothing is written stays as it was.
  test::ScopedWorkDir dir;
  close_unit7();
  dir.write_file(kUnit7FileName, "untouched\n");
  close_unit7();
  EXPECT_EQ(dir.read_file(kUnit7FileName), "untouched\n");
}

TEST(Unit7, WholeRecordsFromManyThreads) {
  test::ScopedWorkDir dir;
  close_unit7();
  const std::string rec(200, 'x');
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([&] {
      for (int i = 0; i < 50; ++i) write_unit7(rec);
    });
  for (auto& t : ts) t.join();
  close_unit7();
  const auto lines = test::lines_of(dir.read_file(kUnit7FileName));
  ASSERT_EQ(lines.size(), 200u);
  for (const auto& l : lines) ASSERT_EQ(l, rec);
}

// A name taken by something other than a regular file is never written
// through: a planted symbolic link leaves its target as it was, a directory
// or a pipe is left alone, and unit 6 says so once.
TEST(Unit7, NameTakenByLinkDirectoryOrPipeIsNotWritten) {
  const struct {
    const char* what;
    void (*plant)(const std::filesystem::path& dir);
  } cases[] = {
      {"symbolic link to a file",
       [](const std::filesystem::path& d) {
         std::filesystem::create_symlink("precious.txt", d / kUnit7FileName);
       }},
      {"dangling symbolic link",
       [](const std::filesystem::path& d) {
         std::filesystem::create_symlink("elsewhere.txt", d / kUnit7FileName);
       }},
      {"directory", [](const std::filesystem::path& d) {
         std::filesystem::create_directory(d / kUnit7FileName);
       }},
      {"pipe without reader",
       [](const std::filesystem::path& d) {
         ASSERT_EQ(mkfifo((d / kUnit7FileName).c_str(), 0600), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScopedWorkDir dir;
    close_unit7();
    dir.write_file("precious.txt", "keep me\n");
    c.plant(dir.path());
    test::CaptureUnit6 six;
    write_unit7("first warning");
    write_unit7("second warning");
    close_unit7();
    EXPECT_EQ(dir.read_file("precious.txt"), "keep me\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere.txt"));
    EXPECT_EQ(six.text(), std::string(" The message file ") + kUnit7FileName +
                              " is not a regular file; its warnings are not written.\n");
  }
}

// Two processes writing the same message file at once: every line in it is
// one whole record of one of them (appends of one write each), and every
// record written after both had started is there.
TEST(Unit7, TwoProcessesKeepWholeLines) {
  test::ScopedWorkDir dir;
  close_unit7();
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  const std::string pad(300, '.');
  std::vector<pid_t> kids;
  for (char who : {'a', 'b'}) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      write_unit7(std::string(1, who) + " start");  // opens (and empties) the file
      char c = 'r';
      if (write(ready[1], &c, 1) != 1) _exit(2);
      if (read(go[0], &c, 1) != 1) _exit(3);
      for (int i = 0; i < 2000; ++i) {
        std::string rec(1, who);
        rec += std::to_string(i);
        rec += pad;
        write_unit7(rec);
      }
      close_unit7();
      _exit(0);
    }
    kids.push_back(pid);
  }
  char c = 0;
  for (int k = 0; k < 2; ++k) ASSERT_EQ(read(ready[0], &c, 1), 1);
  const char both[2] = {'g', 'g'};
  ASSERT_EQ(write(go[1], both, 2), 2);
  for (pid_t pid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
  std::set<std::string> want;
  for (char who : {'a', 'b'})
    for (int i = 0; i < 2000; ++i) {
      std::string rec(1, who);
      rec += std::to_string(i);
      rec += pad;
      want.insert(rec);
    }
  std::size_t found = 0;
  for (const std::string& l : test::lines_of(dir.read_file(kUnit7FileName))) {
    if (l == "a start" || l == "b start") continue;
    ASSERT_EQ(want.count(l), 1u) << "not a whole record: " << l.substr(0, 60);
    ++found;
  }
  EXPECT_EQ(found, want.size());
}

// A thread that points its unit 7 at a stream of its own gets its records
// there and makes no file; another thread at the same time still writes the
// file, and nullptr gives the redirected thread the file back.
TEST(Unit7, PerThreadRedirect) {
  test::ScopedWorkDir dir;
  close_unit7();
  std::ostringstream mine;
  set_unit7(&mine);
  write_unit7("");
  write_unit7("to the stream");
  EXPECT_EQ(mine.str(), "\nto the stream\n");
  EXPECT_FALSE(dir.exists(kUnit7FileName));

  std::thread other([] { write_unit7("from another thread"); });
  other.join();
  close_unit7();
  EXPECT_EQ(dir.read_file(kUnit7FileName), "from another thread\n");
  EXPECT_EQ(mine.str(), "\nto the stream\n");

  set_unit7(nullptr);
  write_unit7("back to the file");
  close_unit7();
  EXPECT_EQ(dir.read_file(kUnit7FileName), "from another thread\nback to the file\n");
  EXPECT_EQ(mine.str(), "\nto the stream\n");
}

// ---- Text files -----------------------------------------------------------

std::vector<std::string> all_records(const std::string& name) {
  TextFile f;
  EXPECT_TRUE(f.open(name));
  std::vector<std::string> out;
  std::string r;
  while (f.next(r)) {
    out.push_back(r);
    EXPECT_EQ(f.record_number(), static_cast<long>(out.size()));
  }
  EXPECT_TRUE(r.empty());
  return out;
}

TEST(TextFile, LineEndsAndLastLine) {
  test::ScopedWorkDir dir;
  const struct {
    const char* content;
    std::vector<std::string> want;
  } cases[] = {
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},     // CRLF: the carriage return is dropped
      {"a\nb", {"a", "b"}},           // last line without line end
      {"a\r\nb\r", {"a", "b"}},       // ...also with a lone CR at the end
      {"a\n\n\nb\n", {"a", "", "", "b"}},
      {"", {}},
      {"\n", {""}},
      {"x\ry\n", {"x\ry"}},           // a CR inside a line stays
      {"  trailing  \n", {"  trailing  "}},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(k);
    std::string name = std::to_string(k++);
    name += ".txt";
    dir.write_file(name, c.content);
    EXPECT_EQ(all_records(name), c.want);
  }
}

TEST(TextFile, NulBytesAndVeryLongLines) {
  test::ScopedWorkDir dir;
  std::string nul("a\0b", 3);
  std::string longline(300000, 'z');
  dir.write_file("odd.txt", nul + "\n" + longline + "\nend");
  const auto recs = all_records("odd.txt");
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0], nul);
  EXPECT_EQ(recs[1], longline);
  EXPECT_EQ(recs[2], "end");
}

// Why a file could not be opened: only a name with nothing behind it is
// absent (the caller may then take a missing-file path); anything else that
// is there but cannot be read carries the system's reason.
TEST(TextFile, OpenFailureTellsAbsentFromUnreadable) {
  test::ScopedWorkDir dir;
  std::filesystem::create_directory(dir.path() / "adir");
  ASSERT_EQ(mkfifo((dir.path() / "apipe").c_str(), 0600), 0);
  std::filesystem::create_symlink("nothing", dir.path() / "dangling");
  std::filesystem::create_symlink("loop2", dir.path() / "loop1");
  std::filesystem::create_symlink("loop1", dir.path() / "loop2");
  dir.write_file("afile", "x\n");
  const struct {
    const char* name;
    bool absent;
    const char* reason;
  } cases[] = {
      {"missing.dat", true, "No such file or directory"},
      {"dangling", true, "No such file or directory"},
      {"nodir/file.dat", true, "No such file or directory"},
      {"afile/below", false, "Not a directory"},
      {"adir", false, "not a regular file (a directory)"},
      {"apipe", false, "not a regular file (a pipe)"},
      {"loop1", false, "Too many levels of symbolic links"},
      {"/dev/null", false, "not a regular file (a device)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextFile f;
    EXPECT_FALSE(f.open(c.name));
    EXPECT_EQ(f.open_failure().absent, c.absent);
    EXPECT_EQ(f.open_failure().reason, c.reason);
  }
  TextFile f;
  ASSERT_TRUE(f.open("afile"));
  EXPECT_FALSE(f.open_failure().absent);
  EXPECT_EQ(f.open_failure().reason, "");
}

// A record is read up to kMaxRecordLength characters (a CRLF line end's
// carriage return not counted); one character more is an input error naming
// the file and the record, without reading the rest of a huge line.
TEST(TextFile, RecordLengthIsBounded) {
  test::ScopedWorkDir dir;
  const std::string longest(kMaxRecordLength, 'q');
  dir.write_file("ok.txt", "first\n" + longest + "\r\n" + longest);
  const auto recs = all_records("ok.txt");
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[1], longest);
  EXPECT_EQ(recs[2], longest);
  for (const std::string& tail : {std::string("q\n"), std::string("q"), std::string("q\r\n")}) {
    dir.write_file("long.txt", "first\n" + longest + tail + "after\n");
    TextFile f;
    ASSERT_TRUE(f.open("long.txt"));
    std::string r;
    ASSERT_TRUE(f.next(r));
    try {
      f.next(r);
      ADD_FAILURE() << "no error for a record of " << kMaxRecordLength + 1 << " characters";
    } catch (const InputError& e) {
      EXPECT_EQ(e.file(), "long.txt");
      EXPECT_EQ(e.record(), 2);
      EXPECT_NE(e.reason().find("longer than 1048576 characters"), std::string::npos) << e.what();
    }
  }
}

TEST(TextFile, OpenFailuresAndNames) {
  test::ScopedWorkDir dir;
  TextFile f;
  EXPECT_FALSE(f.open("missing.dat"));
  EXPECT_FALSE(f.is_open());
  std::filesystem::create_directory(dir.path() / "adir");
  EXPECT_FALSE(f.open("adir"));
  EXPECT_FALSE(f.is_open());
  // A pipe with no writer is refused at once instead of blocking the open.
  ASSERT_EQ(mkfifo((dir.path() / "apipe").c_str(), 0600), 0);
  EXPECT_FALSE(f.open("apipe"));
  EXPECT_FALSE(f.open(""));
  EXPECT_FALSE(f.open(std::string("a\0b", 3)));
  std::string r = "stale";
  EXPECT_FALSE(f.next(r));  // reading an unopened file: nothing, no crash
  EXPECT_TRUE(r.empty());

  // Trailing blanks of a name are not part of it (a 100-character name
  // buffer); leading blanks are.
  dir.write_file("KOLVE_x.ASC", "one\n");
  EXPECT_TRUE(f.open(std::string("KOLVE_x.ASC") + std::string(89, ' ')));
  EXPECT_EQ(f.name(), "KOLVE_x.ASC");
  EXPECT_EQ(f.record_number(), 0);
  ASSERT_TRUE(f.next(r));
  EXPECT_EQ(r, "one");
  EXPECT_FALSE(f.next(r));
  EXPECT_FALSE(f.open(" KOLVE_x.ASC"));
  // Reopening starts again from the first record.
  ASSERT_TRUE(f.open("KOLVE_x.ASC"));
  ASSERT_TRUE(f.next(r));
  EXPECT_EQ(f.record_number(), 1);
  f.close();
  EXPECT_FALSE(f.is_open());
}

// ---- Fixed-field input ----------------------------------------------------

struct FixedIn {
  const char* field;
  int d;
  float want;
};

TEST(ParseFixedReal, ValidFields) {
  const FixedIn cases[] = {
      {"          1.5E2 ", 8, 150.0f},
      {"              15", 8, 0.00000015f},  // no point: last 8 digits are decimals
      {"                ", 8, 0.0f},
      {"", 8, 0.0f},
      {"1.5+2", 8, 150.0f},  // bare signed exponent
      {"1.5-2", 8, 0.015f},
      {" 1.23456789E+01", 8, 12.3456789f},
      {"-1.23456789E+01", 8, -12.3456789f},
      {"  1.23456789D-03", 8, 0.00123456789f},
      {"1.5d2", 8, 150.0f},
      {"1.5e2", 8, 150.0f},
      {"1.5E+02", 8, 150.0f},
      {"1 . 5 E 2", 8, 150.0f},  // blanks anywhere are ignored
      {"  - 1 2", 0, -12.0f},
      {"15E2", 8, 0.000015f},  // implied decimals, then the exponent
      {"-15", 2, -0.15f},
      {"123", 0, 123.0f},
      {"1.", 8, 1.0f},
      {".5", 8, 0.5f},
      {"+.5E1", 8, 5.0f},
      {"00000000000001.5", 8, 1.5f},
      {"-12.35", 2, -12.35f},
      {"999.99", 2, 999.99f},
      {"1E-50", 0, 0.0f},  // below the float range: zero
      {"1.4E-45", 0, std::numeric_limits<float>::denorm_min()},
      {"3.4028235E38", 0, std::numeric_limits<float>::max()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.field + "\" d=" + std::to_string(c.d));
    float v = -777.0f;
    ASSERT_TRUE(parse_fixed_real(c.field, c.d, v));
    EXPECT_EQ(v, c.want);
  }
  float z = 1.0f;
  ASSERT_TRUE(parse_fixed_real("-0.0", 8, z));
  EXPECT_TRUE(std::signbit(z));
}

// The decimal text is rounded to a float once.  Just above the tie between
// 1 and the next float (1 + 2^-24 = 1.000000059604644775390625) the nearest
// float is 1 + 2^-23; a detour through double would land exactly on the tie
// and then round to even, giving 1.
TEST(ParseFixedReal, RoundsOnceToNearestFloat) {
  float v = 0.0f;
  ASSERT_TRUE(parse_fixed_real("1.0000000596046447753906250001", 8, v));
  EXPECT_EQ(v, std::nextafter(1.0f, 2.0f));
  ASSERT_TRUE(parse_fixed_real("1.0000000596046447753906249999", 8, v));
  EXPECT_EQ(v, 1.0f);
  // The tie itself goes to even.
  ASSERT_TRUE(parse_fixed_real("1.000000059604644775390625", 8, v));
  EXPECT_EQ(v, 1.0f);
}

TEST(ParseFixedReal, MalformedFields) {
  const char* bad[] = {
      "1.5E",  "1.5E+", "1.2.3", "1-",   "abc", "-",    "+",   ".",    "1.5E2.0",
      "--1",   "1.5Q2", "1,5",   "E5",   "1E5E", "1.5+", "12a", "NaN",  "Inf",
      "1E+-2", "1\t5",  "1.E39", "-1.E39", "0x10",
  };
  for (const char* f : bad) {
    SCOPED_TRACE(std::string("\"") + f + "\"");
    float v = -777.0f;
    EXPECT_FALSE(parse_fixed_real(f, 8, v));
    EXPECT_EQ(v, -777.0f);  // the target is left alone
  }
}

TEST(ReadFixedReal, MalformedFieldThrowsNamingFileAndRecord) {
  EXPECT_EQ(read_fixed_real("  1.5E2", 8, "f.ASC", 3), 150.0f);
  try {
    read_fixed_real("1.2x5E+01", 8, "KOLVE_foF2_COEFFS_20160523_1200.ASC", 12);
    FAIL() << "no exception";
  } catch (const InputError& e) {
    EXPECT_EQ(e.file(), "KOLVE_foF2_COEFFS_20160523_1200.ASC");
    EXPECT_EQ(e.record(), 12);
    EXPECT_EQ(std::string(e.what()),
              "KOLVE_foF2_COEFFS_20160523_1200.ASC, record 12: malformed number \"1.2x5E+01\"");
  }
}

// A token of a data file reaches a message only through the quoting rule:
// control bytes and bytes outside ASCII escaped, at most 40 characters,
// however long or strange the token is.
TEST(QuoteToken, DataFileTokensInMessagesAreEscapedAndShort) {
  try {
    read_fixed_real("1\x1b[2J\a5", 8, "f.ASC", 4);
    FAIL() << "no exception";
  } catch (const InputError& e) {
    EXPECT_EQ(std::string(e.what()), "f.ASC, record 4: malformed number \"1\\x1b[2J\\x075\"");
  }
  test::ScopedWorkDir dir;
  const struct {
    std::string token;
    std::string shown;
  } cases[] = {
      {"2.0/", "2.0/"},
      {"1.5\xff\xfe", "1.5\\xff\\xfe"},  // invalid UTF-8
      {"x" + std::string(100000, '9'), "x" + std::string(36, '9') + "..."},
      {std::string(30, '\x07'), "\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    dir.write_file("t.dat", "1.0 " + c.token + " 3.0\n");
    TextFile f;
    ASSERT_TRUE(f.open("t.dat"));
    FreeReader r(f);
    float v[3] = {0, 0, 0};
    int got = -1;
    ASSERT_EQ(r.read_reals(v, 3, got), FreeReader::Status::bad_value);
    EXPECT_EQ(r.text(), c.shown);
    EXPECT_LE(r.text().size(), kQuoteWidth);
  }
}

// ---- Free-format input ----------------------------------------------------

TEST(FreeReader, HeaderThenValuesSpreadOverRecords) {
  test::ScopedWorkDir dir;
  dir.write_file("igrfx.dat",
                 "  label line, 1 2 3 skipped whole\n"
                 "   3  6371.2  2015.0  ignored rest\n"
                 "1.0, 2.0,3.0E1\n"
                 "\n"
                 "   4D0  -5 ,, +6.5e-1\t7.\n"
                 "  .5 8.25 9 10 11 12 13 14 15\n"
                 "next record\n");
  TextFile f;
  ASSERT_TRUE(f.open("igrfx.dat"));
  FreeReader r(f);
  ASSERT_EQ(r.skip_record(), FreeReader::Status::ok);
  std::int32_t nmax = 0;
  float hdr[2] = {0, 0};
  int got = -1;
  ASSERT_EQ(r.read_int_reals(nmax, hdr, 2, got), FreeReader::Status::ok);
  EXPECT_EQ(got, 3);
  EXPECT_EQ(nmax, 3);
  EXPECT_EQ(hdr[0], 6371.2f);
  EXPECT_EQ(hdr[1], 2015.0f);
  // nmax(nmax+2) = 15 values; the read starts on a new record, so the text
  // after the header values is never looked at.
  float gh[15];
  ASSERT_EQ(r.read_reals(gh, 15, got), FreeReader::Status::ok);
  EXPECT_EQ(got, 15);
  const float want[15] = {1.0f, 2.0f, 30.0f, 4.0f, -5.0f, 0.65f, 7.0f, 0.5f,
                          8.25f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f};
  for (int i = 0; i < 15; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(gh[i], want[i]);
  }
  // The "15" left on that record is skipped: a new read takes a new record.
  ASSERT_EQ(r.skip_record(), FreeReader::Status::ok);
  EXPECT_EQ(r.record_number(), 7);
  EXPECT_EQ(r.skip_record(), FreeReader::Status::end_of_file);
}

TEST(FreeReader, EndOfFileMidListKeepsValuesRead) {
  test::ScopedWorkDir dir;
  dir.write_file("short.dat", "label\n 8 6371.2 2015.0\n 1 2\n 3");  // no final line end
  TextFile f;
  ASSERT_TRUE(f.open("short.dat"));
  FreeReader r(f);
  ASSERT_EQ(r.skip_record(), FreeReader::Status::ok);
  std::int32_t n = 0;
  float h[2];
  int got = 0;
  ASSERT_EQ(r.read_int_reals(n, h, 2, got), FreeReader::Status::ok);
  float gh[80];
  for (float& g : gh) g = 0.0f;
  EXPECT_EQ(r.read_reals(gh, 80, got), FreeReader::Status::end_of_file);
  EXPECT_EQ(got, 3);
  EXPECT_EQ(gh[0], 1.0f);
  EXPECT_EQ(gh[1], 2.0f);
  EXPECT_EQ(gh[2], 3.0f);
  EXPECT_EQ(gh[3], 0.0f);
  // Further reads after the end keep reporting it.
  EXPECT_EQ(r.read_reals(gh, 1, got), FreeReader::Status::end_of_file);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(r.skip_record(), FreeReader::Status::end_of_file);
}

TEST(FreeReader, EndOfFileBeforeHeaderAndEmptyRead) {
  test::ScopedWorkDir dir;
  dir.write_file("label.dat", "only a label\n");
  dir.write_file("empty.dat", "");
  {
    TextFile f;
    ASSERT_TRUE(f.open("empty.dat"));
    FreeReader r(f);
    EXPECT_EQ(r.skip_record(), FreeReader::Status::end_of_file);
  }
  TextFile f;
  ASSERT_TRUE(f.open("label.dat"));
  FreeReader r(f);
  float x[1];
  int got = -1;
  // A read of no values consumes exactly one record.
  ASSERT_EQ(r.read_reals(x, 0, got), FreeReader::Status::ok);
  EXPECT_EQ(got, 0);
  std::int32_t n = 0;
  EXPECT_EQ(r.read_int_reals(n, x, 1, got), FreeReader::Status::end_of_file);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(r.read_int(n), FreeReader::Status::end_of_file);
}

TEST(FreeReader, MalformedValues) {
  test::ScopedWorkDir dir;
  const struct {
    const char* content;
    bool int_first;  // read an integer then 2 reals, else 3 reals
    int got;
    const char* bad;
  } cases[] = {
      {"1.0 abc 3.0\n", false, 1, "abc"},
      {"1.0 2.0 1.5E\n", false, 2, "1.5E"},
      {"1.0\n2..0\n", false, 1, "2..0"},
      {"13.0 6371.2 2015.0\n", true, 0, "13.0"},  // a point in an integer item
      {"1E1 6371.2 2015.0\n", true, 0, "1E1"},
      {"13 6371.2 x\n", true, 2, "x"},
      {"99999999999 1 2\n", true, 0, "99999999999"},  // beyond 32 bits
      {"1.0 2.0/ 3.0\n", false, 1, "2.0/"},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    std::string name = std::to_string(k++);
    name += ".dat";
    dir.write_file(name, c.content);
    TextFile f;
    ASSERT_TRUE(f.open(name));
    FreeReader r(f);
    int got = -1;
    float v[3] = {0, 0, 0};
    std::int32_t n = 0;
    const auto st = c.int_first ? r.read_int_reals(n, v, 2, got) : r.read_reals(v, 3, got);
    EXPECT_EQ(st, FreeReader::Status::bad_value);
    EXPECT_EQ(got, c.got);
    EXPECT_EQ(r.text(), c.bad);
  }
}

TEST(FreeConversion, IntegersAndReals) {
  const struct {
    const char* s;
    bool ok;
    std::int32_t want;
  } ints[] = {
      {"13", true, 13},           {"+13", true, 13},  {"-2147483648", true, -2147483648LL},
      {"2147483647", true, 2147483647}, {"2147483648", false, 0}, {"", false, 0},
      {"-", false, 0},            {"1.", false, 0},   {"1e2", false, 0},
      {"0x1", false, 0},
  };
  for (const auto& c : ints) {
    SCOPED_TRACE(c.s);
    std::int32_t v = 5;
    EXPECT_EQ(parse_free_int(c.s, v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.want);
    }
  }
  const struct {
    const char* s;
    bool ok;
    float want;
  } reals[] = {
      {"6371.2", true, 6371.2f}, {"-29442.0", true, -29442.0f}, {"15", true, 15.0f},
      {"1.5D2", true, 150.0f},   {"2.5e-1", true, 0.25f},      {"-.5", true, -0.5f},
      {"1.5+2", true, 150.0f},   {"", false, 0.0f},            {"1.5E", false, 0.0f},
      {"NaN", false, 0.0f},      {"1e40", false, 0.0f},        {"1 5", false, 0.0f},
  };
  for (const auto& c : reals) {
    SCOPED_TRACE(c.s);
    float v = 5.0f;
    EXPECT_EQ(parse_free_real(c.s, v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.want);
    }
  }
}

}  // namespace
