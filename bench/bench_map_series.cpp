// Speed of the map series evaluation and of the whole example program.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "port/map_series.h"
#include "port/readkolvecof.h"

extern char** environ;

namespace {

std::array<float, 1064> sample_set(int isel) {
  std::array<float, 1064> ff{};
  kolve::set_kolve_directory(KOLVE_DATA_DIR);
  if (!kolve::readkolvecof(isel, 20160523, 1200, 1064, ff)) {
    throw std::runtime_error("sample coefficient set missing");
  }
  kolve::set_kolve_directory("");
  return ff;
}

// One evaluation of a 1064-coefficient set, the hour moving through the
// report window so that no two calls are alike.
void BM_fout1(benchmark::State& state) {
  const std::array<float, 1064> ff = sample_set(0);
  float hour = -12.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kolve::fout1(-4.3f, -11.95f, 283.13f, hour, 12.0f, ff));
    hour = hour < 17.0f ? hour + 0.25f : -12.0f;
  }
}
BENCHMARK(BM_fout1);

void BM_fout(benchmark::State& state) {
  const std::array<float, 1064> full = sample_set(0);
  std::array<float, 988> ff{};
  for (std::size_t n = 0; n < ff.size(); ++n) ff[n] = full[n];
  float hour = -12.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kolve::fout(-4.3f, -11.95f, 283.13f, hour, ff));
    hour = hour < 17.0f ? hour + 0.25f : -12.0f;
  }
}
BENCHMARK(BM_fout);

// The KolveReader program run from the data directory, standard output
// discarded: process start, field model, four coefficient files, 468
// evaluations and the report.  Wall-clock time of one run; the statistics
// are taken over 50 runs.
void BM_KolveReaderProcess(benchmark::State& state) {
  const std::filesystem::path exe =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
      "src/KolveReader/KolveReader";
  const std::string exe_s = exe.string();
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(KOLVE_DATA_DIR);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(exe_s.c_str()), nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawn(&pid, exe_s.c_str(), &actions, nullptr, argv, environ) != 0) {
      state.SkipWithError("cannot start KolveReader");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("KolveReader failed");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  std::filesystem::current_path(previous);
}
BENCHMARK(BM_KolveReaderProcess)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(50)
    ->ReportAggregatesOnly(true);

}  // namespace
