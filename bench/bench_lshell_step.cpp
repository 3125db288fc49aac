// L-shell tracer with a chosen step: accuracy and cost per point for steps
// 0.2 (the fixed tracer's) to 0.01, against a reference step of 0.002.
//
// Points: latitudes -70 to 70 every 10 degrees, longitudes 0, 90, 180, 270,
// heights 0 and 300 km, years 1965.0, 1995.0, 2005.5 and 2016.6: 480 lines.
// Counters: typical (median) and worst relative difference of L from the
// reference step over the lines traced normally (status 1 or 2 at both
// steps), and the time per point (the set is prepared once per year and
// that preparation is not timed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "port/field_model.h"
#include "port/lshell_step.h"

namespace {

constexpr float kYears[] = {1965.0f, 1995.0f, 2005.5f, 2016.6f};
constexpr float kReferenceStep = 0.002f;

struct Point {
  float glat, glon, alt;
};

std::vector<Point> points() {
  std::vector<Point> pts;
  for (int lat = -70; lat <= 70; lat += 10)
    for (int lon = 0; lon < 360; lon += 90)
      for (float alt : {0.0f, 300.0f})
        pts.push_back({static_cast<float>(lat), static_cast<float>(lon), alt});
  return pts;
}

struct Line {
  float fl;
  int icode;
};

float prepare(float year) {
  kolve::set_coefficient_directory(KOLVE_DATA_DIR);
  kolve::initize();
  float dimo = 0.0f;
  kolve::feldcof(year, dimo);
  return dimo;
}

// L of every point of every year with step s, years outermost.
std::vector<Line> trace_all(float s) {
  std::vector<Line> out;
  const std::vector<Point> pts = points();
  for (float year : kYears) {
    const float dimo = prepare(year);
    for (const Point& p : pts) {
      Line l{};
      float b0 = 0.0f;
      kolve::shellg_step(p.glat, p.glon, p.alt, dimo, s, l.fl, l.icode, b0);
      out.push_back(l);
    }
  }
  return out;
}

const std::vector<Line>& reference() {
  static const std::vector<Line> ref = trace_all(kReferenceStep);
  return ref;
}

void BM_shellg_step(benchmark::State& state) {
  const float s = static_cast<float>(state.range(0)) / 1000.0f;
  const std::vector<Line>& ref = reference();
  const std::vector<Point> pts = points();

  // Accuracy, outside the timing.
  const std::vector<Line> got = trace_all(s);
  std::vector<double> err;
  int other = 0;
  for (std::size_t k = 0; k < got.size(); ++k) {
    if (got[k].icode > 2 || ref[k].icode > 2) {
      ++other;
      continue;
    }
    err.push_back(std::fabs(static_cast<double>(got[k].fl) - ref[k].fl) / ref[k].fl);
  }
  std::sort(err.begin(), err.end());

  std::vector<float> dimos;
  for (float year : kYears) dimos.push_back(prepare(year));
  for (auto _ : state) {
    for (std::size_t y = 0; y < std::size(kYears); ++y) {
      state.PauseTiming();
      prepare(kYears[y]);
      state.ResumeTiming();
      for (const Point& p : pts) {
        float fl = 0.0f, b0 = 0.0f;
        int icode = 0;
        kolve::shellg_step(p.glat, p.glon, p.alt, dimos[y], s, fl, icode, b0);
        benchmark::DoNotOptimize(fl);
      }
    }
  }
  state.counters["typical_rel_err"] = err.empty() ? 0.0 : err[err.size() / 2];
  state.counters["worst_rel_err"] = err.empty() ? 0.0 : err.back();
  state.counters["status3_lines"] = other;
  state.counters["time_per_point"] = benchmark::Counter(
      static_cast<double>(pts.size() * std::size(kYears)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Step in thousandths.
BENCHMARK(BM_shellg_step)->Arg(200)->Arg(100)->Arg(50)->Arg(20)->Arg(10)->Unit(
    benchmark::kMillisecond);

}  // namespace
