// Cost of one field evaluation of the degree-13 model, and of a full
// igrf_dip call (which reads both coefficient files every time).
#include <benchmark/benchmark.h>

#include <filesystem>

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

}  // namespace
