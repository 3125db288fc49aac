// Cost per value of the kolve program's number text: writing a float with
// nine significant digits and reading a user's decimal back.
//   Write*:  write_real into a character buffer (the path of the program's
//            rows), floats of the magnitudes the program writes (field
//            components in nT, angles in degrees) and of every magnitude.
//   Format*: the same through append_real onto a std::string.
//   Parse*:  batch-line values ("-65.7413", "2016.6"), and long mantissas
//            with exponents (the general path).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "services/numbers.h"

namespace {

// The fixed seed gives repeated runs the same values. Odd k draws from the wide nT range and even
// k from the angles, so the two magnitudes alternate through the 4096 values instead of forming
// two blocks.
std::vector<float> typical_floats() {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> nt(-60000.0f, 60000.0f), deg(-180.0f, 180.0f);
  std::vector<float> v;
  for (int k = 0; k < 4096; ++k) v.push_back(k % 2 ? nt(gen) : deg(gen));
  return v;
}

std::vector<float> any_floats() {
  std::mt19937 gen(8);
  std::vector<float> v;
  // Counts accepted values, not draws, so the rejections below still leave exactly 4096.
  while (v.size() < 4096) {
    const std::uint32_t bits = static_cast<std::uint32_t>(gen());
    float f;
    std::memcpy(&f, &bits, sizeof f);
    // NaN fails f == f, and infinity fails because inf - inf is NaN. What passes is finite, zeros
    // and subnormals included; about one pattern in 256 is dropped.
    if (f == f && f - f == 0.0f) v.push_back(f);
  }
  return v;
}

void format_all(benchmark::State& state, const std::vector<float>& values) {
  std::string out;
  out.reserve(values.size() * 16);
  for (auto _ : state) {
    // Clearing keeps the capacity, so once the string has grown to fit one pass, later passes time
    // the formatting and not allocation.
    out.clear();
    for (float f : values) {
      kolve::services::append_real(out, f);
      out.push_back(',');
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(values.size()));
}

// Straight into a character buffer, as the program's rows are written.
void write_all(benchmark::State& state, const std::vector<float>& values) {
  // Room for kRealChars per value. The texts lie back to back, each starting where the previous
  // write_real ended.
  std::vector<char> buf(values.size() * kolve::services::kRealChars);
  for (auto _ : state) {
    char* p = buf.data();
    for (float f : values) p = kolve::services::write_real(p, f);
    benchmark::DoNotOptimize(p);
    // Keeping p alive covers only the end pointer; the clobber makes the characters stored in buf
    // count as used too.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(values.size()));
}

// The inputs are built as an argument, before the timed loop starts.
void BM_WriteTypical(benchmark::State& state) { write_all(state, typical_floats()); }
BENCHMARK(BM_WriteTypical);
void BM_WriteAnyMagnitude(benchmark::State& state) { write_all(state, any_floats()); }
BENCHMARK(BM_WriteAnyMagnitude);

void BM_FormatTypical(benchmark::State& state) { format_all(state, typical_floats()); }
BENCHMARK(BM_FormatTypical);
void BM_FormatAnyMagnitude(benchmark::State& state) { format_all(state, any_floats()); }
BENCHMARK(BM_FormatAnyMagnitude);

// Four texts per round, 1024 rounds: 4096 values, a quarter of them the same year.
std::vector<std::string> batch_texts() {
  std::mt19937 gen(9);
  std::uniform_real_distribution<double> lat(-89.9, 89.9), lon(-180.0, 360.0), h(0.0, 1000.0);
  std::vector<std::string> v;
  char buf[32];
  for (int k = 0; k < 1024; ++k) {
    std::snprintf(buf, sizeof buf, "%.4f", lat(gen));
    v.emplace_back(buf);
    std::snprintf(buf, sizeof buf, "%.4f", lon(gen));
    v.emplace_back(buf);
    std::snprintf(buf, sizeof buf, "%.2f", h(gen));
    v.emplace_back(buf);
    v.emplace_back("2016.6");
  }
  return v;
}

std::vector<std::string> general_texts() {
  std::mt19937 gen(10);
  std::uniform_real_distribution<double> m(1.0, 10.0);
  std::uniform_int_distribution<int> e(-40, 38);
  std::vector<std::string> v;
  char buf[48];
  for (int k = 0; k < 4096; ++k) {
    // Up to 17 significant digits, then the exponent: 2.5 and -40 give "2.5e-40", a float
    // subnormal. With exponent 38, mantissas above about 3.4028 exceed the largest float.
    std::snprintf(buf, sizeof buf, "%.17ge%d", m(gen), e(gen));
    v.emplace_back(buf);
  }
  return v;
}

void parse_all(benchmark::State& state, const std::vector<std::string>& texts) {
  for (auto _ : state) {
    float sum = 0.0f;
    for (const std::string& s : texts) {
      float v = 0.0f;
      // A refused text adds nothing to the sum but still counts as an item in the rate.
      if (kolve::services::parse_real(s, v)) sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(texts.size()));
}

void BM_ParseBatchValues(benchmark::State& state) { parse_all(state, batch_texts()); }
BENCHMARK(BM_ParseBatchValues);
void BM_ParseLongMantissas(benchmark::State& state) { parse_all(state, general_texts()); }
BENCHMARK(BM_ParseLongMantissas);

void BM_ParseInt(benchmark::State& state) {
  std::vector<std::string> texts;
  // Spreads the values over -50000 to 49999 without a generator: k = 13 gives 102947, then 2947,
  // then -47053. The largest product, 4095 * 7919, fits an int.
  for (int k = 0; k < 4096; ++k) texts.push_back(std::to_string((k * 7919) % 100000 - 50000));
  for (auto _ : state) {
    // Cannot overflow: 4096 values of magnitude at most 50000 stay below 205 million.
    std::int32_t sum = 0;
    for (const std::string& s : texts) {
      std::int32_t v = 0;
      if (kolve::services::parse_int(s, v)) sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_ParseInt);

}  // namespace
