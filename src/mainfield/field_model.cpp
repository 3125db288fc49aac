// Main-field coefficient sets: reading the epoch files, interpolating or
// extrapolating them to a year, and scaling the result for the synthesis.
#include "mainfield/field_model.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "mainfield/detail/core.h"
#include "base/generation.h"
#include "records/input.h"
#include "base/input_error.h"
#include "base/intrinsics.h"
#include "base/diagnostics.h"

namespace kolve {

namespace {

// The DGRF/IGRF files of the original table.
constexpr std::array<FieldModelRow, 15> legacy_rows = {{
    {1945.0f, "dgrf1945.dat "}, {1950.0f, "dgrf1950.dat "}, {1955.0f, "dgrf1955.dat "},
    {1960.0f, "dgrf1960.dat "}, {1965.0f, "dgrf1965.dat "}, {1970.0f, "dgrf1970.dat "},
    {1975.0f, "dgrf1975.dat "}, {1980.0f, "dgrf1980.dat "}, {1985.0f, "dgrf1985.dat "},
    {1990.0f, "dgrf1990.dat "}, {1995.0f, "dgrf1995.dat "}, {2000.0f, "dgrf2000.dat "},
    {2005.0f, "dgrf2005.dat "}, {2010.0f, "igrf2010.dat "}, {2015.0f, "igrf2015.dat "},
}};
constexpr FieldModelRow legacy_sv = {2020.0f, "igrf2015s.dat"};

// The 14th generation: 1900 to 2025 every five years.
constexpr std::array<FieldModelRow, 26> igrf14_rows = {{
    {1900.0f, "g14_1900.dat "}, {1905.0f, "g14_1905.dat "}, {1910.0f, "g14_1910.dat "},
    {1915.0f, "g14_1915.dat "}, {1920.0f, "g14_1920.dat "}, {1925.0f, "g14_1925.dat "},
    {1930.0f, "g14_1930.dat "}, {1935.0f, "g14_1935.dat "}, {1940.0f, "g14_1940.dat "},
    {1945.0f, "g14_1945.dat "}, {1950.0f, "g14_1950.dat "}, {1955.0f, "g14_1955.dat "},
    {1960.0f, "g14_1960.dat "}, {1965.0f, "g14_1965.dat "}, {1970.0f, "g14_1970.dat "},
    {1975.0f, "g14_1975.dat "}, {1980.0f, "g14_1980.dat "}, {1985.0f, "g14_1985.dat "},
    {1990.0f, "g14_1990.dat "}, {1995.0f, "g14_1995.dat "}, {2000.0f, "g14_2000.dat "},
    {2005.0f, "g14_2005.dat "}, {2010.0f, "g14_2010.dat "}, {2015.0f, "g14_2015.dat "},
    {2020.0f, "g14_2020.dat "}, {2025.0f, "g14_2025.dat "},
}};
constexpr FieldModelRow igrf14_sv = {2030.0f, "g14_2025s.dat"};

const FieldModelTable legacy_table = {legacy_rows, legacy_sv};
const FieldModelTable igrf14_table = {igrf14_rows, igrf14_sv};

// The first 13 characters of a name, blank-padded to 13.
std::string name13(std::string_view fspec) {
  std::string s(fspec.substr(0, 13));
  s.resize(13, ' ');
  return s;
}

std::string trim_right(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void fail(ShcReadFailure& failure, int& ier, int code, const std::string& file, long record,
          std::string cause) {
  ier = code;
  failure.file = file;
  failure.record = record;
  failure.cause = std::move(cause);
}

// Sum of squares of the degree-1 coefficients in 64 bits, in the order
// g(1,0), g(1,1), h(1,1): the dipole moment in Gauss.
float dipole_moment(float g10, float g11, float h11) {
  const std::array<float, 3> gd = {g10, g11, h11};
  double sum = 0.0;
  for (float v : gd) {
    const double f = static_cast<double>(v) * 1.0e-5;
    sum = f * f + sum;
  }
  return static_cast<float>(std::sqrt(sum));
}

// Table row of a year: five-year epoch below the year, counted from the
// first epoch of the table, limited to the main-field rows 1..numye.  Years
// whose quotient by 5 does not fit a 32-bit integer (and NaN) take the
// nearer end (NaN the first row).
int table_row(float year, int first_epoch, int numye) {
  const float q = year / 5.0f;
  if (!(q > -2147483648.0f)) return 1;
  if (!(q < 2147483648.0f)) return numye;
  const std::int64_t iyea = 5 * static_cast<std::int64_t>(trunc_to_int(q));
  std::int64_t l = (iyea - first_epoch) / 5 + 1;
  if (l < 1) l = 1;
  if (l > numye) l = numye;
  return static_cast<int>(l);
}

// Row l (1-based) of a generation's table: the main-field epochs, then the
// secular variation as row numye + 1.
const FieldModelRow& table_entry(const FieldModelTable& t, int l) {
  const auto numye = static_cast<int>(t.epochs.size());
  return l <= numye ? t.epochs[static_cast<std::size_t>(l - 1)] : t.secular_variation;
}

}  // namespace

const FieldModelTable& field_model_table(Generation g) {
  return g == Generation::igrf14 ? igrf14_table : legacy_table;
}

namespace detail {

void set_constants(igrf1& c, Generation gen) {
  // The squared radii of the generation's ellipsoid: legacy 6378.16 and
  // 6356.775 km squared in 32 bits, igrf14 those of WGS84.
  const GenerationEllipsoid& e = generation_ellipsoid(gen);
  c.era = 6371.2f;
  c.aquad = e.aquad;
  c.bquad = e.bquad;
  c.umr = 0.0174532924f;
}

void read_coefficient_file(const std::string& dir, std::string_view fspec, int& nmax,
                           float& erad, Array1<float, 196>& gh, int& ier,
                           ShcReadFailure& failure, DiagnosticSink* sink) {
  for (int i = 1; i <= 196; ++i) gh(i) = 0.0f;

  const std::string name = name13(fspec);
  std::string path = trim_right(name);
  if (!dir.empty()) path = dir + "/" + path;

  ier = 0;
  rec::TextFile file;
  // A read after the file has ended is an error of its own.
  bool at_end = false;
  try {
    if (!file.open(path)) {
      fail(failure, ier, 1, path, 0, "cannot open the file");
    } else {
      rec::FreeReader in(file);
      // Line 1: a label.
      if (in.skip_record() == rec::FreeReader::Status::end_of_file) {
        fail(failure, ier, -1, path, in.record_number(), "the file ends before the header line");
        at_end = true;
      }
      // Degree, reference radius and epoch (the epoch is not used).  After
      // an end of file the reads go on, and the next one is an error.
      if (ier <= 0) {
        if (at_end) {
          fail(failure, ier, 2, path, in.record_number(), "read after the end of the file (no header line)");
        } else {
          std::int32_t n = nmax;
          std::array<float, 2> hdr = {erad, 0.0f};
          int got = 0;
          const auto st = in.read_int_reals(n, hdr.data(), 2, got);
          nmax = n;
          erad = hdr[0];
          if (st == rec::FreeReader::Status::bad_value) {
            fail(failure, ier, 3, path, in.record_number(), "malformed header value \"" + in.text() + "\"");
          } else if (st == rec::FreeReader::Status::end_of_file) {
            fail(failure, ier, -1, path, in.record_number(), "the file ends within the header");
            at_end = true;
          } else if (nmax < 1 || nmax > 13) {
            fail(failure, ier, 5, path, in.record_number(),
                 "degree " + std::to_string(nmax) + " outside 1..13");
          }
        }
      }
      // The coefficient list.
      if (ier <= 0) {
        if (at_end) {
          fail(failure, ier, 2, path, in.record_number(),
               "read after the end of the file (no coefficient list)");
        } else {
          const int nm = nmax * (nmax + 2);
          int got = 0;
          const auto st = in.read_reals(gh.data(), nm, got);
          if (st == rec::FreeReader::Status::bad_value) {
            fail(failure, ier, 3, path, in.record_number(),
                 "malformed coefficient \"" + in.text() + "\"");
          } else if (st == rec::FreeReader::Status::end_of_file) {
            fail(failure, ier, -1, path, in.record_number(),
                 "the file ends within the coefficient list (" + std::to_string(got) + " of " +
                     std::to_string(nm) + " values)");
          }
        }
      }
    }
  } catch (const InputError& e) {
    fail(failure, ier, 4, path, e.record(), e.reason());
  }
  if (ier > 0) {
    Diagnostic d;
    d.kind = DiagnosticKind::coefficient_file_unreadable;
    d.routine = "GETSHC";
    d.file = name;
    report_to(sink, d);
  }
  file.close();
}

}  // namespace detail

void intershc(float date, float dte1, int nmax1, const Array1<float, 196>& gh1, float dte2,
              int nmax2, const Array1<float, 196>& gh2, int& nmax, Array1<float, 196>& gh) {
  const float factor = (date - dte1) / (dte2 - dte1);
  int k = 0;
  if (nmax1 == nmax2) {
    k = nmax1 * (nmax1 + 2);
    nmax = nmax1;
  } else if (nmax1 > nmax2) {
    // Terms the later set lacks fade linearly to 0 at dte2.
    k = nmax2 * (nmax2 + 2);
    const int l = nmax1 * (nmax1 + 2);
    for (int i = k + 1; i <= l; ++i) gh(i) = ((-gh1(i)) * factor) + gh1(i);
    nmax = nmax1;
  } else {
    // Terms the earlier set lacks grow from 0 at dte1.
    k = nmax1 * (nmax1 + 2);
    const int l = nmax2 * (nmax2 + 2);
    for (int i = k + 1; i <= l; ++i) gh(i) = gh2(i) * factor;
    nmax = nmax2;
  }
  for (int i = 1; i <= k; ++i) gh(i) = ((gh2(i) - gh1(i)) * factor) + gh1(i);
}

void extrashc(float date, float dte1, int nmax1, const Array1<float, 196>& gh1, int nmax2,
              const Array1<float, 196>& gh2, int& nmax, Array1<float, 196>& gh) {
  const float factor = date - dte1;
  int k = 0;
  if (nmax1 == nmax2) {
    k = nmax1 * (nmax1 + 2);
    nmax = nmax1;
  } else if (nmax1 > nmax2) {
    // Main-field terms without secular variation stay constant.
    k = nmax2 * (nmax2 + 2);
    const int l = nmax1 * (nmax1 + 2);
    for (int i = k + 1; i <= l; ++i) gh(i) = gh1(i);
    nmax = nmax1;
  } else {
    k = nmax1 * (nmax1 + 2);
    const int l = nmax2 * (nmax2 + 2);
    for (int i = k + 1; i <= l; ++i) gh(i) = gh2(i) * factor;
    nmax = nmax2;
  }
  for (int i = 1; i <= k; ++i) gh(i) = (gh2(i) * factor) + gh1(i);
}

namespace detail {

void check_field_year(Generation gen, float year) {
  const GenerationLimits& lim = generation_limits(gen);
  // igrf14 refuses years outside its limits before anything changes.  legacy
  // takes every year silently, NaN included, as it always has.
  const bool checked = gen != Generation::legacy;
  if (checked && !(year >= lim.field_min && year <= lim.field_max))
    throw YearOutOfRange(gen, year, lim.field_min, lim.field_max);
}

bool after_secular_variation(Generation gen, float year) {
  // Between the end of its secular variation and its last year igrf14
  // extrapolates; legacy extrapolates any year without a word.
  return gen != Generation::legacy && year > generation_limits(gen).field_end;
}

namespace {
// Scaling of the Schmidt quasi-normalised coefficients (nT, or nT per year)
// into the factors of the cartesian recursion (Gauss, or Gauss per year).
// For degree n the zonal factor is f0 = -1e-5 n!/2^n; the sectoral and
// tesseral factors follow from it by the ratio ((n+m)/(n-m+1)) *
// sqrt((n-m+1)/(n+m)) per order, starting from sqrt(2) f0 / 2.  Factors are
// 64-bit, products narrowed.  g(1) = 0; gha and g may not be the same list.
void scale_for_synthesis(const Array1<float, 196>& gha, int nmax, Array1<float, 196>& g) {
  g(1) = 0.0f;
  int i = 2;
  double f0 = -1.0e-5;
  const double sqrt2 = static_cast<double>(1.4142135f);
  for (int n = 1; n <= nmax; ++n) {
    const double x = static_cast<double>(n);
    f0 = ((f0 * x) * x) / (4.0 * x - 2.0);
    f0 = (((x + x) - 1.0) * f0) / x;
    double f = 0.5 * f0;
    f = sqrt2 * f;
    g(i) = static_cast<float>(static_cast<double>(gha(i - 1)) * f0);
    i = i + 1;
    for (int m = 1; m <= n; ++m) {
      const double xm = static_cast<double>(m);
      f = ((x + xm) * f) / ((x - xm) + 1.0);
      f = std::sqrt(((x - xm) + 1.0) / (x + xm)) * f;
      g(i) = static_cast<float>(static_cast<double>(gha(i - 1)) * f);
      g(i + 1) = static_cast<float>(static_cast<double>(gha(i)) * f);
      i = i + 2;
    }
  }
}

// Number of list values of a set of degree n: n (n + 2).
int list_length(int n) { return n * (n + 2); }
}  // namespace

void CoefficientFileMemo::read(const std::string& dir, std::string_view fspec, int& nmax,
                               float& erad, Array1<float, 196>& gh, int& ier,
                               ShcReadFailure& failure, DiagnosticSink* sink) {
  std::string key = dir;
  key += '\0';
  key += fspec;
  key += '\0';
  key += std::to_string(nmax);
  key += '\0';
  key += std::to_string(std::bit_cast<std::uint32_t>(erad));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto it = kept_.find(key); it != kept_.end()) {
      nmax = it->second.nmax;
      erad = it->second.erad;
      gh = it->second.gh;
      ier = 0;
      return;
    }
  }
  read_coefficient_file(dir, fspec, nmax, erad, gh, ier, failure, sink);
  if (ier != 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  kept_.emplace(std::move(key), Kept{nmax, erad, gh});
}

void CoefficientFileMemo::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  kept_.clear();
}

float prepare_coefficients(Generation gen, const std::string& dir, float year, igrf1& c,
                           model& mdl, dipol& dip, ShcReadFailure& failure,
                           DiagnosticSink* sink, model* rates, CoefficientFileMemo* files) {
  const auto read = [&](const std::string& name, int& nmax, Array1<float, 196>& gh, int& ier) {
    if (files != nullptr)
      files->read(dir, name, nmax, c.era, gh, ier, failure, sink);
    else
      read_coefficient_file(dir, name, nmax, c.era, gh, ier, failure, sink);
  };
  const FieldModelTable& table = field_model_table(gen);
  const int numye = static_cast<int>(table.epochs.size());
  mdl.time = year;
  const int l = table_row(year, static_cast<int>(table.epochs[0].epoch), numye);

  const float dte1 = table_entry(table, l).epoch;
  const std::string name1 = table_entry(table, l).file;
  const float dte2 = table_entry(table, l + 1).epoch;
  const std::string name2 = table_entry(table, l + 1).file;
  for (std::size_t k = 0; k < 13; ++k) mdl.name[k] = name1[k];

  auto throw_failure = [&failure] { throw InputError(failure.file, failure.record, failure.cause); };

  // The first set is read straight into model.g, which is free until the
  // scaled values are written at the end.
  int nmax1 = 0;
  int ier = 0;
  read(name1, nmax1, mdl.g, ier);
  if (ier != 0) throw_failure();

  int nmax2 = 0;
  Array1<float, 196> gh2;
  read(name2, nmax2, gh2, ier);
  if (ier != 0) throw_failure();

  Array1<float, 196> gha;
  int nmax = 0;
  if (l <= numye - 1) {
    intershc(year, dte1, nmax1, mdl.g, dte2, nmax2, gh2, nmax, gha);
  } else {
    extrashc(year, dte1, nmax1, mdl.g, nmax2, gh2, nmax, gha);
  }
  // The synthesis recursion needs at least degree 2.
  if (nmax < 2) {
    const std::string prefix = dir.empty() ? std::string() : dir + "/";
    throw InputError(prefix + trim_right(name1), 0,
                     "combined with " + prefix + trim_right(name2) + " the coefficient set has degree " +
                         std::to_string(nmax) + "; at least 2 is needed");
  }
  mdl.nmax = nmax;

  const float dimo = dipole_moment(gha(1), gha(2), gha(3));
  dip.ghi1 = gha(1);
  dip.ghi2 = gha(2);
  dip.ghi3 = gha(3);

  if (rates != nullptr) {
    // The time derivative of the combined list, which is linear in time on
    // the interval of the year: between two epochs the difference of their
    // lists per year (a term only one list has fades in or out over the
    // interval), after the last epoch the secular-variation list itself (a
    // term without one stays constant).  Each value in 64 bits from the
    // 32-bit list values, rounded once.  mdl.g still holds the first list.
    Array1<float, 196> ghr;
    for (int k = 1; k <= 196; ++k) ghr(k) = 0.0f;
    if (l <= numye - 1) {
      const double span = static_cast<double>(dte2) - static_cast<double>(dte1);
      for (int k = 1; k <= list_length(nmax); ++k) {
        const double a = k <= list_length(nmax1) ? static_cast<double>(mdl.g(k)) : 0.0;
        const double b = k <= list_length(nmax2) ? static_cast<double>(gh2(k)) : 0.0;
        ghr(k) = static_cast<float>((b - a) / span);
      }
    } else {
      for (int k = 1; k <= list_length(nmax2) && k <= list_length(nmax); ++k) ghr(k) = gh2(k);
    }
    rates->nmax = nmax;
    rates->time = year;
    rates->name = mdl.name;
    scale_for_synthesis(ghr, nmax, rates->g);
  }

  // The first list is no longer needed: model.g takes the scaled values.
  scale_for_synthesis(gha, nmax, mdl.g);
  return dimo;
}

float dipole_moment_of(const dipol& d) { return dipole_moment(d.ghi1, d.ghi2, d.ghi3); }

}  // namespace detail

}  // namespace kolve
