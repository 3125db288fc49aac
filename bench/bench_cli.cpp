// Throughput of the kolve program's batches.
//   *Kernel: the per-point work of a batch once the model of the year is
//            prepared (what the program adds is parsing and printing).
//   *Batch:  the whole program on an in-memory batch (parsing, evaluation,
//            CSV output), on 1..N threads; items/s counts input points.
//   PipelineLines: the batch pipeline with no evaluation (its own cost).
// Each for both coefficient sets: <legacy> and <igrf14> (the program's
// default) should run at the same speed, the sets differing in their
// coefficients only.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "cli/app.h"
#include "cli/pipeline.h"
#include "port/dip.h"
#include "port/field_model.h"
#include "port/field_synthesis.h"
#include "port/generation.h"

namespace {

// Spread of places, fixed so that every run measures the same work.
struct Place {
  float lat, lon, height;
};
std::vector<Place> places(int n) {
  std::vector<Place> v;
  for (int k = 0; k < n; ++k)
    v.push_back({-89.0f + static_cast<float>((k * 37) % 179), static_cast<float>((k * 53) % 360),
                 static_cast<float>((k * 7) % 600)});
  return v;
}

void prepare(float year, kolve::Generation g) {
  kolve::set_coefficient_directory(KOLVE_DATA_DIR);
  kolve::set_generation(g);
  kolve::initize();
  float dimo = 0.0f;
  kolve::feldcof(year, dimo);
}

void BM_DipKernel(benchmark::State& state, kolve::Generation g) {
  prepare(2016.6f, g);
  const auto ps = places(1024);
  for (auto _ : state) {
    for (const Place& p : ps) {
      float dec, dip, dipl, modip;
      kolve::dip_of_current_set(p.lat, p.lon, p.height, dec, dip, dipl, modip);
      benchmark::DoNotOptimize(modip);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(ps.size()));
}
BENCHMARK_CAPTURE(BM_DipKernel, legacy, kolve::Generation::legacy);
BENCHMARK_CAPTURE(BM_DipKernel, igrf14, kolve::Generation::igrf14);

void BM_FieldKernel(benchmark::State& state, kolve::Generation g) {
  prepare(2016.6f, g);
  const auto ps = places(1024);
  for (auto _ : state) {
    for (const Place& p : ps) {
      float bn, be, bd, babs;
      kolve::feldg(p.lat, p.lon, p.height, bn, be, bd, babs);
      benchmark::DoNotOptimize(babs);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(ps.size()));
}
BENCHMARK_CAPTURE(BM_FieldKernel, legacy, kolve::Generation::legacy);
BENCHMARK_CAPTURE(BM_FieldKernel, igrf14, kolve::Generation::igrf14);

// An output stream that throws the text away.
class NullBuf : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Runs kolve SUB --batch on the given lines; state.range(0) is the number
// of threads.
void run_batch(benchmark::State& state, const std::string& sub, const std::string& lines, int points,
               const std::vector<std::string>& extra = {}) {
  NullBuf nb;
  std::ostream out(&nb);
  std::ostringstream err;
  std::vector<std::string> args = {sub, "--batch", "--format", "csv", "--threads",
                                   std::to_string(state.range(0))};
  // The field-model files, for the subcommands that read them (cgm's
  // reference field is built in and takes no --data).
  if (sub != "cgm") args.insert(args.end(), {"--data", KOLVE_DATA_DIR});
  args.insert(args.end(), extra.begin(), extra.end());
  for (auto _ : state) {
    std::istringstream in(lines);
    if (kolve::cli::run(args, in, out, err) != 0) {
      state.SkipWithError("batch failed");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * points);
}

// Lines of lat lon height year, the order of every field-model subcommand.
std::string geo_lines(int n) {
  std::string s;
  for (const Place& p : places(n))
    s += std::to_string(p.lat) + " " + std::to_string(p.lon) + " " + std::to_string(p.height) + " 2016.6\n";
  return s;
}

void BM_DipBatch(benchmark::State& state, const char* model) {
  static const std::string lines = geo_lines(100000);
  run_batch(state, "dip", lines, 100000, {"--model", model});
}
void BM_FieldBatch(benchmark::State& state, const char* model) {
  static const std::string lines = geo_lines(100000);
  run_batch(state, "field", lines, 100000, {"--model", model});
}
// The same batch with the annual change of every column beside the field:
// the cost of --rates is one more synthesis and seven more numbers per line.
void BM_FieldRatesBatch(benchmark::State& state, const char* model) {
  static const std::string lines = geo_lines(100000);
  run_batch(state, "field", lines, 100000, {"--model", model, "--rates"});
}

// 600 points over latitudes -80 to 79 (the low-latitude path included) at
// 300 km.
const std::string& cgm_lines() {
  static const std::string lines = [] {
    std::string s;
    for (int k = 0; k < 600; ++k)
      s += std::to_string(-80 + (k * 41) % 160) + " " + std::to_string((k * 67) % 360) + " 300 2010\n";
    return s;
  }();
  return lines;
}
// 600 points away from the magnetic equator (|latitude| 35 to 84), where
// the field lines are traced and no low-latitude table is built.
const std::string& cgm_high_lines() {
  static const std::string lines = [] {
    std::string s;
    for (int k = 0; k < 600; ++k) {
      const int lat = 35 + (k * 41) % 50;
      s += std::to_string(k % 2 == 0 ? lat : -lat) + " " + std::to_string((k * 67) % 360) + " 300 2010\n";
    }
    return s;
  }();
  return lines;
}

void BM_CgmBatch(benchmark::State& state, const char* model) {
  run_batch(state, "cgm", cgm_lines(), 600, {"--model", model});
}

// The same points with the full driver and with --coordinates-only (the
// point and its conjugate alone): the ratio of their times is what the
// option saves.
void BM_CgmFullMixed(benchmark::State& state) { run_batch(state, "cgm", cgm_lines(), 600); }
void BM_CgmCoordinatesOnlyMixed(benchmark::State& state) {
  run_batch(state, "cgm", cgm_lines(), 600, {"--coordinates-only"});
}
void BM_CgmFullHighLatitude(benchmark::State& state) { run_batch(state, "cgm", cgm_high_lines(), 600); }
void BM_CgmCoordinatesOnlyHighLatitude(benchmark::State& state) {
  run_batch(state, "cgm", cgm_high_lines(), 600, {"--coordinates-only"});
}

// --fast on 200000 points the tables answer (latitudes 40 to 90, geodetic
// heights 25 to 900 km, inside the tables' 0 to 1000 km above the sphere),
// 2026: the whole batch, text in and out, from the tables of the cache
// directory ($KOLVE_CACHE, else ~/.cache/kolve; kolve cgm --fast
// --build-tables --year 2026 makes them, else the first run does).
void BM_CgmFastHighLatitude(benchmark::State& state) {
  static const std::string lines = [] {
    std::string s;
    std::uint32_t x = 12345;
    const auto next = [&x] {
      x = x * 1664525u + 1013904223u;
      return static_cast<double>(x >> 8) / 16777216.0;
    };
    char buf[64];
    for (int k = 0; k < 200000; ++k) {
      std::snprintf(buf, sizeof buf, "%.4f %.4f %.2f 2026.5\n", 40.0 + 50.0 * next(),
                    -180.0 + 540.0 * next(), 25.0 + 875.0 * next());
      s += buf;
    }
    return s;
  }();
  // The tables loaded (or built) once, outside the timing.
  static const bool loaded = [] {
    NullBuf nb;
    std::ostream out(&nb);
    std::ostringstream err;
    std::istringstream in("60 10 300 2026.5\n");
    return kolve::cli::run({"cgm", "--fast", "--batch"}, in, out, err) == 0;
  }();
  if (!loaded) {
    state.SkipWithError("kolve cgm --fast failed");
    return;
  }
  run_batch(state, "cgm", lines, 200000, {"--fast"});
}

void BM_LshellBatch(benchmark::State& state, const char* model) {
  static const std::string lines = geo_lines(2000);
  run_batch(state, "lshell", lines, 2000, {"--model", model});
}

// The pipeline alone: lines cut, handed to the workers, copied to the
// output and written in order, with no evaluation; items/s counts lines.
void BM_PipelineLines(benchmark::State& state) {
  static const std::string lines = geo_lines(1000000);
  kolve::cli::PipelineOptions opt;
  opt.threads = static_cast<int>(state.range(0));
  std::size_t written = 0;
  const kolve::cli::PipelineCallbacks cb{
      [](kolve::cli::Piece& p) {
        kolve::cli::for_each_line(p, [&](std::string_view l, long) {
          p.out.append(l);
          p.out.push_back('\n');
        });
      },
      [&](const kolve::cli::Piece& p) {
        written += p.out.size();
        return true;
      },
      nullptr};
  for (auto _ : state) {
    std::istringstream in(lines);
    kolve::cli::StreamSource src(in);
    kolve::cli::run_pipeline(src, opt, cb);
  }
  benchmark::DoNotOptimize(written);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000000);
}

void thread_counts(benchmark::internal::Benchmark* b) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int n = 1; n < cores; n *= 2) b->Arg(n);
  b->Arg(cores);
}

BENCHMARK_CAPTURE(BM_DipBatch, legacy, "legacy")->Apply(thread_counts)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DipBatch, igrf14, "igrf14")->Apply(thread_counts)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FieldBatch, legacy, "legacy")->Apply(thread_counts)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FieldBatch, igrf14, "igrf14")->Apply(thread_counts)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FieldRatesBatch, igrf14, "igrf14")->Apply(thread_counts)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LshellBatch, legacy, "legacy")->Apply(thread_counts)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LshellBatch, igrf14, "igrf14")->Apply(thread_counts)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CgmBatch, legacy, "legacy")->Apply(thread_counts)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CgmBatch, igrf14, "igrf14")->Apply(thread_counts)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipelineLines)->Apply(thread_counts)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CgmFullMixed)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CgmCoordinatesOnlyMixed)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CgmFullHighLatitude)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CgmCoordinatesOnlyHighLatitude)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CgmFastHighLatitude)->Apply(thread_counts)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
