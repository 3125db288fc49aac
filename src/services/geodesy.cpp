// Geodetic and geocentric places on the generation's ellipsoid, in 64 bits.
#include "services/geodesy.h"

#include <cmath>
#include <numbers>

namespace kolve::services {

namespace {

constexpr double kRad = std::numbers::pi / 180.0;

// Meridian-plane position (rho, z), km, of a geodetic latitude (radians)
// and height: the foot point on the ellipsoid moved along the normal.
struct Meridian {
  double rho, z;
};
Meridian meridian_of(const GenerationEllipsoid& e, double phi, double h) {
  const double s = std::sin(phi), c = std::cos(phi);
  const double a2 = e.a * e.a, b2 = e.b * e.b;
  const double d = std::sqrt(a2 * c * c + b2 * s * s);
  return {(a2 / d + h) * c, (b2 / d + h) * s};
}

// The geodetic latitude (radians) and height (km) of a meridian-plane
// position.  tan(phi) = (z + e^2 N sin(phi)) / rho, iterated from the
// geocentric latitude; the height is the distance from the foot point
// along the normal, rho cos + z sin - a sqrt(1 - e^2 sin^2), which holds
// at the poles as well as at the equator.
void geodetic_of(const GenerationEllipsoid& e, double rho, double z, double& phi, double& h) {
  const double e2 = 1.0 - (e.b * e.b) / (e.a * e.a);
  phi = std::atan2(z, rho);
  for (int k = 0; k < 50; ++k) {
    const double s = std::sin(phi);
    const double n = e.a / std::sqrt(1.0 - e2 * s * s);
    const double next = std::atan2(z + e2 * n * s, rho);
    const bool done = std::fabs(next - phi) < 1e-15;
    phi = next;
    if (done) break;
  }
  const double s = std::sin(phi), c = std::cos(phi);
  h = rho * c + z * s - e.a * std::sqrt(1.0 - e2 * s * s);
}

}  // namespace

SpherePlace geodetic_to_sphere(Generation g, float lat, float height) {
  const Meridian m = meridian_of(generation_ellipsoid(g), static_cast<double>(lat) * kRad,
                                 static_cast<double>(height));
  SpherePlace p;
  p.lat = static_cast<float>(std::atan2(m.z, m.rho) / kRad);
  p.height = static_cast<float>(std::hypot(m.rho, m.z) - kCgmEarthRadius);
  return p;
}

GeodeticPlace sphere_to_geodetic(Generation g, float lat, float height) {
  const double psi = static_cast<double>(lat) * kRad;
  const double r = kCgmEarthRadius + static_cast<double>(height);
  double phi = 0.0, h = 0.0;
  geodetic_of(generation_ellipsoid(g), r * std::cos(psi), r * std::sin(psi), phi, h);
  GeodeticPlace p;
  p.lat = static_cast<float>(phi / kRad);
  p.height = static_cast<float>(h);
  return p;
}

float sphere_height_of(Generation g, float lat, float height) {
  // The geodetic latitude whose place at this height has the geocentric
  // latitude lat: the geocentric latitude grows with the geodetic one at a
  // rate near 1, so the difference corrects the guess.
  const GenerationEllipsoid& e = generation_ellipsoid(g);
  const double psi = static_cast<double>(lat) * kRad, h = static_cast<double>(height);
  double phi = psi;
  Meridian m = meridian_of(e, phi, h);
  for (int k = 0; k < 50; ++k) {
    const double step = psi - std::atan2(m.z, m.rho);
    phi += step;
    m = meridian_of(e, phi, h);
    if (std::fabs(step) < 1e-15) break;
  }
  return static_cast<float>(std::hypot(m.rho, m.z) - kCgmEarthRadius);
}

}  // namespace kolve::services
