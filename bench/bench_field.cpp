// Cost of one field evaluation of the degree-13 model, of a full igrf_dip
// call (which reads both coefficient files every time), of the lookup of a
// model in a shared cache, and of the block synthesis per point in each of
// its forms beside the arithmetic limit of the core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "base/atan2f.h"
#include "mainfield/model.h"
#include "port/dip.h"
#include "port/field_model.h"
#include "port/field_synthesis.h"
#include "port/generation.h"

namespace {

void prepare(float year) {
  kolve::set_coefficient_directory(KOLVE_DATA_DIR);
  kolve::initize();
  float dimo = 0.0f;
  kolve::feldcof(year, dimo);
}

void BM_feldg_degree13(benchmark::State& state) {
  prepare(2016.6f);
  float lat = -11.95f;
  for (auto _ : state) {
    float bn, be, bd, bab;
    kolve::feldg(lat, 283.13f, 300.0f, bn, be, bd, bab);
    benchmark::DoNotOptimize(bab);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_feldg_degree13);

// The same evaluation on the 14th-generation set of 2026.5 (degree 13,
// extrapolated from 2025): the synthesis does not depend on the generation.
void BM_feldg_degree13_igrf14(benchmark::State& state) {
  kolve::set_generation(kolve::Generation::igrf14);
  prepare(2026.5f);
  float lat = -11.95f;
  for (auto _ : state) {
    float bn, be, bd, bab;
    kolve::feldg(lat, 283.13f, 300.0f, bn, be, bd, bab);
    benchmark::DoNotOptimize(bab);
    benchmark::ClobberMemory();
  }
  kolve::set_generation(kolve::Generation::legacy);
}
BENCHMARK(BM_feldg_degree13_igrf14);

void BM_igrf_dip_with_file_reads(benchmark::State& state) {
  kolve::set_coefficient_directory(KOLVE_DATA_DIR);
  for (auto _ : state) {
    float dec, dip, dipl, ymodip;
    kolve::igrf_dip(-11.95f, 283.13f, 2016.6f, 300.0f, dec, dip, dipl, ymodip);
    benchmark::DoNotOptimize(ymodip);
  }
}
BENCHMARK(BM_igrf_dip_with_file_reads);

void BM_dip_of_current_set(benchmark::State& state) {
  prepare(2016.6f);
  for (auto _ : state) {
    float dec, dip, dipl, ymodip;
    kolve::dip_of_current_set(-11.95f, 283.13f, 300.0f, dec, dip, dipl, ymodip);
    benchmark::DoNotOptimize(ymodip);
  }
}
BENCHMARK(BM_dip_of_current_set);

// The same evaluation on a model value, and the lookup of a model in a
// cache shared by the benchmark's threads (run with 1 and 4 threads: the
// lookup must stay far below one synthesis however many threads ask).
void BM_model_field(benchmark::State& state) {
  const auto m = kolve::FieldModel::create(kolve::Generation::legacy, KOLVE_DATA_DIR, 2016.6f);
  for (auto _ : state) {
    const kolve::FieldComponents b = m->field(-11.95f, 283.13f, 300.0f);
    benchmark::DoNotOptimize(b.total);
  }
}
BENCHMARK(BM_model_field);

kolve::FieldModelCache& bench_cache() {
  static kolve::FieldModelCache cache;
  return cache;
}

void BM_cache_find(benchmark::State& state) {
  kolve::FieldModelCache& cache = bench_cache();
  const float years[4] = {2016.6f, 1987.3f, 2005.5f, 1965.0f};
  for (float y : years) cache.find(kolve::Generation::legacy, KOLVE_DATA_DIR, y);
  std::size_t k = 0;
  for (auto _ : state) {
    const kolve::FieldModel& m = cache.find(kolve::Generation::legacy, KOLVE_DATA_DIR, years[k++ & 3]);
    benchmark::DoNotOptimize(&m);
  }
}
BENCHMARK(BM_cache_find)->Threads(1)->Threads(4);

// ---- the block synthesis ---------------------------------------------------------

// The floating-point operations (additions, subtractions, multiplications,
// divisions and square roots, each counted once) of one point's synthesis
// of degree n, counted from the statements of the recursion and of the
// conversions around it; the four sines and cosines of the point are not
// counted.
int operations_per_point(int n) {
  int ops = 0;
  const int imax = n + n - 1;
  for (int k = 1; k <= 3; k += 2) {
    int i = imax;
    do {
      ops += 4;  // x, y, z and f + f of the level
      i -= 2;
      if (i >= 3) ops += 14 * ((i - 3) / 2 + 1);  // 7 for each of the pair's two statements
      if (i >= 1) ops += 14;                      // positions il+2 and il+1
      ops += 7;                                   // position il
    } while (i >= k);
  }
  // Geodetic to geocentric (2 + 4 + 4 + 4 + 2), inverse coordinates (6 + 3),
  // potential and gradient (8 + 3 + 9), the rotation into the local frame
  // and the strength (6 + 3 + 3 + 3 + 4).
  return ops + 16 + 9 + 20 + 19;
}

// The core's peak for these operations: two 256-bit adders and two 256-bit
// multipliers (an AVX-512 operation takes one of them for two cycles), so 32
// single-precision additions or multiplications a cycle when the two kinds
// are balanced, as they nearly are here.  An estimate for the AMD Zen 4 core
// of the build machine; other cores differ by up to a factor of two.
constexpr double kPeakOperationsPerCycle = 32.0;

struct BlockPoints {
  std::vector<float> lat, lon, height, bn, be, bd, ba;
  explicit BlockPoints(std::size_t n)
      : lat(n), lon(n), height(n), bn(n), be(n), bd(n), ba(n) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> a(-90.0f, 90.0f), o(0.0f, 360.0f), h(0.0f, 1000.0f);
    for (std::size_t i = 0; i < n; ++i) {
      lat[i] = a(rng);
      lon[i] = o(rng);
      height[i] = h(rng);
    }
  }
};

void set_point_counters(benchmark::State& state, std::size_t points, int degree) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(points));
  const double ops = operations_per_point(degree);
  const double hz = benchmark::CPUInfo::Get().cycles_per_second;
  // Both in seconds per point (shown with their prefix: 60n is 60 ns).
  state.counters["time_per_point"] = benchmark::Counter(
      static_cast<double>(points),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["ops_per_point"] = ops;
  state.counters["limit_per_point"] = ops / kPeakOperationsPerCycle / hz;
}

