// Tests of the text record layer's output: free-form items and records,
// layout fields, unit 6 redirection and message unit 7.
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


}  // namespace
