// One call of the CGM driver for a mid-latitude point at 300 km: the point,
// its conjugate point, both footprints, the poles and the services, with
// the overlap angles' numerical derivatives (dozens of field-line traces).
#include <benchmark/benchmark.h>


#include "cgm/geocgm01.h"
#include "port/cgm.h"

namespace {

void BM_Geocgm01MidLatitude300km(benchmark::State& state) {
  kolve::Array2<float, 11, 4> dat;
  kolve::Array1<float, 4> pla, plo;
  for (auto _ : state) {
    dat(1, 1) = 45.0f;
    dat(2, 1) = 30.0f;
    kolve::geocgm01(1, 2010, 300.0f, dat, pla, plo);
    benchmark::DoNotOptimize(dat);
    benchmark::DoNotOptimize(pla);
    benchmark::DoNotOptimize(plo);
  }
  state.counters["cgm_lat"] = dat(3, 1);
}
BENCHMARK(BM_Geocgm01MidLatitude300km)->Unit(benchmark::kMillisecond);

}  // namespace
