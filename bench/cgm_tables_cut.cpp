// The fast CGM tables' error in L near the 16 Earth radii cut, against the
// exact trace: the measurement behind the margin of the cut.
//
//   cgm_tables_cut [points] [threads] [year]
//
// Draws points uniform in area over geocentric latitudes 55 to 85 of both
// hemispheres, all longitudes, heights uniform in 0 to 1000 km (the cut lies
// at CGM latitudes of about 74.5 to 75.5 there), until `points` of them
// have a table L within 0.1 of 16: those answered by the table, whose L is
// rh / cos^2 of the table's CGM latitude, and those within the margin,
// which the table sends to one trace at the point.  Each is traced exactly
// (the coordinates-only path).  Prints, by the distance of the table's L
// from 16, the number of points, the percentiles and worst of |dL| (the
// table's L less the exact path's, both rh / cos^2 of their CGM latitudes,
// so that L beyond the cut is compared too), and the points whose L or
// conjugate L is a fill on one side and a number on the other.
// KOLVE_BENCH_CACHE: a cache directory to load the tables from.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "cgm/cgm_model.h"
#include "cgm/geolow.h"
#include "cgmtables/cgm_tables.h"
#include "cgmtables/table_cache.h"

using namespace kolve;
using namespace kolve::cgmtables;

namespace {
constexpr double kDeg = 3.14159265358979323846 / 180.0;
constexpr float kFill = 999.99f;

struct Hit {
  double l_table;  // L of the table's CGM latitude (a traced point: of the margin's side)
  double dl;       // table L less exact L
  bool traced;     // within the margin: answered by one trace at the point
  bool fill_differs;
};

double l_of(float cla, float h) {
  const double c = std::cos(double(cla) * kDeg);
  return (1.0 + double(h) / 6371.2) / (c * c);
}
}  // namespace

int main(int argc, char** argv) {
  const std::size_t want = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;
  const int threads = argc > 2 ? std::atoi(argv[2]) : int(std::thread::hardware_concurrency());
  const int year = argc > 3 ? std::atoi(argv[3]) : 2026;
  const CgmModel model(Generation::igrf14, year);
  const TableGrid grid = TableGrid::standard();
  const char* cache = std::getenv("KOLVE_BENCH_CACHE");
  const CgmTables tables = cache != nullptr && *cache != '\0'
                               ? load_or_build(model, grid, cache, threads).tables
                               : CgmTables::build(model, grid, threads);

  std::atomic<std::size_t> found{0}, drawn{0};
  std::mutex lock;
  std::vector<Hit> hits;
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      std::mt19937_64 rng(1600 + t);
      std::uniform_real_distribution<double> u01(0.0, 1.0);
      const double a = std::sin(55.0 * kDeg), b = std::sin(85.0 * kDeg);
      LowLatitudeCache low;
      std::vector<Hit> mine;
      while (found.load() < want) {
        drawn.fetch_add(1);
        const double la = std::asin(a + (b - a) * u01(rng)) / kDeg;
        const float lat = float(u01(rng) < 0.5 ? -la : la);
        const float lon = float(360.0 * u01(rng));
        const float h = float(1000.0 * u01(rng));
        Array2<float, 11, 4> f, e;
        f(1, 1) = lat;
        f(2, 1) = lon;
        f(3, 1) = f(4, 1) = 0.0f;
        e = f;
        const Source s = tables.coordinates(model, 1, h, f, &low);
        if (s != Source::table && s != Source::table_traced) continue;
        if (s == Source::table && !(std::fabs(l_of(f(3, 1), h) - 16.0) < 0.1)) continue;
        model.coordinates(1, h, e, &low);
        if (!(e(3, 1) <= 90.0f)) continue;
        Hit x;
        x.traced = s == Source::table_traced;
        // A traced point's own table L is not seen here; it lies within the
        // margin, and its answer is the exact path's L.
        x.l_table = x.traced ? 16.0 : l_of(f(3, 1), h);
        x.dl = x.traced ? 0.0 : l_of(f(3, 1), h) - l_of(e(3, 1), h);
        x.fill_differs = (f(5, 1) == kFill) != (e(5, 1) == kFill) ||
                         (f(5, 2) == kFill) != (e(5, 2) == kFill);
        mine.push_back(x);
        found.fetch_add(1);
      }
      std::lock_guard<std::mutex> g(lock);
      hits.insert(hits.end(), mine.begin(), mine.end());
    });
  for (auto& th : pool) th.join();

  std::printf("igrf14 %d, standard grid: %zu points with table L within 0.1 of 16 (of %zu drawn)\n",
              year, hits.size(), drawn.load());
  std::printf("%-22s %8s %10s %10s %10s %10s %6s\n", "|table L - 16|", "n", "p50 |dL|", "p99 |dL|",
              "p99.9", "worst |dL|", "fills");
  const struct {
    const char* name;
    double lo, hi;
    bool traced;
  } bands[] = {{"traced (margin)", 0, 0, true},
               {"table 0-0.02", 0.0, 0.02, false},
               {"table 0.02-0.05", 0.02, 0.05, false},
               {"table 0.05-0.1", 0.05, 0.1, false},
               {"table, all", 0.0, 0.1, false}};
  for (const auto& b : bands) {
    std::vector<double> d;
    std::size_t fills = 0;
    for (const Hit& x : hits) {
      if (x.traced != b.traced) continue;
      const double off = std::fabs(x.l_table - 16.0);
      if (!b.traced && !(off >= b.lo && off < b.hi)) continue;
      d.push_back(std::fabs(x.dl));
      fills += x.fill_differs;
    }
    std::sort(d.begin(), d.end());
    const auto q = [&](double p) {
      return d.empty() ? 0.0 : d[std::min(d.size() - 1, std::size_t(p * double(d.size())))];
    };
    std::printf("%-22s %8zu %10.5f %10.5f %10.5f %10.5f %6zu\n", b.name, d.size(), q(0.5), q(0.99),
                q(0.999), d.empty() ? 0.0 : d.back(), fills);
  }
  return 0;
}
