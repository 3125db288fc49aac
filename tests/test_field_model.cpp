// Coefficient sets of the main field: the constants, the choice of files and
// factor for a year, the scaling, the reader's status and failure reports,
// interpolation and extrapolation of lists of different degree.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "port/detail/blocks.h"
#include "port/detail/iounit.h"
#include "port/field_model.h"
#include "base/input_error.h"
#include "port/units.h"
#include "support/test_support.h"

namespace kolve {
namespace {

using test::ScopedWorkDir;

// A coefficient file: label, header line, then the values n per line.
std::string coef_file(int degree, const std::vector<float>& values, int per_line = 5,
                      const std::string& label = "fixture set") {
  std::ostringstream s;
  s << label << "\n" << degree << " 6371.2 2015.0\n";
  s.precision(9);
  for (std::size_t i = 0; i < values.size(); ++i) {
    s << values[i] << ((i + 1) % static_cast<std::size_t>(per_line) == 0 ? "\n" : " ");
  }
  s << "\n";
  return s.str();
}

// A list of degree n with g(1,0) = g10 and everything else 0.
std::vector<float> dipole_list(int n, float g10) {
  std::vector<float> v(static_cast<std::size_t>(n * (n + 2)), 0.0f);
  v[0] = g10;
  return v;
}

std::string model_name() { return std::string(blk::model.name.data(), 13); }

TEST(Initize, SetsConstantsOfTheEllipsoidAndUnits) {
  blk::igrf1.era = 1.0f;
  initize();
  EXPECT_EQ(blk::igrf1.era, 6371.2f);
  EXPECT_EQ(blk::igrf1.aquad, 40680928.0f);
  EXPECT_EQ(blk::igrf1.bquad, 40408588.0f);
  EXPECT_EQ(blk::igrf1.umr, 0.0174532924f);
}

// Each case writes only the two files the year must read: the earlier with
// g(1,0) = 0, the later (or the secular variation) with g(1,0) = 1, so the
// combined g(1,0) is the interpolation or extrapolation factor itself.
struct YearCase {
  float year;
  const char* file1;
  const char* file2;
  double factor;  // wanted, from exact arithmetic on the 32-bit year
};

TEST(Feldcof, YearSelectsFilesAndFactor) {
  const YearCase cases[] = {
      {2016.6f, "igrf2015.dat", "igrf2015s.dat", 1.5999755859375},
      {2015.0f, "igrf2015.dat", "igrf2015s.dat", 0.0},
      {2020.0f, "igrf2015.dat", "igrf2015s.dat", 5.0},
      {2030.0f, "igrf2015.dat", "igrf2015s.dat", 15.0},
      {2014.999f, "igrf2010.dat", "igrf2015.dat", (2014.9990234375 - 2010.0) / 5.0},
      {2012.5f, "igrf2010.dat", "igrf2015.dat", 0.5},
      {2010.0f, "igrf2010.dat", "igrf2015.dat", 0.0},
      {1997.5f, "dgrf1995.dat", "dgrf2000.dat", 0.5},
      {1945.0f, "dgrf1945.dat", "dgrf1950.dat", 0.0},
      {1944.9f, "dgrf1945.dat", "dgrf1950.dat", (static_cast<double>(1944.9f) - 1945.0) / 5.0},
      {-3.0f, "dgrf1945.dat", "dgrf1950.dat", (-3.0 - 1945.0) / 5.0},
  };
  for (const YearCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "year " << c.year);
    ScopedWorkDir dir;
    dir.write_file(c.file1, coef_file(2, dipole_list(2, 0.0f)));
    dir.write_file(c.file2, coef_file(2, dipole_list(2, 1.0f)));
    float dimo = -1.0f;
    ASSERT_NO_THROW(feldcof(c.year, dimo));
    const float want = static_cast<float>(c.factor);
    EXPECT_EQ(blk::dipol.ghi1, want);
    EXPECT_EQ(blk::model.time, c.year);
    EXPECT_EQ(blk::model.nmax, 2);
    std::string name13 = c.file1;
    name13.resize(13, ' ');
    EXPECT_EQ(model_name(), name13);
    // dimo: |g(1,0)| * 1e-5 in 64 bits.
    EXPECT_EQ(dimo, static_cast<float>(std::fabs(static_cast<double>(want)) * 1.0e-5));
    EXPECT_EQ(blk::model.g(1), 0.0f);
    EXPECT_EQ(blk::model.g(2), static_cast<float>(static_cast<double>(want) * -5.0e-6));
  }
}

TEST(Feldcof, FactorJustBelowOneAndNegativeBeforeFirstEpoch) {
  // The exact-arithmetic table above already pins these; here the physical
  // reading: 2014.999 lies just before 2015, 1944.9 a fiftieth of a step
  // before 1945.
  struct {
    float year;
    const char* f1;
    const char* f2;
    double lo, hi;
  } cases[] = {{2014.999f, "igrf2010.dat", "igrf2015.dat", 0.9997, 1.0},
               {1944.9f, "dgrf1945.dat", "dgrf1950.dat", -0.0201, -0.0199}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year);
    ScopedWorkDir dir;
    dir.write_file(c.f1, coef_file(2, dipole_list(2, 0.0f)));
    dir.write_file(c.f2, coef_file(2, dipole_list(2, 1.0f)));
    float dimo = 0.0f;
    feldcof(c.year, dimo);
    EXPECT_GT(blk::dipol.ghi1, c.lo);
    EXPECT_LT(blk::dipol.ghi1, c.hi);
  }
}

