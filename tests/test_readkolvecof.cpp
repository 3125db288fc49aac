// KOLVE coefficient file reader: file names, the missing-file message, the
// header and data layout, and the input errors.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "port/readkolvecof.h"
#include "base/input_error.h"
#include "support/test_support.h"

namespace {

using kolve::InputError;
using kolve::readkolvecof;
using kolve::test::CaptureUnit6;
using kolve::test::ScopedWorkDir;

// The name that kolve_file_name gives for selector 0, date 20160523 and time 1200, without its
// padding. Tests that write this file must pass those three arguments to the reader, or it looks
// for another file.
const std::string kFoF2 = "KOLVE_foF2_COEFFS_20160523_1200.ASC";

// An array filled with a marker value, to see what a call changed.
template <std::size_t N>
std::array<float, N> marked(float v = -777.0f) {
  std::array<float, N> a;
  a.fill(v);
  return a;
}

// ASSERT_EQ returns from this helper only, so the calling test goes on after a mismatch. The
// element number in the message counts from one.
template <std::size_t N>
void expect_all(const std::array<float, N>& a, float v) {
  for (std::size_t n = 0; n < N; ++n) ASSERT_EQ(a[n], v) << "element " << n + 1;
}

// Four values per record in 16 columns, as the producer writes them.
std::string data_records(const std::vector<std::string>& fields) {
  std::string s;
  for (std::size_t n = 0; n < fields.size(); ++n) {
    std::string f = fields[n];
    // Right-justifies the field, so "1.5E2" gets 11 blanks before it and an empty string becomes
    // 16 blanks. A field may have at most 16 characters, because the subtraction is unsigned and
    // would wrap.
    s += std::string(16 - f.size(), ' ') + f;
    // A record closes after its fourth field or after the last field of the list. Eleven fields
    // thus give two records of 64 columns and one of 48.
    if (n % 4 == 3 || n + 1 == fields.size()) s += '\n';
  }
  return s;
}

// The table fixes the widths of the name. The time takes four digits with leading zeros (30 gives
// 0030), and a negative or five-digit time gives four asterisks. The date is right-justified in
// eight columns, so -2016052 just fits while nine digits turn into asterisks. A selector outside 0
// to 3 gives "unknown" with blanks that keep the name at 35 characters.
TEST(ReadKolveCof, FileNamesAndMissingFileMessage) {
  struct Case {
    int isel, idate, ihhmm;
    std::string name;
  } cases[] = {
      {0, 20160523, 1200, "KOLVE_foF2_COEFFS_20160523_1200.ASC"},
      {1, 20160523, 1200, "KOLVE_hmF2_COEFFS_20160523_1200.ASC"},
      {2, 20160523, 1200, "KOLVE_B0in_COEFFS_20160523_1200.ASC"},
      {3, 20160523, 1200, "KOLVE_B1in_COEFFS_20160523_1200.ASC"},
      {4, 20160523, 1200, "KOLVE_unknown     20160523_1200.ASC"},
      {-1, 20160523, 1200, "KOLVE_unknown     20160523_1200.ASC"},
      {0, 20160523, 30, "KOLVE_foF2_COEFFS_20160523_0030.ASC"},
      {0, 20160523, 0, "KOLVE_foF2_COEFFS_20160523_0000.ASC"},
      {0, 20160523, 9999, "KOLVE_foF2_COEFFS_20160523_9999.ASC"},
      {0, 20160523, 12000, "KOLVE_foF2_COEFFS_20160523_****.ASC"},
      {0, 20160523, -5, "KOLVE_foF2_COEFFS_20160523_****.ASC"},
      {0, 2016052, 1200, "KOLVE_foF2_COEFFS_ 2016052_1200.ASC"},
      {0, -2016052, 1200, "KOLVE_foF2_COEFFS_-2016052_1200.ASC"},
      {0, 123456789, 1200, "KOLVE_foF2_COEFFS_********_1200.ASC"},
  };
  ScopedWorkDir dir;  // empty: every file is missing
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The name is expected at a fixed length of 100 characters, here 35 of text and 65 blanks.
    const std::string padded = c.name + std::string(100 - c.name.size(), ' ');
    EXPECT_EQ(kolve::kolve_file_name(c.isel, c.idate, c.ihhmm), padded);

    auto ff = marked<1064>();
    CaptureUnit6 out;
    EXPECT_FALSE(readkolvecof(c.isel, c.idate, c.ihhmm, 1064, ff));
    const std::string line = " The file " + padded + " is not in your directory.";
    // 10 characters before the name, 100 of padded name and 26 after it make 136.
    ASSERT_EQ(line.size(), 136u);
    EXPECT_EQ(out.text(), "\n\n\n\n" + line + "\n");
    // A missing file is reported by the return value and the message, and the output array stays
    // as the caller left it.
    expect_all(ff, -777.0f);
  }
}

