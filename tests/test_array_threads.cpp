// The array evaluation (the core of the Python package) called from several
// threads at once: every service evaluates shared immutable models, so two
// calls running together, in any mix of services, generations and years,
// give exactly what each gives alone, and no thread is kept per service.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "services/command.h"
#include "services/point_arrays.h"

namespace {

using kolve::services::ArrayResult;
using kolve::services::OptionSetting;
using kolve::services::ServiceError;
using Clock = std::chrono::steady_clock;

// One call: a service, its point columns (in the order of its point
// options), the coefficient set and the flags.
struct Call {
  const char* name;
  std::vector<std::vector<double>> columns;
  const char* model = nullptr;
  std::vector<const char*> flags = {};
};

ArrayResult run(const Call& c, int threads, const std::function<bool()>& keep_going = {}) {
  const kolve::services::Command& cmd = *kolve::services::find_command(c.name);
  std::vector<OptionSetting> settings;
  if (c.model != nullptr) {
    OptionSetting s;
    s.option = cmd.index_of("model");
    s.text = c.model;
    settings.push_back(s);
  }
  for (const char* f : c.flags) {
    OptionSetting s;
    s.option = cmd.index_of(f);
    s.on = true;
    settings.push_back(s);
  }
  const auto inv = kolve::services::invocation_of(cmd, settings, threads, KOLVE_DATA_DIR);
  std::vector<const double*> values(cmd.options.size(), nullptr);
  std::size_t n = 0, k = 0;
  for (std::size_t o = 0; o < cmd.options.size() && k < c.columns.size(); ++o)
    if (cmd.options[o].point) {
      values[o] = c.columns[k].data();
      n = c.columns[k++].size();
    }
  return kolve::services::evaluate_arrays(inv, n, values, keep_going);
}

// Bit for bit, NaN included; the failure names the call, field and value.
::testing::AssertionResult same_bits(const ArrayResult& want, const ArrayResult& got) {
  if (got.error.kind != want.error.kind || got.rows != want.rows || got.column.size() != want.column.size())
    return ::testing::AssertionFailure() << "error " << got.error.message << ", rows " << got.rows;
  for (std::size_t k = 0; k < want.column.size(); ++k) {
    if (got.column[k].size() != want.column[k].size())
      return ::testing::AssertionFailure() << "field " << k << " has " << got.column[k].size() << " values";
    for (std::size_t i = 0; i < want.column[k].size(); ++i)
      if (std::memcmp(&got.column[k][i], &want.column[k][i], sizeof(float)) != 0)
        return ::testing::AssertionFailure() << "field " << k << " value " << i << ": " << got.column[k][i]
                                             << " where alone " << want.column[k][i];
  }
  if (got.labels != want.labels) return ::testing::AssertionFailure() << "labels differ";
  if (got.warnings.size() != want.warnings.size())
    return ::testing::AssertionFailure() << got.warnings.size() << " warnings where alone "
                                         << want.warnings.size();
  for (std::size_t w = 0; w < want.warnings.size(); ++w)
    if (got.warnings[w].message != want.warnings[w].message || got.warnings[w].first != want.warnings[w].first ||
        got.warnings[w].count != want.warnings[w].count)
      return ::testing::AssertionFailure() << "warning " << w << ": " << got.warnings[w].message;
  return ::testing::AssertionSuccess();
}

// Places over the globe, each with one of the years (interleaved, so that
// every thread meets several models).
std::vector<std::vector<double>> places(std::size_t n, const std::vector<double>& years, bool with_height,
                                        unsigned seed, double max_lat = 89.0) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> lat(-max_lat, max_lat), lon(-180.0, 360.0), h(0.0, 900.0);
  std::vector<std::vector<double>> c(with_height ? 4 : 3);
  for (std::size_t i = 0; i < n; ++i) {
    c[0].push_back(lat(rng));
    c[1].push_back(lon(rng));
    if (with_height) c[2].push_back(h(rng));
    c.back().push_back(years[i % years.size()]);
  }
  return c;
}

// The calls of two generations and several years each: the file-driven
// main field (field, dip, lshell) and the built-in tables (cgm, geodip).
std::vector<Call> mixed_calls() {
  const std::vector<double> field_years = {1950.5, 1987.0, 2003.25, 2016.6, 2024.9};
  const std::vector<double> table_years = {1965, 1990, 2005, 2010};
  std::vector<Call> calls;
  for (const char* model : {"legacy", "igrf14"}) {
    calls.push_back({"field", places(3000, field_years, true, 1), model});
    calls.push_back({"dip", places(3000, field_years, true, 2), model});
    calls.push_back({"lshell", places(200, field_years, true, 3), model});
    calls.push_back({"cgm", places(24, table_years, true, 4), model});
    calls.push_back({"cgm", places(200, table_years, true, 5, 80.0), model, {"coordinates-only"}});
    calls.push_back({"geodip", places(500, table_years, false, 6), model});
  }
  return calls;
}