TEST(Feldcof, NanYearGivesNanSetFromTheFirstPair) {
  ScopedWorkDir dir;
  dir.write_file("dgrf1945.dat", coef_file(2, dipole_list(2, 0.0f)));
  dir.write_file("dgrf1950.dat", coef_file(2, dipole_list(2, 1.0f)));
  float dimo = 0.0f;
  feldcof(std::numeric_limits<float>::quiet_NaN(), dimo);
  EXPECT_TRUE(std::isnan(blk::dipol.ghi1));
  EXPECT_TRUE(std::isnan(dimo));
  EXPECT_TRUE(std::isnan(blk::model.g(2)));
}

TEST(Feldcof, RealFilesFor2016_6) {
  ScopedWorkDir dir;
  dir.copy_data({"igrf2015.dat", "igrf2015s.dat"});
  float dimo = 0.0f;
  initize();
  feldcof(2016.6f, dimo);
  EXPECT_EQ(blk::model.nmax, 13);
  EXPECT_EQ(model_name(), "igrf2015.dat ");
  EXPECT_EQ(blk::igrf1.era, 6371.2f);
  // Published values g(1,0) = -29442, SV 10.3 nT/yr; g(1,1) = -1501, 18.1;
  // h(1,1) = 4797.1, -26.6, extrapolated by 1.5999755859375 years.
  const double t = 1.5999755859375;
  const double g10 = -29442.0 + static_cast<double>(10.3f) * t;
  const double g11 = -1501.0 + static_cast<double>(18.1f) * t;
  const double h11 = static_cast<double>(4797.1f) + static_cast<double>(-26.6f) * t;
  EXPECT_NEAR(blk::dipol.ghi1, g10, 2e-3);
  EXPECT_NEAR(blk::dipol.ghi2, g11, 2e-4);
  EXPECT_NEAR(blk::dipol.ghi3, h11, 5e-4);
  const double moment = std::sqrt(g10 * g10 + g11 * g11 + h11 * h11) * 1e-5;
  EXPECT_NEAR(dimo, moment, 1e-7);
  EXPECT_EQ(dipole_moment_of_current_set(), dimo);
  // Degrees 9 to 13 have no secular variation: they stay at the 2015 values.
  // h(13,13) = -0.8 nT is list position 195, scaled into g(196) by
  // f(13,13) = f0(13) sqrt(26!/2)/13! = -1e-5 sqrt(26!/2) / 2^13.
  double fact26 = 1.0;
  for (int k = 2; k <= 26; ++k) fact26 *= k;
  const double f1313 = -1.0e-5 * std::sqrt(fact26 / 2.0) / std::pow(2.0, 13);
  EXPECT_FLOAT_EQ(blk::model.g(196), static_cast<float>(static_cast<double>(-0.8f) * f1313));
  EXPECT_EQ(blk::model.g(1), 0.0f);
}

