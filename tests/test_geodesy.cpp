// Geodetic and geocentric places of the services (services/geodesy.h)
// against the ellipsoid computed here in double from its defining
// constants, round trips, and the symmetries of the ellipsoid.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "field_reference.h"
#include "base/generation.h"
#include "services/geodesy.h"

namespace {

using kolve::Generation;
namespace ks = kolve::services;
namespace kt = kolve::test;

constexpr double kDeg = 180.0 / 3.14159265358979323846;

const kt::Ellipsoid& ellipsoid_of(Generation g) {
  return g == Generation::igrf14 ? kt::kWgs84 : kt::kLegacyEllipsoid;
}

// Distance in units in the last place of two floats of the same sign.
std::int64_t ulps(float a, float b) {
  return std::abs(static_cast<std::int64_t>(std::bit_cast<std::int32_t>(a)) -
                  std::bit_cast<std::int32_t>(b));
}

// The geocentric latitude and sphere height of a geodetic place, from the
// foot point and normal of the test's own ellipsoid, each rounded once.
ks::SpherePlace sphere_place_here(Generation g, float lat, float h) {
  const kt::MeridianPoint m = kt::geodetic_meridian_km(ellipsoid_of(g), lat, h);
  return {static_cast<float>(std::atan2(m.z, m.rho) * kDeg),
          static_cast<float>(std::hypot(m.rho, m.z) - 6371.2)};
}

TEST(Geodesy, GeodeticPlacesMatchTheEllipsoidComputedHere) {
  struct Case {
    float lat, h;
  };
  const Case cases[] = {{0.0f, 0.0f},    {45.0f, 400.0f},   {-45.0f, 400.0f}, {60.0f, 0.0f},
                        {-11.95f, 300.0f}, {89.999f, 10.0f}, {90.0f, 0.0f},    {-90.0f, 1000.0f},
                        {30.0f, -100.0f}, {10.0f, 410.0f},   {70.0f, 1.0e6f}};
  for (Generation g : {Generation::igrf14, Generation::legacy}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << kolve::generation_name(g) << " " << c.lat << ", "
                                      << c.h << " km");
      const ks::SpherePlace got = ks::geodetic_to_sphere(g, c.lat, c.h);
      const ks::SpherePlace want = sphere_place_here(g, c.lat, c.h);
      // Two 64-bit computations of the same geometry may round to
      // neighbouring floats; anything more is a different formula.
      EXPECT_LE(ulps(got.lat, want.lat), 1) << got.lat << " " << want.lat;
      EXPECT_LE(ulps(got.height, want.height), 1) << got.height << " " << want.height;
      // The mirror place in the other hemisphere.
      const ks::SpherePlace m = ks::geodetic_to_sphere(g, -c.lat, c.h);
      EXPECT_EQ(m.lat, -got.lat);
      EXPECT_EQ(m.height, got.height);
    }
    // The ends of the axes: the equatorial and polar radii.
    const kt::Ellipsoid& e = ellipsoid_of(g);
    const ks::SpherePlace eq = ks::geodetic_to_sphere(g, 0.0f, 0.0f);
    EXPECT_EQ(eq.lat, 0.0f);
    EXPECT_EQ(eq.height, static_cast<float>(e.a - 6371.2));
    const ks::SpherePlace pole = ks::geodetic_to_sphere(g, 90.0f, 250.0f);
    EXPECT_EQ(pole.lat, 90.0f);
    EXPECT_EQ(pole.height, static_cast<float>(e.b + 250.0 - 6371.2));
  }
  // WGS84 is 23 m smaller in both radii than the legacy ellipsoid.
  EXPECT_NEAR(ks::geodetic_to_sphere(Generation::legacy, 0.0f, 0.0f).height -
                  ks::geodetic_to_sphere(Generation::igrf14, 0.0f, 0.0f).height,
              0.023, 1e-4);
  // The GPS point: 45 degrees at 400 km lies 0.181 degrees south
  // of 45 geocentric, 3.7 km below the sphere height 400.
  const ks::SpherePlace gps = ks::geodetic_to_sphere(Generation::igrf14, 45.0f, 400.0f);
  EXPECT_NEAR(gps.lat, 44.81895, 1e-4);
  EXPECT_NEAR(gps.height, 396.2874, 1e-3);
}

TEST(Geodesy, ConversionsRoundTrip) {
  std::mt19937 rng(20261226);
  std::uniform_real_distribution<float> ulat(-90.0f, 90.0f), uh(-100.0f, 40000.0f);
  for (Generation g : {Generation::igrf14, Generation::legacy}) {
    for (int k = 0; k < 2000; ++k) {
      const float lat = ulat(rng), h = uh(rng);
      SCOPED_TRACE(testing::Message() << kolve::generation_name(g) << " " << lat << ", " << h);
      const ks::SpherePlace s = ks::geodetic_to_sphere(g, lat, h);
      // Back to the geodetic place: only the rounding of s to 32 bits
      // separates the two (a float latitude near 90 is 4e-6 degrees wide,
      // a height of 40000 km 0.004 km).
      const ks::GeodeticPlace back = ks::sphere_to_geodetic(g, s.lat, s.height);
      EXPECT_NEAR(back.lat, lat, 1e-5);
      EXPECT_NEAR(back.height, h, 2e-7 * (6400.0 + std::fabs(h)));
      // The sphere height that puts the geocentric latitude at height h.
      EXPECT_NEAR(ks::sphere_height_of(g, s.lat, h), s.height, 2e-7 * (6400.0 + std::fabs(h)));
    }
  }
  // A point of the sphere itself, as the footprints are: its geodetic
  // height is the sphere's height over the ellipsoid there, 6.96 km at the
  // equator of the legacy ellipsoid, -14.4 km at the poles of WGS84.
  EXPECT_NEAR(ks::sphere_to_geodetic(Generation::legacy, 0.0f, 0.0f).height, 6371.2 - 6378.16,
              1e-5);
  EXPECT_NEAR(ks::sphere_to_geodetic(Generation::igrf14, -90.0f, 0.0f).height,
              6371.2 - kt::kWgs84.b, 1e-5);
  EXPECT_EQ(ks::sphere_to_geodetic(Generation::igrf14, -90.0f, 0.0f).lat, -90.0f);
}

