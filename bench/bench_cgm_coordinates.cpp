// CGM coordinates of a point and its conjugate point alone, against the full
// driver, on the same points: high, middle and low latitudes (the last on
// the low-latitude path), both hemispheres, 300 km, 2010.
#include <benchmark/benchmark.h>

#include "cgm/cgm_coordinates.h"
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

}  // namespace
