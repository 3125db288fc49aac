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

// The same geodetic latitude (radians) and height in closed form, without
// the iteration: the quartic of the foot point solved through its
// resolvent cubic (Vermeille, J. Geodesy 76, 2002), good to a few units in
// the last place of a double anywhere outside the ellipsoid's evolute, a
// few hundred km around the centre.  The height is then the iteration's
// own formula at that latitude (the height is stationary in the latitude
// at the foot point, so it does not feel the difference).  False where the
// closed form does not hold.
bool geodetic_latitude_closed_form(const GenerationEllipsoid& e, double rho, double z,
                                   double& phi) {
  const double e2 = 1.0 - (e.b * e.b) / (e.a * e.a);
  const double e4 = e2 * e2;
  const double a2 = e.a * e.a;
  const double p = rho * rho / a2;
  const double q = (1.0 - e2) / a2 * z * z;
  const double r = (p + q - e4) / 6.0;
  if (!(r > 0.0) || !(p + q > 0.01)) return false;  // near the centre, or not a number
  const double s = e4 * p * q / (4.0 * r * r * r);
  const double t = std::cbrt(1.0 + s + std::sqrt(s * (2.0 + s)));
  const double u = r * (1.0 + t + 1.0 / t);
  const double v = std::sqrt(u * u + e4 * q);
  const double w = e2 * (u + v - q) / (2.0 * v);
  const double k = std::sqrt(u + v + w * w) - w;
  const double d = k * rho / (k + e2);
  // d and z are of the Earth's size: the plain root neither overflows nor
  // loses more than hypot's last place.
  phi = 2.0 * std::atan2(z, d + std::sqrt(d * d + z * z));
  return std::isfinite(phi);
}
bool geodetic_closed_form(const GenerationEllipsoid& e, double rho, double z, double& phi,
                          double& h) {
  if (!geodetic_latitude_closed_form(e, rho, z, phi)) return false;
  const double e2 = 1.0 - (e.b * e.b) / (e.a * e.a);
  const double sn = std::sin(phi), c = std::cos(phi);
  h = rho * c + z * sn - e.a * std::sqrt(1.0 - e2 * sn * sn);
  return std::isfinite(h);
}

// The distance from the axis and the height above the equator plane (km)
// of a place of geocentric latitude lat (degrees) at height (km) above the
// sphere of the CGM trace.
void meridian_of_sphere_place(float lat, float height, double& rho, double& z) {
  const double psi = static_cast<double>(lat) * kRad;
  const double r = kCgmEarthRadius + static_cast<double>(height);
  rho = r * std::cos(psi);
  z = r * std::sin(psi);
}

// How far (degrees) the closed form's latitude may lie from the
// iteration's and still be trusted to round as it does (their differences
// stay below 3e-14 degrees).
constexpr double kLatMargin = 1e-11;

// x rounded to float, when every double within m of x rounds to the same
// float: then a second computation of x that differs from this one by less
// than m rounds to it too.
bool rounds_surely(double x, double m, float& out) {
  const float lo = static_cast<float>(x - m), hi = static_cast<float>(x + m);
  if (!(lo == hi)) return false;
  out = lo;
  return true;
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
  const GenerationEllipsoid& e = generation_ellipsoid(g);
  double rho = 0.0, z = 0.0;
  meridian_of_sphere_place(lat, height, rho, z);
  double phi = 0.0, h = 0.0;
  GeodeticPlace p;
  // The closed form first (one pass instead of some eight rounds of the
  // iteration).  It and the iteration agree to within 3e-14 degrees of
  // latitude and 3e-12 km of height (2e-10 km at 10^6 km, the relative
  // rounding of the height itself), so where no rounding boundary of a
  // float lies within margins several hundred times wider (all but a few
  // points in a million) the iteration would round to the same floats;
  // elsewhere the iteration decides, and the bits are always its.
  const double height_margin = 1e-9 + 1e-14 * std::fabs(static_cast<double>(height));  // km
  if (geodetic_closed_form(e, rho, z, phi, h) && rounds_surely(phi / kRad, kLatMargin, p.lat) &&
      rounds_surely(h, height_margin, p.height))
    return p;
  geodetic_of(e, rho, z, phi, h);
  p.lat = static_cast<float>(phi / kRad);
  p.height = static_cast<float>(h);
  return p;
}

float sphere_to_geodetic_latitude(Generation g, float lat, float height) {
  const GenerationEllipsoid& e = generation_ellipsoid(g);
  double rho = 0.0, z = 0.0;
  meridian_of_sphere_place(lat, height, rho, z);
  double phi = 0.0, h = 0.0;
  float out = 0.0f;
  // As sphere_to_geodetic, without the height.
  if (geodetic_latitude_closed_form(e, rho, z, phi) && rounds_surely(phi / kRad, kLatMargin, out))
    return out;
  geodetic_of(e, rho, z, phi, h);
  return static_cast<float>(phi / kRad);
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