// With every coefficient 1 nT the scaled set is the table of factors.  The
// closed forms: f0(n) = -1e-5 n!/2^n for the zonal term and
// f(n,m) = f0(n) sqrt((n+m)!(n-m)!/2)/n! for the pair of order m >= 1.
TEST(Feldcof, ScalingFactorsMatchClosedForm) {
  ScopedWorkDir dir;
  dir.write_file("igrf2015.dat", coef_file(13, std::vector<float>(195, 1.0f), 7));
  dir.write_file("igrf2015s.dat", coef_file(1, {0.0f, 0.0f, 0.0f}));
  float dimo = 0.0f;
  feldcof(2015.0f, dimo);
  ASSERT_EQ(blk::model.nmax, 13);
  auto fact = [](int k) {
    double f = 1.0;
    for (int i = 2; i <= k; ++i) f *= i;
    return f;
  };
  int pos = 2;
  for (int n = 1; n <= 13; ++n) {
    const double f0 = -1.0e-5 * fact(n) / std::pow(2.0, n);
    SCOPED_TRACE(testing::Message() << "n " << n);
    EXPECT_FLOAT_EQ(blk::model.g(pos), static_cast<float>(f0));
    ++pos;
    for (int m = 1; m <= n; ++m) {
      SCOPED_TRACE(testing::Message() << "m " << m);
      const double f = f0 * std::sqrt(fact(n + m) * fact(n - m) / 2.0) / fact(n);
      EXPECT_FLOAT_EQ(blk::model.g(pos), static_cast<float>(f));
      EXPECT_EQ(blk::model.g(pos + 1), blk::model.g(pos));
      pos += 2;
    }
  }
  EXPECT_EQ(pos, 197);
  EXPECT_EQ(blk::model.g(1), 0.0f);
  // Zonal factor for n = 1: exactly the 64-bit -5e-6 narrowed.
  EXPECT_EQ(blk::model.g(2), static_cast<float>(-5.0e-6));
}

// The stored values are the list values times 64-bit factors, each product
// narrowed once.  The factors follow the recursion over n and m in 64 bits
// with the 32-bit value of sqrt(2) widened; with the published 2015 set
// (extrapolated by 0 years, so the list is the file itself) a product
// formed in 32 bits, or the exact sqrt(2), changes about a quarter of the
// stored values in their last bit, which a 4-ulp comparison would not see.
TEST(Feldcof, ScaledSetIsTheNarrowedProductBitForBit) {
  ScopedWorkDir dir;
  dir.copy_data({"igrf2015.dat", "igrf2015s.dat"});
  float dimo = 0.0f;
  feldcof(2015.0f, dimo);
  ASSERT_EQ(blk::model.nmax, 13);
  std::vector<float> list;
  {
    std::ifstream in(dir.path() / "igrf2015.dat");
    std::string label;
    std::getline(in, label);
    int degree = 0;
    float radius = 0.0f, epoch = 0.0f;
    in >> degree >> radius >> epoch;
    float v = 0.0f;
    while (in >> v) list.push_back(v);
  }
  ASSERT_EQ(list.size(), 195u);
  const double sqrt2 = static_cast<double>(1.4142135f);
  double f0 = -1.0e-5;
  std::size_t j = 0;  // list position - 1; the stored value is at g(j + 2)
  for (int n = 1; n <= 13; ++n) {
    const double x = n;
    f0 = ((f0 * x) * x) / (4.0 * x - 2.0);
    f0 = (((x + x) - 1.0) * f0) / x;
    double f = sqrt2 * (0.5 * f0);
    EXPECT_EQ(blk::model.g(static_cast<int>(j) + 2),
              static_cast<float>(static_cast<double>(list[j]) * f0))
        << "g(" << n << ",0)";
    ++j;
    for (int m = 1; m <= n; ++m) {
      f = ((x + m) * f) / ((x - m) + 1.0);
      f = std::sqrt(((x - m) + 1.0) / (x + m)) * f;
      for (const char* which : {"g", "h"}) {
        EXPECT_EQ(blk::model.g(static_cast<int>(j) + 2),
                  static_cast<float>(static_cast<double>(list[j]) * f))
            << which << "(" << n << "," << m << ")";
        ++j;
      }
    }
  }
}

TEST(Feldcof, LegacyFilesAreDegreeTenAndRecentOnesThirteen) {
  // The committed data: 1945 to 1995 degree 10, 2000 to 2015 degree 13,
  // secular variation degree 8; combined sets take the larger degree.
  struct {
    float year;
    int nmax;
  } cases[] = {{1950.0f, 10}, {1997.5f, 13}, {2007.0f, 13}, {2016.6f, 13}};
  ScopedWorkDir dir;
  dir.copy_data();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year);
    float dimo = 0.0f;
    ASSERT_NO_THROW(feldcof(c.year, dimo));
    EXPECT_EQ(blk::model.nmax, c.nmax);
    EXPECT_GT(dimo, 0.29f);
    EXPECT_LT(dimo, 0.32f);
  }
}

