// CGM coordinates of a point and its conjugate point alone, against the full
// driver, on the same points: high, middle and low latitudes (the last on
// the low-latitude path), both hemispheres, 300 km, 2010.  The entry keeps
// the meridian tables of the low-latitude path, so the same point again costs
// less there than a new one: the fresh-meridian, sweep and random-set runs
// show the cost without that help and on realistic sets.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "cgm/cgm_coordinates.h"
#include "port/cgm.h"
#include "cgm/geocgm01.h"

namespace {

struct Point {
  float lat, lon;
};
constexpr Point kPoints[] = {{70.0f, 20.0f}, {-65.0f, 140.0f}, {45.0f, 30.0f},
                             {-45.0f, 280.0f}, {25.0f, 300.0f}, {1.92f, 0.0f}};

// The warnings of near-equator points go to message unit 7 in the working
// directory, as in any run.
void BM_geocgm01(benchmark::State& state) {
  const Point& p = kPoints[state.range(0)];
  kolve::Array2<float, 11, 4> dat;
  kolve::Array1<float, 4> pla, plo;
  for (auto _ : state) {
    dat(1, 1) = p.lat;
    dat(2, 1) = p.lon;
    kolve::geocgm01(1, 2010, 300.0f, dat, pla, plo);
    benchmark::DoNotOptimize(dat);
  }
  state.counters["cgm_lat"] = dat(3, 1);
}
BENCHMARK(BM_geocgm01)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

void BM_cgm_coordinates(benchmark::State& state) {
  const Point& p = kPoints[state.range(0)];
  kolve::Array2<float, 11, 4> dat;
  for (auto _ : state) {
    dat(1, 1) = p.lat;
    dat(2, 1) = p.lon;
    kolve::cgm_coordinates(1, 2010, 300.0f, dat);
    benchmark::DoNotOptimize(dat);
  }
  state.counters["cgm_lat"] = dat(3, 1);
}
BENCHMARK(BM_cgm_coordinates)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

// The low-latitude point on a new meridian at every call: sixteen
// longitudes a hundredth of a degree apart, more than the entry keeps.
void BM_cgm_coordinates_fresh_meridians(benchmark::State& state) {
  kolve::Array2<float, 11, 4> dat;
  int k = 0;
  for (auto _ : state) {
    dat(1, 1) = 1.92f;
    dat(2, 1) = 0.01f * static_cast<float>(k);
    k = (k + 1) % 16;
    kolve::cgm_coordinates(1, 2010, 300.0f, dat);
    benchmark::DoNotOptimize(dat);
  }
  state.counters["cgm_lat"] = dat(3, 1);
}
BENCHMARK(BM_cgm_coordinates_fresh_meridians)->Unit(benchmark::kMicrosecond);

// Uniform random points on the sphere (fixed seed), 300 km, 2010; the time
// is for the whole set, per_point the mean per point.
std::vector<Point> random_points(int n) {
  std::mt19937 gen(20101);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<Point> pts;
  for (int i = 0; i < n; ++i) {
    const double lat = std::asin(2.0 * u(gen) - 1.0) * 180.0 / M_PI;
    const double lon = 360.0 * u(gen);
    pts.push_back({static_cast<float>(lat), static_cast<float>(lon)});
  }
  return pts;
}

// Latitudes 30 S to 30 N every half degree on the meridian 0 E: a grid
// column across the low-latitude band.
std::vector<Point> meridian_sweep() {
  std::vector<Point> pts;
  for (int i = -60; i <= 60; ++i) pts.push_back({0.5f * static_cast<float>(i), 0.0f});
  return pts;
}

template <bool Full>
void run_set(benchmark::State& state, const std::vector<Point>& pts) {
  kolve::Array2<float, 11, 4> dat;
  kolve::Array1<float, 4> pla, plo;
  for (auto _ : state) {
    for (const Point& p : pts) {
      dat(1, 1) = p.lat;
      dat(2, 1) = p.lon;
      if constexpr (Full) {
        kolve::geocgm01(1, 2010, 300.0f, dat, pla, plo);
      } else {
        kolve::cgm_coordinates(1, 2010, 300.0f, dat);
      }
      benchmark::DoNotOptimize(dat);
    }
  }
  state.counters["per_point"] = benchmark::Counter(
      static_cast<double>(pts.size()), benchmark::Counter::kIsIterationInvariantRate |
                                           benchmark::Counter::kInvert);
}

void BM_geocgm01_random(benchmark::State& state) { run_set<true>(state, random_points(200)); }
void BM_cgm_coordinates_random(benchmark::State& state) {
  run_set<false>(state, random_points(200));
}
void BM_geocgm01_sweep(benchmark::State& state) { run_set<true>(state, meridian_sweep()); }
void BM_cgm_coordinates_sweep(benchmark::State& state) { run_set<false>(state, meridian_sweep()); }
BENCHMARK(BM_geocgm01_random)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cgm_coordinates_random)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_geocgm01_sweep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cgm_coordinates_sweep)->Unit(benchmark::kMillisecond);

}  // namespace
