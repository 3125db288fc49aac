// Tests of the text record layer's input: text files, fixed-field and
// free-format values, and the quoting of their tokens in messages.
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