// ---- getshc -----------------------------------------------------------------

TEST(Getshc, ReadsFreeFormatWithAnyLayout) {
  ScopedWorkDir dir;
  // A label of arbitrary text, a header with trailing text, commas, values
  // spread unevenly, exponents with E and D, integers without a point, and a
  // blank line.
  dir.write_file("odd.dat",
                 "  ** any text, 1 2 3 **\n"
                 "2, 6380.5  1999.5  ignored words\n"
                 "-30000 ,-2000.5\n"
                 "\n"
                 "5.0E3 1.5D1 -2.5e-1\n"
                 "7 8 , 9\n");
  int nmax = 0, ier = 99;
  float erad = 0.0f;
  Array1<float, 196> gh;
  for (int i = 1; i <= 196; ++i) gh(i) = 42.0f;
  getshc("odd.dat", nmax, erad, gh, ier);
  EXPECT_EQ(ier, 0);
  EXPECT_EQ(nmax, 2);
  EXPECT_EQ(erad, 6380.5f);
  const float want[8] = {-30000.0f, -2000.5f, 5000.0f, 15.0f, -0.25f, 7.0f, 8.0f, 9.0f};
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(gh(i), want[i - 1]) << "position " << i;
  for (int i = 9; i <= 196; ++i) ASSERT_EQ(gh(i), 0.0f) << "position " << i;
}

TEST(Getshc, TrailingBlanksOfTheNameAreDropped) {
  ScopedWorkDir dir;
  dir.write_file("a.dat", coef_file(1, {1.0f, 2.0f, 3.0f}));
  int nmax = 0, ier = 0;
  float erad = 0.0f;
  Array1<float, 196> gh;
  getshc("a.dat        ", nmax, erad, gh, ier);
  EXPECT_EQ(ier, 0);
  EXPECT_EQ(gh(3), 3.0f);
  // Only the first 13 characters count.
  dir.write_file("abcdefghijklm", coef_file(1, {4.0f, 5.0f, 6.0f}));
  getshc("abcdefghijklmNOPQ", nmax, erad, gh, ier);
  EXPECT_EQ(ier, 0);
  EXPECT_EQ(gh(1), 4.0f);
}

struct BadFile {
  const char* what;
  const char* content;  // nullptr: no file at all
  int sign;             // wanted sign of ier
  int values_kept;      // coefficient values that must survive (read before the end)
  const char* cause;    // a word of the failure cause
};

// Every failure of the reader: the status sign, what is kept, the failure
// description, the exception of feldcof naming the file, and the error line
// only for positive codes and only with an output channel.
TEST(Getshc, BadFilesTable) {
  const BadFile cases[] = {
      {"missing file", nullptr, +1, 0, "open"},
      {"empty file", "", +1, 0, "end"},
      {"label only", "label\n", +1, 0, "end"},
      {"header cut short", "label\n2 6371.2\n", +1, 0, "end"},
      {"no coefficients", "label\n2 6371.2 2015.0\n", -1, 0, "ends"},
      {"coefficients cut short", "label\n2 6371.2 2015.0\n1 2 3\n4 5\n", -1, 5, "5 of 8"},
      {"malformed coefficient", "label\n2 6371.2 2015.0\n1 2 3 1.2x5E+01 5 6 7 8\n", +1, 3,
       "1.2x5E+01"},
      {"malformed degree", "label\nthirteen 6371.2 2015.0\n1 2 3\n", +1, 0, "thirteen"},
      {"malformed radius", "label\n2 6371,2x 2015.0\n1 2 3\n", +1, 0, "2x"},
      {"degree 14", "label\n14 6371.2 2015.0\n1 2 3\n", +1, 0, "degree 14"},
      {"degree 0", "label\n0 6371.2 2015.0\n", +1, 0, "degree 0"},
      {"negative degree", "label\n-3 6371.2 2015.0\n", +1, 0, "degree -3"},
  };
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.what);
    for (int konsol : {0, 6}) {
      SCOPED_TRACE(testing::Message() << "konsol " << konsol);
      ScopedWorkDir dir;
      if (c.content != nullptr) dir.write_file("igrf2015.dat", c.content);
      dir.write_file("igrf2015s.dat", coef_file(2, dipole_list(2, 1.0f)));
      blk::iounit.konsol = konsol;
      int nmax = 0, ier = 0;
      float erad = 0.0f;
      Array1<float, 196> gh;
      std::string printed;
      {
        test::CaptureUnit6 cap;
        getshc("igrf2015.dat ", nmax, erad, gh, ier);
        printed = cap.text();
      }
      blk::iounit.konsol = 0;
      if (c.sign > 0) {
        EXPECT_GT(ier, 0);
      } else {
        EXPECT_LT(ier, 0);
      }
      for (int i = 1; i <= c.values_kept; ++i) EXPECT_EQ(gh(i), static_cast<float>(i));
      for (int i = c.values_kept + 1; i <= 196; ++i) ASSERT_EQ(gh(i), 0.0f) << "position " << i;
      EXPECT_EQ(getshc_last_failure().file, "igrf2015.dat");
      EXPECT_NE(getshc_last_failure().cause.find(c.cause), std::string::npos)
          << getshc_last_failure().cause;
      const bool line_wanted = konsol == 6 && c.sign > 0;
      EXPECT_EQ(printed, line_wanted ? "Error while reading igrf2015.dat \n" : "");

      float dimo = 0.0f;
      try {
        feldcof(2016.6f, dimo);
        ADD_FAILURE() << "feldcof did not throw";
      } catch (const InputError& e) {
        EXPECT_EQ(e.file(), "igrf2015.dat");
        EXPECT_NE(std::string(e.what()).find("igrf2015.dat"), std::string::npos) << e.what();
        EXPECT_NE(e.reason().find(c.cause), std::string::npos) << e.reason();
      }
    }
  }
}

