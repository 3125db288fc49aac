// Independent double-precision field-line geometry for the L-shell tests:
// small vector helpers and McIlwain L by a Runge-Kutta trace of a Gauss set.
#pragma once

#include <cmath>
#include <sstream>

#include "field_reference.h"
#include "base/onebased.h"
#include "port/detail/blocks.h"
#include "port/field_model.h"
#include "support/test_support.h"

namespace kolve::test::lshell {

// Degrees to radians in double.
inline constexpr double kRad = 3.14159265358979323846 / 180.0;

struct V3 {
  double x, y, z;
};
inline double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double norm(V3 a) { return std::sqrt(dot(a, a)); }
inline V3 scale(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// McIlwain L of the line through x0 (Earth radii) in a Gauss set, computed
// independently in double precision: the line is followed by fourth-order
// Runge-Kutta steps of h Earth radii along the unit field direction, from
// x0 toward weaker field until the field is back at its starting value B0;
// the invariant I = integral of sqrt(1 - B/B0) ds is summed by trapezoids
// (with the square-root ends of the integrand treated as 2/3 of a
// rectangle), and L follows from Hilton's closed-form fit of the dipole
// relation, L^3 B0 / M = 1 + a1 X^(1/3) + a2 X^(2/3) + a3 X, X = I^3 B0 / M.
inline double independent_l(const kolve::test::GaussSet& set, V3 x0, double moment, double h) {
  auto field = [&set](V3 x) {
    const double r = norm(x);
    const kolve::test::Vec3 b = kolve::test::field_cartesian_nT(
        set, r * 6371.2, std::atan2(std::hypot(x.x, x.y), x.z), std::atan2(x.y, x.x));
    return V3{b.x * 1e-5, b.y * 1e-5, b.z * 1e-5};
  };
  double sense = 1.0;
  auto slope = [&](V3 x) {
    const V3 b = field(x);
    return scale(b, sense / norm(b));
  };
  auto add = [](V3 a, V3 b, double f) { return V3{a.x + f * b.x, a.y + f * b.y, a.z + f * b.z}; };
  const double b0 = norm(field(x0));
  if (norm(field(add(x0, slope(x0), h))) > b0) sense = -1.0;
  V3 x = x0;
  double integral = 0.0, fprev = 0.0;
  bool first = true;
  for (int k = 0; k < 200000; ++k) {
    const V3 k1 = slope(x), k2 = slope(add(x, k1, h / 2)), k3 = slope(add(x, k2, h / 2)),
             k4 = slope(add(x, k3, h));
    const V3 xn = {x.x + h / 6 * (k1.x + 2 * k2.x + 2 * k3.x + k4.x),
                   x.y + h / 6 * (k1.y + 2 * k2.y + 2 * k3.y + k4.y),
                   x.z + h / 6 * (k1.z + 2 * k2.z + 2 * k3.z + k4.z)};
    const double bn = norm(field(xn));
    if (bn >= b0) {
      // Mirror point within this step, the field taken linear over it.
      const double bp = b0 * (1.0 - fprev * fprev);
      integral += (b0 - bp) / (bn - bp) * h * fprev * 2.0 / 3.0;
      break;
    }
    const double f = std::sqrt(1.0 - bn / b0);
    integral += first ? h * f * 2.0 / 3.0 : h * (f + fprev) / 2.0;
    first = false;
    fprev = f;
    x = xn;
  }
  const double X = integral * integral * integral * b0 / moment;
  const double c = std::cbrt(X);
  const double l3 = (1.0 + 1.35047 * c + 0.465376 * c * c + 0.0475455 * X) * moment / b0;
  return std::cbrt(l3);
}

// Point at distance r, dipole latitude lat and a dipole longitude lon
// (degrees) of the dipole with northern axis e3.
inline V3 dipole_point(V3 e3, double r, double lat, double lon) {
  V3 e2 = cross({0, 0, 1}, e3);
  if (norm(e2) < 1e-12) e2 = {0, 1, 0};
  e2 = scale(e2, 1.0 / norm(e2));
  const V3 e1 = cross(e2, e3);
  const double cl = std::cos(lat * kRad), sl = std::sin(lat * kRad);
  const double co = std::cos(lon * kRad), so = std::sin(lon * kRad);
  return {r * (cl * co * e1.x + cl * so * e2.x + sl * e3.x),
          r * (cl * co * e1.y + cl * so * e2.y + sl * e3.y),
          r * (cl * co * e1.z + cl * so * e2.z + sl * e3.z)};
}

inline kolve::Array1<float, 3> to_float(V3 x) {
  kolve::Array1<float, 3> v;
  v(1) = static_cast<float>(x.x);
  v(2) = static_cast<float>(x.y);
  v(3) = static_cast<float>(x.z);
  return v;
}

// A degree-2 set holding only the dipole terms (nT), secular variation 0,
// prepared for 2015.0 (extrapolation by 0 years: the set itself).
// Returns feldcof's dipole moment.
inline float load_dipole_set(kolve::test::ScopedWorkDir& wd, double g10, double g11 = 0.0, double h11 = 0.0) {
  std::ostringstream main;
  main.precision(10);
  main << "dipole fixture\n 2 6371.2 2015.0\n" << g10 << " " << g11 << " " << h11
       << "\n0 0 0 0 0\n";
  wd.write_file("igrf2015.dat", main.str());
  wd.write_file("igrf2015s.dat", "no secular variation\n 2 6371.2 2020.0\n0 0 0 0 0 0 0 0\n");
  kolve::initize();
  float dimo = 0.0f;
  kolve::feldcof(2015.0f, dimo);
  return dimo;
}

// Geocentric cartesian position (Earth radii) of a geodetic point, by the
// same 32-bit steps as the position of shellg (and feldg), on the ellipsoid
// and radius of this thread's prepared set.
inline kolve::Array1<float, 3> geodetic_to_cartesian(float glat, float glon, float alt) {
  const auto& c = kolve::blk::igrf1;
  const float rlat = c.umr * glat;
  const float ct = std::sin(rlat), st = std::cos(rlat);
  const float d = std::sqrt(c.aquad - ((c.aquad - c.bquad) * ct) * ct);
  kolve::Array1<float, 3> v;
  v(1) = ((alt + c.aquad / d) * st) / c.era;
  v(3) = ((alt + c.bquad / d) * ct) / c.era;
  const float rlon = c.umr * glon;
  v(2) = v(1) * std::sin(rlon);
  v(1) = v(1) * std::cos(rlon);
  return v;
}

}  // namespace kolve::test::lshell