TEST(ArrayThreads, TwoThreadsAtOnceGiveTheSerialResults) {
  const std::vector<Call> calls = mixed_calls();
  std::vector<ArrayResult> alone;
  for (const Call& c : calls) {
    alone.push_back(run(c, 1));
    ASSERT_EQ(alone.back().error.kind, ServiceError::Kind::none) << c.name << ": " << alone.back().error.message;
  }
  // The frame set-up of another year and day between the calls: no dipole
  // of its making may reach the field-line mapping of cgm or geodip.
  const Call dipole{"dipole", {{2015.0, 1971.0, 2028.0}, {200.0, 45.0, 366.0}}};
  const ArrayResult dipole_alone = run(dipole, 1);
  ASSERT_EQ(dipole_alone.error.kind, ServiceError::Kind::none) << dipole_alone.error.message;

  // Each thread takes the calls in its own order (the second backwards),
  // twice, with another thread count each round.
  std::vector<std::vector<ArrayResult>> got(2, std::vector<ArrayResult>(2 * calls.size()));
  std::vector<std::vector<ArrayResult>> dipoles(2);
  std::atomic<int> ready{0};
  auto work = [&](int t) {
    ready.fetch_add(1);
    while (ready.load() < 2) std::this_thread::yield();  // start together
    for (std::size_t round = 0; round < 2; ++round)
      for (std::size_t j = 0; j < calls.size(); ++j) {
        const std::size_t c = t == 0 ? j : calls.size() - 1 - j;
        dipoles[static_cast<std::size_t>(t)].push_back(run(dipole, 2));
        got[static_cast<std::size_t>(t)][round * calls.size() + c] = run(calls[c], round == 0 ? 3 : 5);
      }
  };
  std::thread a(work, 0), b(work, 1);
  a.join();
  b.join();
  for (std::size_t t = 0; t < 2; ++t) {
    for (std::size_t k = 0; k < got[t].size(); ++k) {
      const Call& c = calls[k % calls.size()];
      EXPECT_TRUE(same_bits(alone[k % calls.size()], got[t][k]))
          << "thread " << t << " round " << k / calls.size() << ": " << c.name << " " << c.model
          << (c.flags.empty() ? "" : " --coordinates-only");
    }
    for (const ArrayResult& d : dipoles[t]) EXPECT_TRUE(same_bits(dipole_alone, d)) << "dipole, thread " << t;
  }
}

// The threads of this process (Linux: the entries of /proc/self/task).
int process_threads() {
  DIR* d = opendir("/proc/self/task");
  if (d == nullptr) return -1;
  int n = 0;
  while (const dirent* e = readdir(d))
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n;
}

TEST(ArrayThreads, NoThreadsAreKeptPerService) {
  if (process_threads() < 0) GTEST_SKIP() << "no /proc/self/task";
  const std::vector<double> years = {1990.0, 2016.6};
  const std::vector<Call> calls = {
      {"field", places(400, years, true, 7)},
      {"dip", places(400, years, true, 8)},
      {"lshell", places(40, years, true, 9)},
      {"cgm", places(8, {2010}, true, 10, 80.0), nullptr, {"coordinates-only"}},
      {"geodip", places(400, {2010}, false, 11)},
      {"dipole", {{2015.0, 1990.0}, {200.0, 10.0}}},
      {"refield", {{2010, 2010}, {10, 3}, {1.5, 2.0}, {30.0, 100.0}, {10.0, 250.0}}},
      {"sun", {{2016, 2016}, {100, 101}, {1.0, 13.5}}},
  };
  // A call spreads over a team of its size, from one pool for every
  // service: once one call of 4 threads has made its team, calls of every
  // service with 4 threads start no thread (a team per service would add
  // threads with each new service).
  const int before = process_threads();
  ASSERT_EQ(run(calls[0], 4).error.kind, ServiceError::Kind::none);
  const int settled = process_threads();
  EXPECT_LE(settled - before, 3);  // at most the helpers of one new team
  for (int round = 0; round < 3; ++round)
    for (const Call& c : calls) {
      const ArrayResult r = run(c, 4);
      ASSERT_EQ(r.error.kind, ServiceError::Kind::none) << c.name << ": " << r.error.message;
      EXPECT_EQ(process_threads(), settled) << c.name << ", round " << round;
    }
  // Any mix of thread counts leaves at most the four teams the pool keeps
  // idle (each here of at most 12 helpers: 12 threads that work while the
  // calling thread asks keep_going).
  for (int round = 0; round < 2; ++round)
    for (int threads = 1; threads <= 12; ++threads) {
      const ArrayResult r = run(calls[static_cast<std::size_t>(threads) % calls.size()], threads, [] { return true; });
      ASSERT_EQ(r.error.kind, ServiceError::Kind::none) << r.error.message;
    }
  EXPECT_LE(process_threads(), 1 + 4 * 12);
}

TEST(ArrayThreads, AsksOnTheCallingThreadEvery50MsAndStopsSoon) {
  // Low-latitude CGM points, some 10 ms each: 2000 of them take seconds on
  // two threads.
  Call cgm{"cgm", {{}, {}, {}, {}}};
  for (int i = 0; i < 2000; ++i) {
    cgm.columns[0].push_back(-30.0 + 0.03 * i);
    cgm.columns[1].push_back(20.0 + i % 7);
    cgm.columns[2].push_back(300.0);
    cgm.columns[3].push_back(2010.0);
  }
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<Clock::time_point> asked;
  bool elsewhere = false;
  const Clock::time_point start = Clock::now();
  Clock::time_point refused;
  const ArrayResult r = run(cgm, 2, [&] {
    elsewhere = elsewhere || std::this_thread::get_id() != caller;
    asked.push_back(Clock::now());
    if (asked.size() < 6) return true;
    refused = Clock::now();
    return false;
  });
  const Clock::time_point end = Clock::now();
  EXPECT_EQ(r.error.kind, ServiceError::Kind::cancelled) << r.error.message;
  EXPECT_FALSE(elsewhere) << "keep_going was called on another thread";
  ASSERT_EQ(asked.size(), 6u);
  // Every 50 ms while the points run (a generous bound for a loaded
  // machine: not asking while the workers work would leave seconds).
  using std::chrono::milliseconds;
  Clock::time_point before = start;
  for (const Clock::time_point t : asked) {
    EXPECT_LT(t - before, milliseconds(300));
    EXPECT_GE(t - before, milliseconds(40));
    before = t;
  }
  // The workers leave at their next point.
  EXPECT_LT(end - refused, milliseconds(500));
}

}  // namespace