TEST(ReadKolveCof, OpensTheFileOfItsSelectorAndTime) {
  // Each file holds one distinct value; the right one must come back.
  ScopedWorkDir dir;
  const struct {
    int isel, ihhmm;
    const char* name;
    const char* value;
    float want;
  } files[] = {
      {1, 1200, "KOLVE_hmF2_COEFFS_20160523_1200.ASC", "1.00000000E+00", 1.0f},
      {3, 30, "KOLVE_B1in_COEFFS_20160523_0030.ASC", "2.00000000E+00", 2.0f},
      {4, 1200, "KOLVE_unknown     20160523_1200.ASC", "3.00000000E+00", 3.0f},
  };
  // Selector 4 is among the files because its "unknown" name is opened like the others when such a
  // file exists.
  for (const auto& f : files) dir.write_file(f.name, "# END_HEADER\n" + data_records({f.value}));
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    auto ff = marked<1>();
    CaptureUnit6 out;
    ASSERT_TRUE(readkolvecof(f.isel, 20160523, f.ihhmm, 1, ff));
    EXPECT_EQ(ff[0], f.want);
    EXPECT_EQ(out.text(), "");
  }
}

// Reference parse of a producer-written field: standard E notation, so the
// C library's correctly rounded conversion gives the nearest 32-bit float.
std::vector<float> parse_independently(const std::string& text) {
  // Each record must end in a newline, because the position moves on to the character after it.
  // The fields must carry a decimal point: strtof takes "15" as 15, whereas the reader applies
  // eight implied decimals.
  std::vector<float> v;
  std::size_t pos = text.find("# END_HEADER");
  pos = text.find('\n', pos) + 1;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    const std::string rec = text.substr(pos, end - pos);
    // Takes whole 16-column fields within the first 64 columns, so a record of 48 columns yields
    // three values and text past column 64 is ignored.
    for (std::size_t c = 0; c + 16 <= rec.size() && c < 64; c += 16) {
      v.push_back(std::strtof(rec.substr(c, 16).c_str(), nullptr));
    }
    pos = end + 1;
  }
  return v;
}

TEST(ReadKolveCof, ReadsTheSampleSets) {
  ScopedWorkDir dir;
  dir.copy_data();
  // The first coefficient of each sample set, indexed by selector: foF2, hmF2, B0in, B1in.
  const float means[4] = {8.0f, 300.0f, 140.0f, 2.4f};
  for (int isel = 0; isel < 4; ++isel) {
    SCOPED_TRACE(isel);
    // Cuts off the blank padding, since the file on disk has the bare 35-character name.
    const std::string name = kolve::kolve_file_name(isel, 20160523, 1200).substr(0, 35);
    const std::vector<float> want = parse_independently(dir.read_file(name));
    ASSERT_EQ(want.size(), 1064u);
    auto ff = marked<1064>();
    CaptureUnit6 out;
    ASSERT_TRUE(readkolvecof(isel, 20160523, 1200, 1064, ff));
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(ff[0], means[isel]);
    for (std::size_t n = 0; n < 1064; ++n) {
      ASSERT_EQ(ff[n], want[n]) << "value " << n + 1;
      // A blank field reads as zero in both parsers, so equality alone would not reveal one.
      ASSERT_NE(ff[n], 0.0f) << "value " << n + 1;
    }
  }
}

TEST(ReadKolveCof, FieldConversions) {
  // Fields with and without point and exponent (8 implied decimals),
  // blank fields, and a last record with three fields only.
  ScopedWorkDir dir;
  dir.write_file(kFoF2,
                 "header\n# END_HEADER\n" +
                     data_records({"1.5E2", "15", "", "-2.5D-1", "1.5+2", "1 2 . 5", "+3.0e+00",
                                   "-123456789", "0.1", "7", "-1.25E-07"}));
  // Without a point the last eight digits are decimals: "15" becomes 0.00000015 and "-123456789"
  // becomes -1.23456789. Blanks inside a field are skipped, D works like E, and a bare sign also
  // starts an exponent, so "1.5+2" is 150. The twelfth value lies beyond the short third record
  // and reads as zero.
  const float want[12] = {150.0f, 0.00000015f, 0.0f, -0.25f, 150.0f, 12.5f,
                          3.0f, -1.23456789f, 0.1f, 0.00000007f, -1.25e-7f, 0.0f};
  // Two elements more than the count of 12, to show that nothing is written past it.
  auto ff = marked<14>();
  ASSERT_TRUE(readkolvecof(0, 20160523, 1200, 12, ff));
  for (int n = 0; n < 12; ++n) EXPECT_EQ(ff[n], want[n]) << "value " << n + 1;
  EXPECT_EQ(ff[12], -777.0f);
  EXPECT_EQ(ff[13], -777.0f);
}

