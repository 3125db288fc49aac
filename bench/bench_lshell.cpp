// L-shell service timings: the one-call igrf_sub (which reads and combines
// two coefficient files on every call), the tracer shellg alone on a
// prepared 2016.6 set, and one field evaluation of the tracer (stoer).
#include <benchmark/benchmark.h>

#include "port/detail/shell_tracer.h"
#include "port/field_model.h"
#include "port/lshell.h"

namespace {

struct Point {
  float glat, glon, alt;
};
// Low, middle and high L: the example place, Boulder, northern Scandinavia.
constexpr Point kPoints[] = {{-11.95f, 283.13f, 300.0f}, {40.0f, 255.0f, 300.0f},
                             {69.0f, 19.0f, 300.0f}};

void prepare(float year, float& dimo) {
  kolve::set_coefficient_directory(KOLVE_DATA_DIR);
  kolve::initize();
  kolve::feldcof(year, dimo);
}

void BM_igrf_sub(benchmark::State& state) {
  const Point& pt = kPoints[state.range(0)];
  kolve::set_coefficient_directory(KOLVE_DATA_DIR);
  float xl = 0.0f, dipl = 0.0f, babs = 0.0f;
  int icode = 0;
  for (auto _ : state) {
    kolve::igrf_sub(pt.glat, pt.glon, 2016.6f, pt.alt, xl, icode, dipl, babs);
    benchmark::DoNotOptimize(xl);
    benchmark::DoNotOptimize(babs);
  }
  state.counters["L"] = xl;
}
BENCHMARK(BM_igrf_sub)->DenseRange(0, 2);

void BM_shellg(benchmark::State& state) {
  const Point& pt = kPoints[state.range(0)];
  float dimo = 0.0f;
  prepare(2016.6f, dimo);
  float fl = 0.0f, b0 = 0.0f;
  int icode = 0;
  for (auto _ : state) {
    kolve::shellg(pt.glat, pt.glon, pt.alt, dimo, fl, icode, b0);
    benchmark::DoNotOptimize(fl);
    benchmark::DoNotOptimize(b0);
  }
  state.counters["L"] = fl;
}
BENCHMARK(BM_shellg)->DenseRange(0, 2);

void BM_stoer(benchmark::State& state) {
  float dimo = 0.0f;
  prepare(2016.6f, dimo);
  float p[8] = {0.55f, 0.2f, 0.6f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  float bq = 0.0f, r = 0.0f;
  for (auto _ : state) {
    kolve::stoer(p, bq, r);
    benchmark::DoNotOptimize(bq);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_stoer);

}  // namespace