// Channel 7 is message unit 7; other channels write nothing.
TEST(Getshc, ErrorLineOnMessageUnit7OrNowhere) {
  for (int konsol : {1, 2, 7, 10}) {
    SCOPED_TRACE(konsol);
    ScopedWorkDir dir;
    blk::iounit.konsol = konsol;
    int nmax = 0, ier = 0;
    float erad = 0.0f;
    Array1<float, 196> gh;
    std::string printed;
    {
      test::CaptureUnit6 cap;
      getshc("nofile.dat", nmax, erad, gh, ier);
      printed = cap.text();
    }
    rec::close_unit7();
    blk::iounit.konsol = 0;
    EXPECT_GT(ier, 0);
    EXPECT_EQ(printed, "");
    if (konsol == 7) {
      EXPECT_EQ(dir.read_file(rec::kUnit7FileName), "Error while reading nofile.dat   \n");
    } else {
      EXPECT_FALSE(dir.exists(rec::kUnit7FileName));
    }
  }
}

TEST(Getshc, RecordOfTheFailureIsReported) {
  ScopedWorkDir dir;
  dir.write_file("bad.dat", "label\n2 6371.2 2015.0\n1 2 3\n4 oops 6\n7 8\n");
  int nmax = 0, ier = 0;
  float erad = 0.0f;
  Array1<float, 196> gh;
  getshc("bad.dat", nmax, erad, gh, ier);
  EXPECT_GT(ier, 0);
  EXPECT_EQ(getshc_last_failure().record, 4);
}

TEST(Feldcof, SecondFileMissingNamesIt) {
  ScopedWorkDir dir;
  dir.write_file("igrf2015.dat", coef_file(2, dipole_list(2, 1.0f)));
  float dimo = 0.0f;
  try {
    feldcof(2016.6f, dimo);
    FAIL() << "no throw";
  } catch (const InputError& e) {
    EXPECT_EQ(e.file(), "igrf2015s.dat");
  }
}

TEST(Feldcof, CombinedSetOfDegreeOneIsRejected) {
  ScopedWorkDir dir;
  dir.write_file("igrf2015.dat", coef_file(1, {-30000.0f, 0.0f, 0.0f}));
  dir.write_file("igrf2015s.dat", coef_file(1, {1.0f, 0.0f, 0.0f}));
  // Each file alone is a valid degree-1 list.
  int nmax = 0, ier = 7;
  float erad = 0.0f;
  Array1<float, 196> gh;
  getshc("igrf2015.dat", nmax, erad, gh, ier);
  EXPECT_EQ(ier, 0);
  EXPECT_EQ(nmax, 1);
  float dimo = 0.0f;
  try {
    feldcof(2016.6f, dimo);
    FAIL() << "no throw";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("igrf2015.dat"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("degree 1"), std::string::npos) << e.what();
  }
  // A degree-1 secular variation with a degree-2 main field is fine.
  dir.write_file("igrf2015.dat", coef_file(2, dipole_list(2, -30000.0f)));
  EXPECT_NO_THROW(feldcof(2016.6f, dimo));
  EXPECT_EQ(blk::model.nmax, 2);
}