TEST(ReadKolveCof, HeaderEndsOnlyAtColumnOneExactText) {
  const std::string data = data_records({"1.0", "2.0", "3.0", "4.0"});
  const std::string long_line(300, 'x');
  struct Case {
    const char* what;
    std::string header;
    bool ends;
  } cases[] = {
      {"plain", "# END_HEADER\n", true},
      {"text after column 12", "# END_HEADER of the coefficient list\n", true},
      {"records of any length before it", "# " + long_line + "\n\n#\n# END_HEADER\n", true},
      {"end record longer than 120", "# END_HEADER" + long_line + "\n", true},
      {"leading blank", " # END_HEADER\n", false},
      {"lower case", "# end_header\n", false},
      {"no blank after #", "#END_HEADER\n", false},
      {"past column 120", std::string(120, ' ') + "# END_HEADER\n", false},
      {"empty file", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedWorkDir dir;
    dir.write_file(kFoF2, c.header + data);
    auto ff = marked<4>();
    if (c.ends) {
      ASSERT_TRUE(readkolvecof(0, 20160523, 1200, 4, ff));
      // The first and fourth values together show that reading starts at the record right after
      // the marker, with no rest of a long marker line taken as data.
      EXPECT_EQ(ff[0], 1.0f);
      EXPECT_EQ(ff[3], 4.0f);
    } else {
      // Without an end-of-header record the header runs to the end of the file.
      try {
        readkolvecof(0, 20160523, 1200, 4, ff);
        ADD_FAILURE() << "no InputError";
      } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find(kFoF2), std::string::npos) << e.what();
        EXPECT_NE(e.reason().find("END_HEADER"), std::string::npos) << e.what();
      }
      // The failed call leaves the array unchanged.
      expect_all(ff, -777.0f);
    }
  }
}

TEST(ReadKolveCof, DataEndingEarlyIsAnError) {
  // 1064 values need 266 records; 265 records (or a header only) are short.
  std::vector<std::string> fields(1060, "1.00000000E+00");
  ScopedWorkDir dir;
  for (const auto& [what, text] : std::vector<std::pair<std::string, std::string>>{
           {"265 records", "h1\nh2\n# END_HEADER\n" + data_records(fields)},
           {"header only", "# END_HEADER\n"},
       }) {
    SCOPED_TRACE(what);
    dir.write_file(kFoF2, text);
    auto ff = marked<1064>();
    try {
      readkolvecof(0, 20160523, 1200, 1064, ff);
      ADD_FAILURE() << "no InputError";
    } catch (const InputError& e) {
      EXPECT_EQ(e.file(), kFoF2);
      EXPECT_NE(e.reason().find("end of file"), std::string::npos) << e.what();
    }
    // Although 1060 values could be read in the first case, none of them reaches the array.
    expect_all(ff, -777.0f);
  }
  // One value fewer than requested, on a short last record: the missing
  // fields are blank and read as zero, which is not an error.
  fields.resize(1063, "1.00000000E+00");
  dir.write_file(kFoF2, "# END_HEADER\n" + data_records(fields));
  auto ff = marked<1064>();
  ASSERT_TRUE(readkolvecof(0, 20160523, 1200, 1064, ff));
  EXPECT_EQ(ff[1062], 1.0f);
  EXPECT_EQ(ff[1063], 0.0f);
}

TEST(ReadKolveCof, MalformedFieldNamesFileRecordAndText) {
  // "NaN" and "Infinity" are refused too, although strtof would accept them.
  for (const std::string bad : {"1.2x5E+01", "NaN", "1.0.0", "--1.0", "Infinity"}) {
    SCOPED_TRACE(bad);
    ScopedWorkDir dir;
    // Header of 2 records; the bad field is the 2nd of data record 3 (file
    // record 5).
    std::vector<std::string> fields(16, "2.50000000E+00");
    // Index 9 is 2 * 4 + 1, the second field of the third data record. With the two header records
    // before it, that is file record 5.
    fields[9] = bad;
    dir.write_file(kFoF2, "a header\n# END_HEADER\n" + data_records(fields));
    auto ff = marked<16>();
    try {
      readkolvecof(0, 20160523, 1200, 16, ff);
      ADD_FAILURE() << "no InputError";
    } catch (const InputError& e) {
      EXPECT_EQ(e.file(), kFoF2);
      EXPECT_EQ(e.record(), 5);
      EXPECT_NE(e.reason().find(bad), std::string::npos) << e.what();
    }
    // The nine good values before the bad field are not delivered either.
    expect_all(ff, -777.0f);
  }
}

