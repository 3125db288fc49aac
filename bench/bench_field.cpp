// Cost of one field evaluation of the degree-13 model, of a full igrf_dip
// call (which reads both coefficient files every time), and of the lookup
// of a model in a shared cache.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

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

}  // namespace
