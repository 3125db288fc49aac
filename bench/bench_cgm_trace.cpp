// Cost of the CGM field-line traces: geocor at a mid-latitude point (one
// trace to the dipole equator) and geolow near the magnetic equator (a
// meridian table of up to 62 traces plus three minimum searches).
#include <benchmark/benchmark.h>

#include "port/detail/cgm_blocks.h"
#include "cgm/geocor.h"
#include "port/cgm.h"
#include "cgm/geolow.h"
#include "port/refield.h"

namespace {

void setup() {
  kolve::blk::iyr.iyr = 2010;
  kolve::blk::nm.nm = 10;
}

void BM_GeocorMidLatitude(benchmark::State& state) {
  setup();
  float dla, dlo, cla, clo, pmi;
  for (auto _ : state) {
    kolve::geocor(45.0f, 30.0f, 1.0f, dla, dlo, cla, clo, pmi);
    benchmark::DoNotOptimize(cla);
  }
}
BENCHMARK(BM_GeocorMidLatitude);

void BM_GeocorHighLatitude(benchmark::State& state) {
  setup();
  float dla, dlo, cla, clo, pmi;
  for (auto _ : state) {
    kolve::geocor(80.0f, 300.0f, 1.0f, dla, dlo, cla, clo, pmi);
    benchmark::DoNotOptimize(cla);
  }
}
BENCHMARK(BM_GeocorHighLatitude);

void BM_GeolowNearDipEquator(benchmark::State& state) {
  setup();
  float clar, clor, rbm, slac, sloc;
  for (auto _ : state) {
    kolve::geolow(5.0f, 30.0f, 1.0f, clar, clor, rbm, slac, sloc);
    benchmark::DoNotOptimize(clar);
  }
}
BENCHMARK(BM_GeolowNearDipEquator)->Unit(benchmark::kMillisecond);

void BM_ReferenceFieldDegree10(benchmark::State& state) {
  float br, bt, bf;
  float t = 0.7f;
  for (auto _ : state) {
    kolve::igrf(2010, 10, 1.0f, t, 0.5f, br, bt, bf);
    benchmark::DoNotOptimize(br);
  }
}
BENCHMARK(BM_ReferenceFieldDegree10);

}  // namespace
