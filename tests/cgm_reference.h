// Independent double-precision tools for checking the CGM routines: the
// IGRF-11 field of a year summed with Schmidt semi-normalised Legendre
// functions, the field of a centred dipole along a given axis, and a
// fourth-order Runge-Kutta field-line tracer.  Only the coefficient tables
// (data) are shared with the library; none of its code is used.
#pragma once

#include <array>
#include <cmath>

#include "refield/detail/igrf11_tables.h"

namespace kolve::cgmtest {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kDeg = kPi / 180.0;

struct V3 {
  double x = 0.0, y = 0.0, z = 0.0;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double norm(V3 a) { return std::sqrt(dot(a, a)); }

// Schmidt semi-normalised Gauss coefficients g[n][m], h[n][m] (nT).
struct Gauss {
  double g[11][11] = {};
  double h[11][11] = {};
};

// Position of degree n, order m in the tables (0-based).
inline int table_index(int n, int m) { return n * (n + 1) / 2 + m; }

// Coefficients of epoch index e (1900 + 5e).
inline Gauss epoch(int e) {
  Gauss s;
  for (int n = 0; n <= 10; ++n)
    for (int m = 0; m <= n; ++m) {
      s.g[n][m] = igrf11_g[static_cast<std::size_t>(e)][static_cast<std::size_t>(table_index(n, m))];
      s.h[n][m] = igrf11_h[static_cast<std::size_t>(e)][static_cast<std::size_t>(table_index(n, m))];
    }
  return s;
}

// a * wa + b * wb, coefficient by coefficient.
inline Gauss blend(const Gauss& a, double wa, const Gauss& b, double wb) {
  Gauss s;
  for (int n = 0; n <= 10; ++n)
    for (int m = 0; m <= n; ++m) {
      s.g[n][m] = a.g[n][m] * wa + b.g[n][m] * wb;
      s.h[n][m] = a.h[n][m] * wa + b.h[n][m] * wb;
    }
  return s;
}

// The IGRF-11 model of a whole year (1900..2015): linear between the
// five-yearly epochs, the 2010 model plus the secular variation (degrees up
// to 8) after 2010.
inline Gauss igrf11_year(int year) {
  if (year < 2010) {
    const int e = (year - 1900) / 5;
    const double f2 = (year - (1900 + 5 * e)) / 5.0;
    return blend(epoch(e), 1.0 - f2, epoch(e + 1), f2);
  }
  Gauss s = epoch(22);
  const double dt = year - 2010;
  for (int n = 0; n <= 8; ++n)
    for (int m = 0; m <= n; ++m) {
      s.g[n][m] += igrf11_dg[static_cast<std::size_t>(table_index(n, m))] * dt;
      s.h[n][m] += igrf11_dh[static_cast<std::size_t>(table_index(n, m))] * dt;
    }
  return s;
}

// Schmidt semi-normalised P[n][m](cos th) and dP/dth, degrees 0..10.
inline void schmidt(double th, double p[11][11], double dp[11][11]) {
  const double c = std::cos(th), s = std::sin(th);
  for (int n = 0; n <= 10; ++n)
    for (int m = 0; m <= 10; ++m) p[n][m] = dp[n][m] = 0.0;
  p[0][0] = 1.0;
  for (int n = 1; n <= 10; ++n) {
    // Sectoral term.
    const double k = (n == 1) ? 1.0 : std::sqrt((2.0 * n - 1.0) / (2.0 * n));
    p[n][n] = k * s * p[n - 1][n - 1];
    dp[n][n] = k * (c * p[n - 1][n - 1] + s * dp[n - 1][n - 1]);
    for (int m = 0; m < n; ++m) {
      const double a = std::sqrt(static_cast<double>(n * n - m * m));
      const double b = (n >= 2) ? std::sqrt(static_cast<double>((n - 1) * (n - 1) - m * m)) : 0.0;
      const double p2 = (n - 2 >= m) ? p[n - 2][m] : 0.0;
      const double d2 = (n - 2 >= m) ? dp[n - 2][m] : 0.0;
      p[n][m] = ((2.0 * n - 1.0) * c * p[n - 1][m] - b * p2) / a;
      dp[n][m] = ((2.0 * n - 1.0) * (c * dp[n - 1][m] - s * p[n - 1][m]) - b * d2) / a;
    }
  }
}

// Field (nT) of coefficients s summed to degree nmax at distance r (Earth
// radii), colatitude th, east longitude ph (rad): radial (out), colatitude
// (south) and east components.  Not for the polar axis itself.
inline void field_sph(const Gauss& s, int nmax, double r, double th, double ph, double& br,
                      double& bt, double& bf) {
  double p[11][11], dp[11][11];
  schmidt(th, p, dp);
  const double st = std::sin(th);
  br = bt = bf = 0.0;
  for (int n = 1; n <= nmax; ++n) {
    const double q = std::pow(1.0 / r, n + 2);
    for (int m = 0; m <= n; ++m) {
      const double cm = std::cos(m * ph), sm = std::sin(m * ph);
      const double gh = s.g[n][m] * cm + s.h[n][m] * sm;
      br += (n + 1) * q * gh * p[n][m];
      bt -= q * gh * dp[n][m];
      bf += q * m * (s.g[n][m] * sm - s.h[n][m] * cm) * p[n][m] / st;
    }
  }
}

// Spherical vector components at (th, ph) to cartesian.
inline V3 to_cartesian(double th, double ph, double br, double bt, double bf) {
  const double c = std::cos(th), s = std::sin(th), cp = std::cos(ph), sp = std::sin(ph);
  const double be = br * s + bt * c;
  return {be * cp - bf * sp, be * sp + bf * cp, br * c - bt * s};
}

inline V3 position(double r, double th, double ph) {
  return {r * std::sin(th) * std::cos(ph), r * std::sin(th) * std::sin(ph), r * std::cos(th)};
}

// Cartesian field of s (degree nmax) at cartesian position p.
inline V3 field_cart(const Gauss& s, int nmax, V3 p) {
  const double r = norm(p);
  const double th = std::atan2(std::sqrt(p.x * p.x + p.y * p.y), p.z);
  const double ph = std::atan2(p.y, p.x);
  double br, bt, bf;
  field_sph(s, nmax, r, th, ph, br, bt, bf);
  return to_cartesian(th, ph, br, bt, bf);
}

// Field of a centred dipole of equatorial surface strength b0 (nT) whose
// northern geomagnetic pole is along the unit vector zm: the moment points
// along -zm, B = b0 / r^3 (zm - 3 (zm . u) u) with u the unit position.
inline V3 dipole_cart(double b0, V3 zm, V3 p) {
  const double r = norm(p);
  const V3 u = (1.0 / r) * p;
  const double k = b0 / (r * r * r);
  return k * (zm - (3.0 * dot(zm, u)) * u);
}

// One classical fourth-order Runge-Kutta step of length ds along -B/|B| (a
// positive ds moves against the field, as the library's step does).
template <class Field>
V3 rk4_step(const Field& field, V3 p, double ds) {
  auto f = [&](V3 q) {
    const V3 b = field(q);
    return (-1.0 / norm(b)) * b;
  };
  const V3 k1 = f(p);
  const V3 k2 = f(p + (0.5 * ds) * k1);
  const V3 k3 = f(p + (0.5 * ds) * k2);
  const V3 k4 = f(p + ds * k3);
  return p + (ds / 6.0) * (k1 + 2.0 * k2 + 2.0 * k3 + k4);
}

// Degree of the reference field for a step at distance r, as the CGM traces
// lower it: integer part of 9/r + 1.5, at most 10.
inline int trace_degree(double r) {
  const int n = static_cast<int>(9.0 / r + 1.5);
  return n > 10 ? 10 : n;
}

}  // namespace kolve::cgmtest