// The substr calls drop the newline that data_records adds, so the garbage continues the same
// record, from column 65 in the first and column 33 in the second.
TEST(ReadKolveCof, OnlyTheFirstMffValuesAndSixtyFourColumnsAreRead) {
  ScopedWorkDir dir;
  // mff = 6: record 1 whole, record 2 up to its 2nd field.  What follows
  // (fields 3 and 4 of record 2, columns past 64, further records) is not
  // read, even where it is not a number.
  dir.write_file(kFoF2, "# END_HEADER\n" + data_records({"1", "2", "3", "4"}).substr(0, 64) +
                            "garbage past column 64\n" +
                            data_records({"5.0", "6.0"}).substr(0, 32) + "      not a number\n" +
                            "?????????????????????????\n");
  auto ff = marked<10>();
  ASSERT_TRUE(readkolvecof(0, 20160523, 1200, 6, ff));
  // The first four fields have no point and are scaled by 1e-8; "5.0" and "6.0" have one and are
  // taken as written.
  const float want[10] = {1e-8f, 2e-8f, 3e-8f, 4e-8f, 5.0f, 6.0f, -777.0f, -777.0f, -777.0f, -777.0f};
  for (int n = 0; n < 10; ++n) EXPECT_EQ(ff[n], want[n]) << "value " << n + 1;
}

TEST(ReadKolveCof, CarriageReturnLineEndsGiveTheSameSet) {
  ScopedWorkDir dir;
  dir.copy_data({kFoF2});
  std::string text = dir.read_file(kFoF2), crlf;
  for (char c : text) {
    // Header records get the carriage return as well, so the marker line and the last field of
    // each data record are both tested with one behind them.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  auto lf = marked<1064>(), cr = marked<1064>();
  // This read must come before the rewrite below, which replaces the file under the same name.
  ASSERT_TRUE(readkolvecof(0, 20160523, 1200, 1064, lf));
  dir.write_file(kFoF2, crlf);
  ASSERT_TRUE(readkolvecof(0, 20160523, 1200, 1064, cr));
  EXPECT_EQ(lf, cr);
}

TEST(ReadKolveCof, DirectorySetting) {
  ScopedWorkDir dir;
  std::filesystem::create_directory(dir.path() / "maps");
  dir.write_file("maps/" + kFoF2, "# END_HEADER\n" + data_records({"4.5"}));
  EXPECT_EQ(kolve::kolve_directory(), "");
  auto ff = marked<1>();
  {
    // The working directory holds no file.
    CaptureUnit6 out;
    EXPECT_FALSE(readkolvecof(0, 20160523, 1200, 1, ff));
  }
  // The setting outlives this call and applies to later reads until it is changed.
  kolve::set_kolve_directory((dir.path() / "maps").string());
  EXPECT_EQ(kolve::kolve_directory(), (dir.path() / "maps").string());
  EXPECT_TRUE(readkolvecof(0, 20160523, 1200, 1, ff));
  EXPECT_EQ(ff[0], 4.5f);
  {
    // The message still shows the 100-character name alone.
    CaptureUnit6 out;
    // Selector 1 has no file in maps, so this call takes the missing-file path with a directory
    // set.
    EXPECT_FALSE(readkolvecof(1, 20160523, 1200, 1, ff));
    EXPECT_EQ(out.text(), "\n\n\n\n The file " + kolve::kolve_file_name(1, 20160523, 1200) +
                              " is not in your directory.\n");
  }
  // Puts back the empty setting, which the check at the top of this test expects and with which
  // the other tests find files in their working directory.
  kolve::set_kolve_directory("");
}

TEST(ReadKolveCof, CountBeyondTheArrayIsRefused) {
  ScopedWorkDir dir;
  dir.write_file(kFoF2, "# END_HEADER\n" + data_records({"1", "2", "3", "4"}));
  // The file holds all four requested values, so only the array of three can be the reason for the
  // exception.
  std::array<float, 3> ff{};
  EXPECT_THROW(readkolvecof(0, 20160523, 1200, 4, ff), std::invalid_argument);
}

}  // namespace
