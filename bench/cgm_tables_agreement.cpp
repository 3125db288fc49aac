// Agreement and speed of the fast CGM path against the exact trace.
//
//   cgm_tables_agreement [points] [lat_step] [height_step_km] [threads] [year]
//
// Builds the tables of igrf14 for the year (timed), then draws points
// uniform over the sphere at heights uniform from 0 to 1000 km (forward)
// and uniform over CGM latitudes 20 to 88 of both hemispheres (inverse),
// evaluates each by the table and by the exact coordinates-only trace, and
// prints the great-circle distances between the two positions (point and
// conjugate) as percentiles and worst, per latitude band and height band,
// the fill disagreements, the share of points traced exactly, the share
// answered by the exact path's bridge on meridian tables from the table
// with its own searches (and how many of those are the exact bits), the
// share in the band of the low-latitude bridge, the points per second of
// the fast path, the exact coordinates-only trace and the full driver on
// one thread and on all, and, on one thread, how many points each way of
// answering took and its share of the time (table answers with and
// without traces told apart by their time).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "cgm/cgm_model.h"
#include "cgm/geocor.h"
#include "cgm/geolow.h"
#include "cgmtables/cgm_tables.h"
#include "cgmtables/table_cache.h"

using namespace kolve;
using namespace kolve::cgmtables;

namespace {
constexpr double kDeg = 3.14159265358979323846 / 180.0;

double arc(double la1, double lo1, double la2, double lo2) {
  const double a = la1 * kDeg, b = la2 * kDeg, dl = (lo2 - lo1) * kDeg;
  const double x = std::cos(a) * std::cos(b) * std::cos(dl) + std::sin(a) * std::sin(b);
  const double y = std::hypot(std::cos(b) * std::sin(dl),
                              std::cos(a) * std::sin(b) - std::sin(a) * std::cos(b) * std::cos(dl));
  return std::atan2(y, x) / kDeg;
}

struct Sample {
  float lat, lon, h;
  float exact[2][5];
  float fast[2][5];
  Source source;
};

bool is_fill(float v) { return v == 999.99f; }

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

template <class F>
void parallel(int threads, std::size_t n, F f) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      LowLatitudeCache low;
      for (std::size_t i; (i = next.fetch_add(1)) < n;) f(i, low);
    });
  for (auto& th : pool) th.join();
}

void report(const char* title, std::vector<Sample>& s, int lat_row) {
  std::printf("\n%s: %zu points\n", title, s.size());
  struct Band {
    const char* name;
    double lo, hi, h0, h1;
  };
  const Band bands[] = {{"all", -91, 91, -1, 1001},      {"|lat| 0-30", 0, 30, -1, 1001},
                        {"|lat| 30-60", 30, 60, -1, 1001}, {"|lat| 60-90", 60, 91, -1, 1001},
                        {"h 0-250 km", -91, 91, -1, 250},  {"h 250-750 km", -91, 91, 250, 750},
                        {"h 750-1000 km", -91, 91, 750, 1001}};
  std::printf("%-14s %8s %8s %9s %9s %9s %9s %7s %7s %8s %6s %6s\n", "band", "n", "p50", "p99", "worst",
              "conj p99", "conj max", "fills", "exact%", "bridge%", "bits%", "cut%");
  for (const Band& b : bands) {
    std::vector<double> d, dc;
    std::size_t n = 0, fills = 0, exact = 0, bridge = 0, bridge_bits = 0, cut = 0;
    for (const Sample& x : s) {
      const double al = std::fabs(x.lat);
      const bool lat_band = b.lo < 0 ? true : (al >= b.lo && al < b.hi);
      if (!lat_band || x.h < b.h0 || x.h >= b.h1) continue;
      ++n;
      if (x.source == Source::exact_untrusted || x.source == Source::exact_height) ++exact;
      // Beyond 30 degrees of latitude a point on the traced side of the
      // table is one near the L cut (one plain trace, the conjugate's place
      // from the table), not the bridge of the band.
      const bool near_cut = x.source == Source::table_traced && al > 30.0;
      cut += near_cut;
      if (x.source == Source::table_traced && !near_cut) {
        // The bridge with its meridian tables from the table: how often
        // all ten values are the exact path's bits.
        ++bridge;
        bool same = true;
        for (int p = 0; p < 2; ++p)
          for (int r = 0; r < 5; ++r) same = same && x.exact[p][r] == x.fast[p][r];
        bridge_bits += same;
      }
      for (int p = 0; p < 2; ++p) {
        const float* e = x.exact[p];
        const float* f = x.fast[p];
        const int r = p == 0 ? lat_row : 0;  // the computed position's rows
        const int rr = p == 0 ? r : 0;
        const bool fe = is_fill(e[rr]) || is_fill(e[rr + 1]);
        const bool ff = is_fill(f[rr]) || is_fill(f[rr + 1]);
        if (fe != ff || is_fill(e[4]) != is_fill(f[4])) {
          ++fills;
          continue;
        }
        if (fe) continue;
        (p == 0 ? d : dc).push_back(arc(e[rr], e[rr + 1], f[rr], f[rr + 1]));
      }
    }
    const auto pct = [](std::vector<double>& v, double q) {
      if (v.empty()) return 0.0;
      std::sort(v.begin(), v.end());
      return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
    };
    std::printf("%-14s %8zu %8.5f %8.5f %9.5f %9.5f %9.5f %7zu %6.2f%% %7.2f%% %5.1f%% %5.2f%%\n", b.name, n,
                pct(d, 0.5), pct(d, 0.99), d.empty() ? 0.0 : *std::max_element(d.begin(), d.end()),
                pct(dc, 0.99), dc.empty() ? 0.0 : *std::max_element(dc.begin(), dc.end()), fills,
                n ? 100.0 * double(exact) / double(n) : 0.0,
                n ? 100.0 * double(bridge) / double(n) : 0.0,
                bridge ? 100.0 * double(bridge_bits) / double(bridge) : 0.0,
                n ? 100.0 * double(cut) / double(n) : 0.0);
  }
}
}  // namespace

