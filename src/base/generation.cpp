// The names of the coefficient generations, the years each covers and the
// exception for a year outside them.
#include "base/generation.h"

#include <cstdio>
#include <limits>

namespace kolve {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr GenerationLimits legacy_limits = {1945.0f, 2020.0f, -kInf, kInf,
                                            1900,    2015,    std::numeric_limits<int>::max()};
constexpr GenerationLimits igrf14_limits = {1900.0f, 2030.0f, 1900.0f, 2035.0f, 1900, 2030, 2035};

// WGS84: the defining semi-major axis and inverse flattening; the polar
// radius and both squares in 64 bits, each square rounded once to 32 bits.
constexpr double kWgs84A = 6378.137;
constexpr double kWgs84B = kWgs84A * (1.0 - 1.0 / 298.257223563);

// The legacy ellipsoid keeps the squares of initize: the 32-bit radii
// squared in 32-bit arithmetic.
constexpr float kLegacyA = 6378.16f;
constexpr float kLegacyB = 6356.775f;

const GenerationEllipsoid legacy_ellipsoid = {6378.16, 6356.775, kLegacyA * kLegacyA,
                                              kLegacyB * kLegacyB};
const GenerationEllipsoid wgs84_ellipsoid = {kWgs84A, kWgs84B,
                                             static_cast<float>(kWgs84A * kWgs84A),
                                             static_cast<float>(kWgs84B * kWgs84B)};

std::string year_text(float year) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(year));
  return buf;
}

}  // namespace

std::string_view generation_name(Generation g) {
  return g == Generation::igrf14 ? "igrf14" : "legacy";
}

std::optional<Generation> generation_from_name(std::string_view name) {
  if (name == "legacy") return Generation::legacy;
  if (name == "igrf14") return Generation::igrf14;
  return std::nullopt;
}

const GenerationLimits& generation_limits(Generation g) {
  return g == Generation::igrf14 ? igrf14_limits : legacy_limits;
}

const GenerationEllipsoid& generation_ellipsoid(Generation g) {
  return g == Generation::igrf14 ? wgs84_ellipsoid : legacy_ellipsoid;
}

YearOutOfRange::YearOutOfRange(Generation g, float year, float first, float last)
    : std::domain_error("year " + year_text(year) + " is outside " + year_text(first) + " to " +
                        year_text(last) + " of the " + std::string(generation_name(g)) +
                        " coefficients"),
      generation_(g),
      year_(year),
      first_(first),
      last_(last) {}

}  // namespace kolve