// The block synthesis of 4096 random points (degree 13) in one form.
void BM_field_block(benchmark::State& state) {
  const auto form = static_cast<kolve::SynthesisForm>(state.range(0));
  if (!kolve::synthesis_form_available(form)) {
    state.SkipWithError("form not available on this processor");
    return;
  }
  const auto m = kolve::FieldModel::create(kolve::Generation::legacy, KOLVE_DATA_DIR, 2016.6f);
  BlockPoints p(4096);
  for (auto _ : state) {
    m->field_block(p.lat, p.lon, p.height, p.bn, p.be, p.bd, p.ba, form);
    benchmark::DoNotOptimize(p.ba.data());
    benchmark::ClobberMemory();
  }
  set_point_counters(state, p.lat.size(), m->degree());
}
BENCHMARK(BM_field_block)
    ->ArgName("form")
    ->Arg(static_cast<int>(kolve::SynthesisForm::scalar))
    ->Arg(static_cast<int>(kolve::SynthesisForm::avx2))
    ->Arg(static_cast<int>(kolve::SynthesisForm::avx512));

// The same points through field() one by one, for comparison.
void BM_field_points_one_by_one(benchmark::State& state) {
  const auto m = kolve::FieldModel::create(kolve::Generation::legacy, KOLVE_DATA_DIR, 2016.6f);
  BlockPoints p(4096);
  for (auto _ : state) {
    for (std::size_t i = 0; i < p.lat.size(); ++i) {
      const kolve::FieldComponents b = m->field(p.lat[i], p.lon[i], p.height[i]);
      p.ba[i] = b.total;
    }
    benchmark::DoNotOptimize(p.ba.data());
    benchmark::ClobberMemory();
  }
  set_point_counters(state, p.lat.size(), m->degree());
}
BENCHMARK(BM_field_points_one_by_one);

}  // namespace

// The declination's arc tangent over 4,096 field-like components (north
// and east of either sign, magnitudes 1e-6 to 0.6 Gauss): the C library's
// atan2f point by point, and atan2_float_lanes in each form (0 scalar, 1
// AVX2, 2 AVX-512; a form the processor lacks runs as the widest it has).
namespace {
struct Components {
  std::vector<float> north, east, out;
  Components() {
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> b(-0.6f, 0.6f);
    for (int i = 0; i < 4096; ++i) {
      north.push_back(b(rng) * (i % 97 == 0 ? 1e-5f : 1.0f));
      east.push_back(b(rng));
    }
    out.resize(north.size());
  }
};
}  // namespace

void BM_atan2_library(benchmark::State& state) {
  Components c;
  for (auto _ : state) {
    for (std::size_t i = 0; i < c.north.size(); ++i) c.out[i] = std::atan2(c.east[i], c.north[i]);
    benchmark::DoNotOptimize(c.out.data());
    benchmark::ClobberMemory();
  }
  state.counters["time_per_point"] = benchmark::Counter(
      static_cast<double>(c.north.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_atan2_library);

void BM_atan2_lanes(benchmark::State& state) {
  Components c;
  const kolve::SimdForm form = static_cast<kolve::SimdForm>(state.range(0));
  for (auto _ : state) {
    kolve::atan2_float_lanes(c.east, c.north, c.out, form);
    benchmark::DoNotOptimize(c.out.data());
    benchmark::ClobberMemory();
  }
  state.counters["time_per_point"] = benchmark::Counter(
      static_cast<double>(c.north.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_atan2_lanes)->ArgName("form")->Arg(0)->Arg(1)->Arg(2);
