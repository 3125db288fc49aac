// The 14th-generation IGRF table read straight from its published text
// (data/sources/igrf14coeffs.txt) and combined for a year in double
// precision: an outside source for the library's generated coefficient
// files and built-in tables.  Nothing of the library is used.
#pragma once

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "field_reference.h"

namespace kolve::test {

struct Igrf14Table {
  std::vector<double> epochs;    // 1900, 1905, ..., 2025
  std::vector<GaussSet> main;    // one set per epoch, degree 10 or 13
  GaussSet sv;                   // 2025-30 secular variation, nT/year
};

// Reads the table: a 'g/h n m' header naming the epochs and a last
// secular-variation column, then one row per coefficient.
inline Igrf14Table read_igrf14_table(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  Igrf14Table t;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string kind;
    ls >> kind;
    if (kind == "g/h") {
      std::string n, m, col;
      ls >> n >> m;
      while (ls >> col)
        if (col.find('-') == std::string::npos) t.epochs.push_back(std::stod(col));
      t.main.assign(t.epochs.size(), GaussSet{});
      continue;
    }
    if (kind != "g" && kind != "h") continue;
    int n = 0, m = 0;
    ls >> n >> m;
    for (std::size_t e = 0; e <= t.epochs.size(); ++e) {
      double v = 0.0;
      if (!(ls >> v)) throw std::runtime_error("short row in " + path + ": " + line);
      GaussSet& s = e < t.epochs.size() ? t.main[e] : t.sv;
      (kind == "g" ? s.g : s.h)[n][m] = v;
    }
  }
  // Degree of each set: the highest degree with a non-zero coefficient.
  auto degree_of = [](const GaussSet& s) {
    int d = 0;
    for (int n = 1; n <= 13; ++n)
      for (int m = 0; m <= n; ++m)
        if (s.g[n][m] != 0.0 || s.h[n][m] != 0.0) d = n;
    return d;
  };
  for (GaussSet& s : t.main) s.nmax = degree_of(s);
  t.sv.nmax = degree_of(t.sv);
  if (t.epochs.size() != 26) throw std::runtime_error("unexpected epochs in " + path);
  return t;
}

// The model of a decimal year: linear between the bracketing epochs up to
// 2025, the 2025 model plus the secular variation after it.  Terms missing
// from one of two sets count as zero.
inline GaussSet igrf14_model(const Igrf14Table& t, double year) {
  GaussSet r;
  const std::size_t last = t.epochs.size() - 1;
  if (year < t.epochs[last]) {
    std::size_t e = year < t.epochs[0] ? 0 : static_cast<std::size_t>((year - t.epochs[0]) / 5.0);
    if (e >= last) e = last - 1;
    const double f = (year - t.epochs[e]) / 5.0;
    const GaussSet& a = t.main[e];
    const GaussSet& b = t.main[e + 1];
    for (int n = 1; n <= 13; ++n)
      for (int m = 0; m <= n; ++m) {
        r.g[n][m] = a.g[n][m] + (b.g[n][m] - a.g[n][m]) * f;
        r.h[n][m] = a.h[n][m] + (b.h[n][m] - a.h[n][m]) * f;
      }
    r.nmax = a.nmax > b.nmax ? a.nmax : b.nmax;
  } else {
    const double dt = year - t.epochs[last];
    const GaussSet& a = t.main[last];
    for (int n = 1; n <= 13; ++n)
      for (int m = 0; m <= n; ++m) {
        r.g[n][m] = a.g[n][m] + t.sv.g[n][m] * dt;
        r.h[n][m] = a.h[n][m] + t.sv.h[n][m] * dt;
      }
    r.nmax = a.nmax;
  }
  return r;
}

inline const Igrf14Table& igrf14_table() {
  static const Igrf14Table t =
      read_igrf14_table(std::string(KOLVE_SOURCE_DIR) + "/data/sources/igrf14coeffs.txt");
  return t;
}

}  // namespace kolve::test