TEST(Feldcof, CoefficientDirectoryIsUsedAndNamed) {
  ScopedWorkDir data;
  data.copy_data({"igrf2015.dat", "igrf2015s.dat"});
  ScopedWorkDir elsewhere;  // now the working directory, without the files
  float dimo = 0.0f;
  EXPECT_THROW(feldcof(2016.6f, dimo), InputError);
  set_coefficient_directory(data.path().string());
  EXPECT_EQ(coefficient_directory(), data.path().string());
  EXPECT_NO_THROW(feldcof(2016.6f, dimo));
  EXPECT_EQ(blk::model.nmax, 13);
  EXPECT_EQ(model_name(), "igrf2015.dat ");
  try {
    feldcof(2000.0f, dimo);  // dgrf2000.dat is not there
    ADD_FAILURE() << "no throw";
  } catch (const InputError& e) {
    EXPECT_EQ(e.file(), data.path().string() + "/dgrf2000.dat");
  }
  set_coefficient_directory("");
  EXPECT_EQ(coefficient_directory(), "");
}

// ---- intershc and extrashc ----------------------------------------------------

// Lists whose entries are small integers, and factors that are powers of two,
// so every wanted value is exact.
Array1<float, 196> ramp(int n, float scale) {
  Array1<float, 196> a;
  for (int i = 1; i <= n * (n + 2); ++i) a(i) = scale * static_cast<float>(i);
  return a;
}

TEST(Intershc, DegreesTenAndThirteen) {
  const Array1<float, 196> g10 = ramp(10, 1.0f);
  const Array1<float, 196> g13 = ramp(13, 3.0f);
  Array1<float, 196> out;
  int nmax = 0;
  // 2001.25 between 2000 and 2005: factor 0.25.
  intershc(2001.25f, 2000.0f, 10, g10, 2005.0f, 13, g13, nmax, out);
  EXPECT_EQ(nmax, 13);
  for (int i = 1; i <= 120; ++i) EXPECT_EQ(out(i), (3.0f * i - i) * 0.25f + i) << i;
  for (int i = 121; i <= 195; ++i) EXPECT_EQ(out(i), 3.0f * i * 0.25f) << i;
  // The other way round: the terms only the first set has fade out.
  intershc(2001.25f, 2000.0f, 13, g13, 2005.0f, 10, g10, nmax, out);
  EXPECT_EQ(nmax, 13);
  for (int i = 1; i <= 120; ++i) EXPECT_EQ(out(i), (i - 3.0f * i) * 0.25f + 3.0f * i) << i;
  for (int i = 121; i <= 195; ++i) EXPECT_EQ(out(i), 3.0f * i * 0.75f) << i;
  // Equal degrees, factor 1 at the second epoch gives the second set.
  intershc(2005.0f, 2000.0f, 10, g10, 2005.0f, 10, ramp(10, 2.0f), nmax, out);
  EXPECT_EQ(nmax, 10);
  for (int i = 1; i <= 120; ++i) EXPECT_EQ(out(i), 2.0f * i) << i;
}

TEST(Extrashc, MainFieldThirteenWithVariationEight) {
  const Array1<float, 196> main = ramp(13, 1.0f);
  const Array1<float, 196> sv = ramp(8, 0.5f);
  Array1<float, 196> out;
  int nmax = 0;
  extrashc(2017.0f, 2015.0f, 13, main, 8, sv, nmax, out);
  EXPECT_EQ(nmax, 13);
  for (int i = 1; i <= 80; ++i) EXPECT_EQ(out(i), 0.5f * i * 2.0f + i) << i;
  for (int i = 81; i <= 195; ++i) EXPECT_EQ(out(i), static_cast<float>(i)) << i;
  // A variation list of higher degree than the main field: its extra terms
  // grow from 0.
  extrashc(2017.0f, 2015.0f, 8, sv, 13, main, nmax, out);
  EXPECT_EQ(nmax, 13);
  for (int i = 81; i <= 195; ++i) EXPECT_EQ(out(i), 2.0f * i) << i;
  for (int i = 1; i <= 80; ++i) EXPECT_EQ(out(i), 2.0f * i + 0.5f * i) << i;
}

}  // namespace
}  // namespace kolve