// The geodetic latitude and height of a meridian-plane position by the
// fixed-point iteration tan(phi) = (z + e^2 N sin(phi)) / rho from the
// geocentric latitude, to a step under 1e-15 rad: the bits the services
// have always given, which their faster closed form must keep.
ks::GeodeticPlace geodetic_by_iteration(Generation g, float lat, float height) {
  const kt::Ellipsoid& e = ellipsoid_of(g);
  const double psi = static_cast<double>(lat) / kDeg;
  const double r = 6371.2 + static_cast<double>(height);
  const double rho = r * std::cos(psi), z = r * std::sin(psi);
  const double e2 = 1.0 - (e.b * e.b) / (e.a * e.a);
  double phi = std::atan2(z, rho);
  for (int k = 0; k < 50; ++k) {
    const double s = std::sin(phi);
    const double next = std::atan2(z + e2 * (e.a / std::sqrt(1.0 - e2 * s * s)) * s, rho);
    const bool done = std::fabs(next - phi) < 1e-15;
    phi = next;
    if (done) break;
  }
  const double s = std::sin(phi), c = std::cos(phi);
  return {static_cast<float>(phi * kDeg),
          static_cast<float>(rho * c + z * s - e.a * std::sqrt(1.0 - e2 * s * s))};
}

TEST(Geodesy, SphereToGeodeticKeepsTheBitsOfTheIteration) {
  // Millions of places, so that latitudes and heights near the rounding
  // boundaries of floats (a few in a million) are among them: the closed
  // form must hand those to the iteration.  Heights from inside the
  // ellipsoid to far out, where the height's own rounding is coarse.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> ulat(-90.0f, 90.0f);
  struct Range {
    float lo, hi;
    int n;
  };
  const Range ranges[] = {{-100.0f, 1000.0f, 2000000}, {-6000.0f, 40000.0f, 600000},
                          {-100.0f, 1.0e6f, 400000}};
  for (Generation g : {Generation::igrf14, Generation::legacy}) {
    for (const Range& rg : ranges) {
      std::uniform_real_distribution<float> uh(rg.lo, rg.hi);
      for (int k = 0; k < rg.n; ++k) {
        const float lat = ulat(rng), h = uh(rng);
        const ks::GeodeticPlace got = ks::sphere_to_geodetic(g, lat, h);
        const ks::GeodeticPlace want = geodetic_by_iteration(g, lat, h);
        const float lat_only = ks::sphere_to_geodetic_latitude(g, lat, h);
        if (std::bit_cast<std::uint32_t>(got.lat) != std::bit_cast<std::uint32_t>(want.lat) ||
            std::bit_cast<std::uint32_t>(lat_only) != std::bit_cast<std::uint32_t>(want.lat) ||
            std::bit_cast<std::uint32_t>(got.height) != std::bit_cast<std::uint32_t>(want.height)) {
          ADD_FAILURE() << kolve::generation_name(g) << " lat " << lat << " h " << h << ": "
                        << got.lat << " (" << lat_only << "), " << got.height << " against "
                        << want.lat << ", "
                        << want.height;
          return;
        }
      }
    }
  }
  // The edges: the equator and the poles, floats next to them, the sphere
  // itself and the heights near the ellipsoid where the geodetic height
  // crosses zero (its float spacing there is finest).
  const float lats[] = {0.0f, -0.0f, 1e-30f, -1e-7f, 90.0f, -90.0f, std::nextafter(90.0f, 0.0f),
                        std::nextafter(-90.0f, 0.0f), 45.0f, 35.264f};
  for (Generation g : {Generation::igrf14, Generation::legacy}) {
    for (float lat : lats) {
      for (float h = -30.0f; h <= 30.0f; h += 0.37f) {
        for (float hh : {h, 0.0f, 1e-6f, -1e-6f}) {
          const ks::GeodeticPlace got = ks::sphere_to_geodetic(g, lat, hh);
          const ks::GeodeticPlace want = geodetic_by_iteration(g, lat, hh);
          EXPECT_EQ(std::bit_cast<std::uint32_t>(got.lat), std::bit_cast<std::uint32_t>(want.lat))
              << lat << " " << hh;
          EXPECT_EQ(std::bit_cast<std::uint32_t>(ks::sphere_to_geodetic_latitude(g, lat, hh)),
                    std::bit_cast<std::uint32_t>(want.lat))
              << lat << " " << hh;
          EXPECT_EQ(std::bit_cast<std::uint32_t>(got.height),
                    std::bit_cast<std::uint32_t>(want.height))
              << lat << " " << hh;
        }
      }
    }
  }
  // Not a number in, not a number out.
  const ks::GeodeticPlace nan = ks::sphere_to_geodetic(Generation::igrf14, NAN, 100.0f);
  EXPECT_TRUE(std::isnan(nan.lat));
  EXPECT_TRUE(std::isnan(ks::sphere_to_geodetic_latitude(Generation::igrf14, NAN, 100.0f)));
}

}  // namespace
