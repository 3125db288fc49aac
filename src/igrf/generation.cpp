// Per-thread choice of the coefficient generation, the file tables of the
// main field and the years each generation covers.
#include "igrf/generation.h"

#include <array>
#include <cmath>
#include <cstdio>


namespace kolve {

namespace {

// Keeps one selected coefficient generation per thread and answers lookups about a generation from
// constant data: its file table, its year limits and its name. The selection is the only state
// that changes; a thread that never sets it works with legacy. The lookups take the generation as
// an argument and don't consult the selection, so a caller passes generation() to get the data of
// its own thread. YearOutOfRange turns a refused year and its bounds into an exception.
thread_local Generation tl_generation = Generation::legacy;

// The DGRF/IGRF files of the original table.
constexpr std::array<FieldModelRow, 15> legacy_rows = {{
    {1945.0f, "dgrf1945.dat "}, {1950.0f, "dgrf1950.dat "}, {1955.0f, "dgrf1955.dat "},
    {1960.0f, "dgrf1960.dat "}, {1965.0f, "dgrf1965.dat "}, {1970.0f, "dgrf1970.dat "},
    {1975.0f, "dgrf1975.dat "}, {1980.0f, "dgrf1980.dat "}, {1985.0f, "dgrf1985.dat "},
    {1990.0f, "dgrf1990.dat "}, {1995.0f, "dgrf1995.dat "}, {2000.0f, "dgrf2000.dat "},
    {2005.0f, "dgrf2005.dat "}, {2010.0f, "igrf2010.dat "}, {2015.0f, "igrf2015.dat "},
}};
// The secular variation stands apart from the epoch rows, under the year that ends its span: 2020
// here, five years after the last row. File names are blank-filled to the 13 characters of this
// one.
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

constexpr float kInf = std::numeric_limits<float>::infinity();
// The infinite bounds let every finite year pass a comparison. The first two values follow the
// tables, from the first row (1945) to the year of the secular variation entry (2020).
constexpr GenerationLimits legacy_limits = {1945.0f, 2020.0f, -kInf, kInf,
                                            1900,    2015,    std::numeric_limits<int>::max()};
constexpr GenerationLimits igrf14_limits = {1900.0f, 2030.0f, 1900.0f, 2035.0f, 1900, 2030, 2035};

// Nine significant digits tell any two 32-bit values apart, while whole years stay short: 2015
// prints as "2015", 2015.5 as "2015.5".
std::string year_text(float year) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(year));
  return buf;
}

}  // namespace

void set_generation(Generation g) { tl_generation = g; }
Generation generation() { return tl_generation; }

std::string_view generation_name(Generation g) {
  return g == Generation::igrf14 ? "igrf14" : "legacy";
}

// The match is exact, including case, so "IGRF14" gives nullopt rather than falling back to
// legacy.
std::optional<Generation> generation_from_name(std::string_view name) {
  if (name == "legacy") return Generation::legacy;
  if (name == "igrf14") return Generation::igrf14;
  return std::nullopt;
}

const GenerationLimits& generation_limits(Generation g) {
  return g == Generation::igrf14 ? igrf14_limits : legacy_limits;
}

const FieldModelTable& field_model_table(Generation g) {
  return g == Generation::igrf14 ? igrf14_table : legacy_table;
}

// For igrf14 and 2031 with bounds 1900 and 2030 the text reads "year 2031 is outside 1900 to 2030
// of the igrf14 coefficients".
YearOutOfRange::YearOutOfRange(Generation g, float year, float first, float last)
    : std::domain_error("year " + year_text(year) + " is outside " + year_text(first) + " to " +
                        year_text(last) + " of the " + std::string(generation_name(g)) +
                        " coefficients"),
      generation_(g),
      year_(year),
      first_(first),
      last_(last) {}

}  // namespace kolve
