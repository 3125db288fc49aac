// An independent double-precision evaluation of a spherical-harmonic main
// field, for checking the 32-bit synthesis: Schmidt semi-normalised
// associated Legendre functions, the gradient of the potential in spherical
// components, and the rotation into the local frame of a geodetic point on
// an ellipsoid: a = 6378.16 km, b = 6356.775 km for the legacy files, WGS84
// (a = 6378.137 km, 1/f = 298.257223563) for the 14th generation.  It
// shares no code with the library, and reads the coefficient files with
// plain stream extraction.
#pragma once

#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kolve::test {

// Gauss coefficients g[n][m], h[n][m] in nT, n up to 13.
struct GaussSet {
  int nmax = 0;
  double g[14][14] = {};
  double h[14][14] = {};
};

// Reads a coefficient file: a label line, then degree, radius and epoch,
// then g(n,0), g(n,1), h(n,1), ... in free format (blank-separated here).
inline GaussSet read_gauss_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::string label;
  std::getline(in, label);
  GaussSet s;
  double radius = 0.0, epoch = 0.0;
  in >> s.nmax >> radius >> epoch;
  for (int n = 1; n <= s.nmax; ++n) {
    in >> s.g[n][0];
    for (int m = 1; m <= n; ++m) in >> s.g[n][m] >> s.h[n][m];
  }
  if (!in) throw std::runtime_error("short file " + path);
  return s;
}

// main + sv * years, coefficient by coefficient (the coefficients of each set
// taken as the 32-bit floats the library reads, and the sum formed in
// double).
inline GaussSet extrapolate(const GaussSet& main, const GaussSet& sv, double years) {
  GaussSet r = main;
  for (int n = 1; n <= 13; ++n)
    for (int m = 0; m <= n; ++m) {
      r.g[n][m] = static_cast<float>(main.g[n][m]) + static_cast<float>(sv.g[n][m]) * years;
      r.h[n][m] = static_cast<float>(main.h[n][m]) + static_cast<float>(sv.h[n][m]) * years;
    }
  return r;
}

struct Vec3 {
  double x, y, z;
};

// Field in nT at geocentric spherical position r (km), colatitude theta and
// east longitude phi (radians); returns cartesian components (x toward 0N 0E,
// z toward the north pole).  Not defined on the polar axis.
inline Vec3 field_cartesian_nT(const GaussSet& s, double r, double theta, double phi) {
  const double a = 6371.2;
  const double x = std::cos(theta), st = std::sin(theta);
  // Unnormalised P[n][m] (no Condon-Shortley phase) and dP/dtheta.
  double p[15][15] = {}, dp[15][15] = {};
  for (int m = 0; m <= s.nmax; ++m) {
    double pmm = 1.0;
    for (int k = 1; k <= m; ++k) pmm *= (2.0 * k - 1.0) * st;
    p[m][m] = pmm;
    if (m + 1 <= s.nmax) p[m + 1][m] = x * (2.0 * m + 1.0) * pmm;
    for (int n = m + 2; n <= s.nmax; ++n)
      p[n][m] = ((2.0 * n - 1.0) * x * p[n - 1][m] - (n + m - 1.0) * p[n - 2][m]) / (n - m);
  }
  for (int n = 1; n <= s.nmax; ++n)
    for (int m = 0; m <= n; ++m) {
      const double prev = (n - 1 >= m) ? p[n - 1][m] : 0.0;
      dp[n][m] = (n * x * p[n][m] - (n + m) * prev) / st;
    }
  auto fact = [](int k) {
    double f = 1.0;
    for (int i = 2; i <= k; ++i) f *= i;
    return f;
  };
  double br = 0.0, bt = 0.0, bp = 0.0;
  for (int n = 1; n <= s.nmax; ++n) {
    const double q = std::pow(a / r, n + 2);
    for (int m = 0; m <= n; ++m) {
      const double k = (m == 0) ? 1.0 : std::sqrt(2.0 * fact(n - m) / fact(n + m));
      const double cm = std::cos(m * phi), sm = std::sin(m * phi);
      const double gh = s.g[n][m] * cm + s.h[n][m] * sm;
      br += (n + 1) * q * gh * k * p[n][m];
      bt += -q * gh * k * dp[n][m];
      bp += q * m * (s.g[n][m] * sm - s.h[n][m] * cm) * k * p[n][m] / st;
    }
  }
  // Spherical unit vectors to cartesian.
  const double cp = std::cos(phi), sp = std::sin(phi);
  return {br * st * cp + bt * x * cp - bp * sp, br * st * sp + bt * x * sp + bp * cp,
          br * x - bt * st};
}

struct LocalField {
  double north, east, down, total;  // nT
};

// Equatorial and polar radius of a reference ellipsoid, km.
struct Ellipsoid {
  double a, b;
};
inline constexpr Ellipsoid kLegacyEllipsoid = {6378.16, 6356.775};
// WGS84 from its defining constants: b = a (1 - f).
inline constexpr Ellipsoid kWgs84 = {6378.137, 6378.137 * (1.0 - 1.0 / 298.257223563)};

// Geocentric distance (km) and the components (rho, z) of a geodetic point:
// the foot point on the ellipsoid, (N cos lat, N (b/a)^2 sin lat) with the
// prime-vertical radius N = a^2 / sqrt(a^2 cos^2 + b^2 sin^2), moved alt
// along the normal (cos lat, sin lat).
struct MeridianPoint {
  double rho, z;
};
inline MeridianPoint geodetic_meridian_km(const Ellipsoid& e, double glat_deg, double alt) {
  const double lat = glat_deg * std::acos(-1.0) / 180.0;
  const double sl = std::sin(lat), cl = std::cos(lat);
  const double A2 = e.a * e.a, B2 = e.b * e.b;
  const double d = std::sqrt(A2 * cl * cl + B2 * sl * sl);
  return {(alt + A2 / d) * cl, (alt + B2 / d) * sl};
}

// Field at a geodetic point of ellipsoid e: latitude and longitude in
// degrees, height in km.
inline LocalField field_geodetic_nT(const GaussSet& s, double glat, double glon, double alt,
                                    const Ellipsoid& e = kLegacyEllipsoid) {
  const double pi = std::acos(-1.0);
  const double lat = glat * pi / 180.0, lon = glon * pi / 180.0;
  const double sl = std::sin(lat), cl = std::cos(lat);
  const MeridianPoint mp = geodetic_meridian_km(e, glat, alt);
  const double rho = mp.rho, z = mp.z;
  const double r = std::sqrt(rho * rho + z * z);
  const Vec3 b = field_cartesian_nT(s, r, std::atan2(rho, z), lon);
  const double cp = std::cos(lon), sp = std::sin(lon);
  LocalField f;
  f.north = -sl * cp * b.x - sl * sp * b.y + cl * b.z;
  f.east = -sp * b.x + cp * b.y;
  f.down = -(cl * cp * b.x + cl * sp * b.y + sl * b.z);
  f.total = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
  return f;
}

}  // namespace kolve::test