int main(int argc, char** argv) {
  const std::size_t npts = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
  const double step = argc > 2 ? std::atof(argv[2]) : 1.0;
  const int hstep = argc > 3 ? std::atoi(argv[3]) : 100;
  const int threads = argc > 4 ? std::atoi(argv[4]) : int(std::thread::hardware_concurrency());
  const int year = argc > 5 ? std::atoi(argv[5]) : 2026;

  const CgmModel model(Generation::igrf14, year);
  TableGrid grid;
  grid.lat_step = grid.lon_step = step;
  if (hstep == 100) {
    grid.heights = TableGrid::standard().heights;
  } else {
    for (int h = -50; h <= 1050; h += hstep) grid.heights.push_back(float(h));
    if (grid.heights.back() < 1050.0f) grid.heights.push_back(1050.0f);
  }
  double t0 = now();
  // KOLVE_BENCH_CACHE: a cache directory to load the tables from (or build
  // them into), for repeated runs; the build time is then the load's.
  const char* cache = std::getenv("KOLVE_BENCH_CACHE");
  const CgmTables tables = cache != nullptr && *cache != '\0'
                               ? load_or_build(model, grid, cache, threads).tables
                               : CgmTables::build(model, grid, threads);
  const double tb = now() - t0;
  std::printf("grid %.3g deg, %zu heights (-50-1050 km), %d x %d nodes: build %.1f s on %d threads, "
              "%.1f MB\n",
              step, grid.heights.size(), tables.nlat(), tables.nlon(), tb, threads,
              double(tables.to_bytes().size()) / 1e6);

  std::mt19937_64 rng(20265);
  std::uniform_real_distribution<double> u01(0.0, 1.0);
  for (int dir = 0; dir < 2; ++dir) {
    const int icor = dir == 0 ? 1 : -1;
    std::vector<Sample> s(npts);
    for (auto& x : s) {
      if (dir == 0) {
        x.lat = float(std::asin(2.0 * u01(rng) - 1.0) / kDeg);
      } else {
        // Uniform in area over CGM latitudes 20 to 88, either hemisphere.
        const double a = std::sin(20.0 * kDeg), b = std::sin(88.0 * kDeg);
        const double la = std::asin(a + (b - a) * u01(rng)) / kDeg;
        x.lat = float(u01(rng) < 0.5 ? -la : la);
      }
      x.lon = float(360.0 * u01(rng));
      x.h = float(1000.0 * u01(rng));
    }
    const auto load = [&](const Sample& x, Array2<float, 11, 4>& dat) {
      dat(1, 1) = dat(2, 1) = dat(3, 1) = dat(4, 1) = 0.0f;
      dat(icor == 1 ? 1 : 3, 1) = x.lat;
      dat(icor == 1 ? 2 : 4, 1) = x.lon;
    };
    t0 = now();
    parallel(threads, npts, [&](std::size_t i, LowLatitudeCache& low) {
      Array2<float, 11, 4> dat;
      load(s[i], dat);
      model.coordinates(icor, s[i].h, dat, &low);
      for (int p = 0; p < 2; ++p)
        for (int r = 0; r < 5; ++r) s[i].exact[p][r] = dat(r + 1, p + 1);
    });
    const double te = now() - t0;
    t0 = now();
    parallel(threads, npts, [&](std::size_t i, LowLatitudeCache& low) {
      Array2<float, 11, 4> dat;
      load(s[i], dat);
      s[i].source = tables.coordinates(model, icor, s[i].h, dat, &low);
      for (int p = 0; p < 2; ++p)
        for (int r = 0; r < 5; ++r) s[i].fast[p][r] = dat(r + 1, p + 1);
    });
    const double tf = now() - t0;
    // One thread, table only (the points answered by it).
    std::size_t ntab = 0;
    t0 = now();
    Array2<float, 11, 4> dat;
    for (int rep = 0; rep < 20; ++rep)
      for (const Sample& x : s) {
        if (x.source != Source::table) continue;
        load(x, dat);
        tables.coordinates(model, icor, x.h, dat);
        ++ntab;
      }
    const double t1 = now() - t0;
    // The same over the points beyond 30 degrees of latitude: there the
    // plain table alone answers (the band's columns answer inside 30).
    std::size_t nplain = 0;
    t0 = now();
    for (int rep = 0; rep < 20; ++rep)
      for (const Sample& x : s) {
        if (x.source != Source::table || !(std::fabs(x.lat) > 30.0f)) continue;
        load(x, dat);
        tables.coordinates(model, icor, x.h, dat);
        ++nplain;
      }
    const double t2 = now() - t0;
    // One thread, every point timed on its own: where the fast path's time
    // goes by the way a point was answered.  A table answer that took over
    // 20 us traced something (a plain trace of the point, the ends of the
    // passes of its meridian table, a minimum search): the interpolation
    // alone takes a few microseconds, one trace some 100.
    {
      struct Way {
        const char* name;
        std::size_t n = 0;
        double t = 0.0;
      } ways[4] = {{"table, no trace"}, {"table, traces"}, {"bridge, traced"}, {"exact"}};
      double total = 0.0;
      for (const Sample& x : s) {
        load(x, dat);
        const double ta = now();
        tables.coordinates(model, icor, x.h, dat);
        const double dt = now() - ta;
        total += dt;
        const bool traces = dt > 20e-6;
        const int w = x.source == Source::table ? (traces ? 1 : 0)
                      : x.source == Source::table_traced ? 2 : 3;
        ways[w].n += 1;
        ways[w].t += dt;
      }
      std::printf("\n%s, one thread, by the way a point is answered: %.2f s for %zu points\n",
                  dir == 0 ? "forward" : "inverse", total, npts);
      for (const Way& w : ways)
        std::printf("  %-16s %6zu points (%5.2f%%) %6.2f%% of the time, %9.1f us each\n", w.name, w.n,
                    100.0 * double(w.n) / double(npts), 100.0 * w.t / total,
                    w.n ? 1e6 * w.t / double(w.n) : 0.0);
    }
    // One thread: the exact trace, the fast path (fallbacks included) and
    // the full driver, on the first points.
    const std::size_t n1 = std::min<std::size_t>(npts, 1000), nd = std::min<std::size_t>(npts, 200);
    LowLatitudeCache low1;
    t0 = now();
    for (std::size_t i = 0; i < n1; ++i) {
      load(s[i], dat);
      model.coordinates(icor, s[i].h, dat, &low1);
    }
    const double te1 = (now() - t0) / double(n1);
    LowLatitudeCache low2;
    t0 = now();
    for (std::size_t i = 0; i < n1; ++i) {
      load(s[i], dat);
      tables.coordinates(model, icor, s[i].h, dat, &low2);
    }
    const double tf1 = (now() - t0) / double(n1);
    Array1<float, 4> pla, plo;
    t0 = now();
    for (std::size_t i = 0; i < nd; ++i) {
      load(s[i], dat);
      model.geocgm01(icor, s[i].h, dat, pla, plo);
    }
    const double td1 = (now() - t0) / double(nd);
    t0 = now();
    parallel(threads, nd * threads, [&](std::size_t i, LowLatitudeCache&) {
      Array2<float, 11, 4> d2;
      Array1<float, 4> a, b;
      load(s[i % npts], d2);
      model.geocgm01(icor, s[i % npts].h, d2, a, b);
    });
    const double tdn = (now() - t0) / double(nd * threads);
    // The band: points whose field line the plain trace cannot follow to
    // the dipole equator (forward only).
    std::size_t band = 0;
    if (dir == 0) {
      for (const Sample& x : s) {
        CgmContext ctx = model.context();
        float dla, dlo, cla, clo, pmi;
        geocor(ctx, x.lat, x.lon, (x.h + 6371.2f) / 6371.2f, dla, dlo, cla, clo, pmi);
        if (!(cla <= 999.0f)) ++band;
      }
    }
    std::printf("\n%s, points per second      one thread   %d threads\n"
                "  fast (table, traced where untrusted) %10.0f %12.0f\n"
                "  table alone (points it answers)      %10.0f\n"
                "  table alone, |lat| over 30           %10.0f\n"
                "  exact coordinates-only trace         %10.0f %12.0f\n"
                "  full driver geocgm01                 %10.0f %12.0f\n"
                "  band of the low-latitude bridge: %.2f%% of the points\n",
                dir == 0 ? "forward" : "inverse", threads, 1.0 / tf1, double(npts) / tf,
                double(ntab) / t1, double(nplain) / t2, 1.0 / te1, double(npts) / te, 1.0 / td1, 1.0 / tdn,
                100.0 * double(band) / double(npts));
    report(dir == 0 ? "forward (geocentric to CGM): CGM position and conjugate"
                    : "inverse (CGM 20-88 to geocentric): position and conjugate",
           s, dir == 0 ? 2 : 0);
  }
  return 0;
}
