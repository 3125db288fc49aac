// The evaluation over arrays of points, on the calling thread: prepares the
// service once, takes the first point on its own (it decides the rows per
// point and the kind of each field), then spreads the others over a thread
// team leased for the call (team_pool.h), each writing straight into the
// result columns (array_collector.h) from the values of array_inputs.h.
// Nothing here is kept between calls: the models the kernels evaluate are
// shared immutable values, so calls from several threads run at once.
#include "services/point_arrays.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <exception>
#include <functional>
#include <latch>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include "array_collector.h"
#include "array_inputs.h"
#include "team_pool.h"
#include "services/data_dir.h"
#include "services/errors.h"
#include "services/point_diagnostics.h"
#include "services/model_year.h"
#include "services/rows.h"
#include "services/year_warnings.h"

namespace kolve::services {

namespace {

// Evaluates point i of the call into sink; records its failure and warnings.
// Returns false when the point failed.
// p starts as the invocation's point and keeps its values between calls:
// every option with values is overwritten for each point.
template <class Sink>
bool evaluate_one(const Invocation& inv, const Prepared& prepared, const PointColumns& in,
                  std::size_t i, Point& p, Sink& sink, std::vector<std::string>& warned,
                  ThreadLog& log) {
  const Command& cmd = *inv.cmd;
  bool ok = true;
  for (std::size_t k = 0; k < in.n_options; ++k) {
    if (const double* v = in.values[k]; v != nullptr) {
      if (fits(cmd.options[k], v[i], p.v[k])) continue;
      note_error(log, ServiceError::Kind::value, i, static_cast<int>(k), convert(cmd.options[k], v[i], p.v[k]));
      return false;
    }
    if (const std::int64_t* d = in.dates[k]; d != nullptr) {
      if (fits_date(cmd.options[k], d[i], p.v[k])) continue;
      note_error(log, ServiceError::Kind::value, i, static_cast<int>(k), "a date outside the years 1 to 9999");
      return false;
    }
  }
  warned.clear();
  PointDiagnostics diagnostics;
  YearNotes years;
  try {
    Emitter em(sink, warned, &diagnostics, &years);
    cmd.evaluate(inv, prepared, p, em);
  } catch (const std::exception&) {
    ServiceError e = current_error(cmd, ServiceError::Kind::point, i);
    note_error(log, e.kind, i, e.option, std::move(e.message));
    ok = false;
  }
  diagnostics.take_warnings(warned);
  // The year kinds of a point that gave its rows (as the program counts them).
  if (const unsigned kinds = years.kinds; ok && kinds != 0)
    for (std::size_t k = 0; k < kYearWarnings; ++k)
      if ((kinds >> k) & 1u) {
        if (log.year_count[k] == 0 || i < log.year_first[k]) log.year_first[k] = i;
        ++log.year_count[k];
      }
  // A text given twice for one point counts once.
  for (std::size_t k = 0; k < warned.size(); ++k)
    if (std::find(warned.begin(), warned.begin() + static_cast<std::ptrdiff_t>(k), warned[k]) ==
        warned.begin() + static_cast<std::ptrdiff_t>(k))
      log.warnings.emplace_back(i, warned[k]);
  return ok;
}

}  // namespace

namespace {

using Clock = std::chrono::steady_clock;

// How often the calling thread asks keep_going while the points run.
constexpr Clock::duration kAskEvery = std::chrono::milliseconds(50);
// The rest of a call that should take less than this runs on the calling
// thread alone: waking a team's helpers costs some 10 to 50 us, more than
// spreading so little work saves.
constexpr Clock::duration kTooLittleToSpread = std::chrono::microseconds(200);
// A call on one thread that may be stopped runs its rest on the calling
// thread itself only when it should end well within one interval of asking
// (later points may be slower than the first: a CGM point near the equator
// builds a table); otherwise one helper evaluates while the caller asks.
constexpr Clock::duration kTooLittleToWatch = std::chrono::milliseconds(2);

// The points first .. last-1 in blocks of kMaxBlockPoints through the
// service's block kernel, writing straight into the columns; a point the
// kernel leaves (or whose value does not fit its option) goes to one(i), the
// point kernel, in its turn.  go(i) says whether the block from point i is
// still wanted (no failure before it, no interruption); one(i) returns false
// where the range ends.
template <class One, class Go>
void evaluate_in_blocks(const Invocation& inv, const Prepared& prepared, const PointColumns& in,
                        const std::vector<float*>& cols, std::size_t first, std::size_t last,
                        One&& one, Go&& go) {
  const Command& cmd = *inv.cmd;
  std::vector<Value> values(in.n_options * kMaxBlockPoints);
  std::vector<float*> out_cols(cols.size(), nullptr);
  unsigned char done[kMaxBlockPoints];
  for (std::size_t b = first; b < last; b += kMaxBlockPoints) {
    const std::size_t count = std::min(kMaxBlockPoints, last - b);
    if (!go(b)) {
      one(b);  // notes the interruption, or stops past a failure
      return;
    }
    PointBlock blk;
    blk.n = count;
    for (std::size_t k = 0; k < in.n_options; ++k) {
      const double* v = in.values[k];
      const std::int64_t* d = in.dates[k];
      if (v == nullptr && d == nullptr) continue;
      Value* col = values.data() + k * kMaxBlockPoints;
      const OptionInfo& o = cmd.options[k];
      // A number the same as the one before it in the column (a scalar
      // broadcast over the points, as the year of a grid) gives the same
      // value: it is copied instead of converted again.
      std::uint64_t last = 0;
      for (std::size_t j = 0; j < count; ++j) {
        // Converted in place (a copy through the stack would be read back
        // whole before its parts are stored).  A value that does not fit is
        // left unset: the block kernel leaves the point, whose kernel then
        // names the fault.
        Value& x = col[j];
        if (v != nullptr) {
          const std::uint64_t bits = std::bit_cast<std::uint64_t>(v[b + j]);
          if (j > 0 && bits == last) {
            x = col[j - 1];
            continue;
          }
          last = bits;
        }
        x = inv.base.v[k];
        const bool ok = v != nullptr ? fits(o, v[b + j], x) : fits_date(o, d[b + j], x);
        if (!ok) x.set = false;
      }
      blk.column[k] = col;
    }
    for (std::size_t f = 0; f < cols.size(); ++f)
      out_cols[f] = cols[f] != nullptr ? cols[f] + b : nullptr;
    std::fill(done, done + count, 0);
    BlockResult out;
    out.column = out_cols.data();
    out.done = done;
    cmd.evaluate_block(inv, prepared, blk, out);
    for (std::size_t j = 0; j < count; ++j)
      if (!done[j] && !one(b + j)) return;
  }
}

// Points 1 .. n-1 of a call, evaluated range by range on whichever threads
// take them: each range writes its points' rows into the columns and keeps
// what it met in a log of its own.
struct OtherPoints {
  OtherPoints(const Invocation& i, const Prepared& pr, const PointColumns& c, std::vector<float*>& co,
              std::size_t r, std::vector<ThreadLog>& l)
      : inv(i), prepared(pr), in(c), cols(co), rows(r), logs(l) {}

  const Invocation& inv;
  const Prepared& prepared;
  const PointColumns& in;
  std::vector<float*>& cols;
  std::size_t rows;
  std::vector<ThreadLog>& logs;
  std::mutex logs_mutex;
  // A point past the lowest failure so far need not be evaluated.
  std::atomic<std::size_t> lowest_failure{kNoPoint};
  // Set when the caller asked to stop (or a member failed): every member
  // leaves at its next point.
  std::atomic<bool> stop{false};

  // Points 1 + begin .. end (1 + end excluded).
  void range(std::size_t begin, std::size_t end) {
    // The range's cells NaN first (the columns are made without values):
    // what its points do not write stays missing.
    for (float* c : cols)
      if (c != nullptr)
        std::fill(c + (begin + 1) * rows, c + (end + 1) * rows,
                  std::numeric_limits<float>::quiet_NaN());
    ThreadLog log;
    std::vector<std::string> w;
    ColumnSink sink(cols, rows);
    Point p = inv.base;
    // One point by its kernel; false where the range ends there.
    auto one = [&](std::size_t i) {
      if (i > lowest_failure.load(std::memory_order_relaxed)) return false;
      if (stop.load(std::memory_order_relaxed)) {
        note_error(log, ServiceError::Kind::cancelled, i, -1, "interrupted");
        return false;
      }
      sink.start(i);
      bool ok = evaluate_one(inv, prepared, in, i, p, sink, w, log);
      if (ok && sink.rows_written() != rows) {
        note_error(log, ServiceError::Kind::point, i, -1,
                   "gave " + std::to_string(sink.rows_written()) + " rows where the first point gave " +
                       std::to_string(rows));
        ok = false;
      }
      if (!ok) {
        std::size_t cur = lowest_failure.load();
        while (i < cur && !lowest_failure.compare_exchange_weak(cur, i)) {
        }
      }
      return true;
    };
    // Services with a block kernel take their points in blocks where each
    // point gives one row.
    if (inv.cmd->evaluate_block != nullptr && rows == 1) {
      evaluate_in_blocks(inv, prepared, in, cols, begin + 1, end + 1, one, [&](std::size_t i) {
        return i <= lowest_failure.load(std::memory_order_relaxed) &&
               !stop.load(std::memory_order_relaxed);
      });
    } else {
      for (std::size_t j = begin; j < end; ++j)
        if (!one(j + 1)) break;
    }
    const bool years = std::any_of(log.year_count.begin(), log.year_count.end(),
                                   [](std::size_t c) { return c != 0; });
    if (log.error.kind != ServiceError::Kind::none || !log.warnings.empty() || years) {
      std::lock_guard<std::mutex> g(logs_mutex);
      logs.push_back(std::move(log));
    }
  }
};

// Spreads the `count` points of `other` over `workers` threads of a team
// leased for the call.  With keep_going the calling thread evaluates no
// point: it asks keep_going every kAskEvery until the workers are done (a
// team of workers + 1); without it the caller is one of the workers.
// make_columns runs first, on the team's member 1: a helper thread that
// lives in the pool between calls, whose malloc arena keeps the memory of
// the columns of earlier calls (the calling thread's main arena gives large
// blocks back to the system when they are freed, and every call would fault
// them in again).
void spread(OtherPoints& other, std::size_t count, int workers,
            const std::function<bool()>& keep_going, const std::function<void()>& make_columns) {
  // Pieces big enough that handing them out costs nothing next to the
  // points, small enough that the threads finish together.
  const std::size_t piece =
      std::clamp<std::size_t>(count / (static_cast<std::size_t>(workers) * 16), 1, 4096);
  const bool watch = static_cast<bool>(keep_going);
  TeamLease lease(watch ? workers + 1 : workers);
  std::atomic<std::size_t> next{0};
  std::mutex m;
  std::condition_variable done;
  int working = workers;  // under m
  std::latch columns_made(1);
  lease.team().run([&](int member) {
    if (watch && member == 0) {
      std::unique_lock<std::mutex> g(m);
      try {
        while (working > 0) {
          if (other.stop.load()) {
            done.wait(g, [&] { return working == 0; });
            break;
          }
          if (done.wait_for(g, kAskEvery, [&] { return working == 0; })) break;
          g.unlock();
          const bool go_on = keep_going();
          g.lock();
          if (!go_on) other.stop.store(true);
        }
      } catch (...) {
        // The workers must leave the points before the call returns.
        other.stop.store(true);
        if (!g.owns_lock()) g.lock();
        done.wait(g, [&] { return working == 0; });
        throw;
      }
      return;
    }
    // The last worker to leave wakes the watching caller, also when a range
    // throws.
    struct Leaving {
      std::mutex& m;
      std::condition_variable& done;
      int& working;
      ~Leaving() {
        bool last = false;
        {
          std::lock_guard<std::mutex> g(m);
          last = --working == 0;
        }
        if (last) done.notify_all();
      }
    } leaving{m, done, working};
    try {
      if (member == 1) {
        try {
          make_columns();
        } catch (...) {
          other.stop.store(true);  // before the others pass: no point is written
          columns_made.count_down();
          throw;
        }
        columns_made.count_down();
      }
      columns_made.wait();
      for (;;) {
        // After a stop every range left notes it at its first point.
        const std::size_t b = next.fetch_add(piece, std::memory_order_relaxed);
        if (b >= count) return;
        other.range(b, std::min(count, b + piece));
      }
    } catch (...) {
      other.stop.store(true);  // the others leave; the team rethrows
      throw;
    }
  });
}

}  // namespace

ArrayResult evaluate_arrays(const Invocation& inv, std::size_t n,
                            const std::vector<const double*>& values,
                            const std::function<bool()>& keep_going,
                            const std::vector<const std::int64_t*>& dates) {
  const Command& cmd = *inv.cmd;
  ArrayResult res;
  const std::size_t nf = cmd.fields.size();
  res.column.resize(nf);
  res.integer.assign(nf, false);
  res.present.assign(nf, false);
  res.labels.resize(nf);
  PointColumns in;
  in.n_options = cmd.options.size();
  in.values.assign(in.n_options, nullptr);
  in.dates.assign(in.n_options, nullptr);
  for (std::size_t k = 0; k < in.n_options; ++k) {
    if (k < values.size()) in.values[k] = values[k];
    if (k < dates.size()) in.dates[k] = dates[k];
  }

  // The preparation and the first point, on the calling thread.
  ThreadLog main_log;
  std::vector<std::string> warned;
  std::shared_ptr<const Prepared> prepared;
  try {
    prepared = cmd.prepare_run(inv);
    for (const std::string& w : prepared->warnings) main_log.warnings.emplace_back(kNoPoint, w);
  } catch (const std::exception&) {
    ServiceError e = current_error(cmd, ServiceError::Kind::usage, 0);
    note_error(main_log, e.kind, 0, e.option, std::move(e.message));
  }
  std::vector<ThreadLog> logs(1);
  if (n == 0) res.present.assign(nf, true);  // no point to leave a field out
  if (main_log.error.kind != ServiceError::Kind::none || n == 0) {
    logs[0] = std::move(main_log);
    merge_logs(inv, logs, res);
    return res;
  }

  // The first point decides the rows per point and the kind of each field;
  // its time (an overestimate: it may have built its year's model) tells
  // whether the others are worth spreading.
  ProbeSink probe;
  Point first = inv.base;
  const Clock::time_point t0 = Clock::now();
  const bool first_ok = evaluate_one(inv, *prepared, in, 0, first, probe, warned, main_log);
  const Clock::duration first_time = Clock::now() - t0;
  logs[0] = std::move(main_log);
  if (!first_ok) {
    merge_logs(inv, logs, res);
    return res;
  }
  res.rows = probe.rows.size();
  std::vector<float*> cols(nf, nullptr);
  for (std::size_t k = 0; k < nf; ++k) {
    for (const auto& row : probe.rows) res.present[k] = res.present[k] || k < row.cells.size();
    if (cmd.fields[k].text)
      for (const auto& row : probe.rows) res.labels[k].push_back(k < row.text.size() ? row.text[k] : "");
  }
  // The result columns, NaN where a point gives no value, the first point's
  // rows written in: one block for all of them (ResultColumn), its values
  // left unset here: every range sets its own points' to NaN just before it
  // evaluates them (OtherPoints::range), so that the columns are written
  // once from the cache rather than filled in a pass of their own.
  const auto make_columns = [&] {
    // A field that the first point's rows do not reach (a column of an
    // option not given, as the rates of field) has no column.
    const auto has_column = [&](std::size_t k) { return !cmd.fields[k].text && res.present[k]; };
    std::size_t numeric = 0;
    for (std::size_t k = 0; k < nf; ++k) numeric += has_column(k) ? 1 : 0;
    const std::size_t per = n * res.rows;
    const std::shared_ptr<float[]> block = std::make_shared_for_overwrite<float[]>(numeric * per);
    std::size_t at = 0;
    for (std::size_t k = 0; k < nf; ++k) {
      if (!has_column(k)) continue;
      cols[k] = block.get() + at * per;
      res.column[k] = ResultColumn(block, cols[k], per);
      ++at;
      std::fill(cols[k], cols[k] + res.rows, std::numeric_limits<float>::quiet_NaN());
      for (std::size_t r = 0; r < res.rows; ++r) {
        const auto& cells = probe.rows[r].cells;
        if (k < cells.size()) {
          cols[k][r] = number_of(cells[k]);
          if (cells[k].type == Cell::Type::integer) res.integer[k] = true;
        }
      }
    }
  };

  // The other points: on the calling thread when they are few, otherwise
  // spread over a team.  Which thread evaluates a point never changes its
  // numbers.
  const std::size_t count = n - 1;
  const double expected = std::chrono::duration<double>(first_time).count() * static_cast<double>(count);
  const auto within = [&](Clock::duration d) { return expected < std::chrono::duration<double>(d).count(); };
  const bool alone = count <= 1 || (inv.threads <= 1 ? (!keep_going || within(kTooLittleToWatch))
                                                     : within(kTooLittleToSpread));
  OtherPoints other(inv, *prepared, in, cols, res.rows, logs);
  if (alone) {
    make_columns();
    other.range(0, count);
  } else {
    spread(other, count, std::max(1, inv.threads), keep_going, make_columns);
  }
  merge_logs(inv, logs, res);
  return res;
}

std::string default_data_directory() { return default_data_dir(); }
bool is_data_directory(const std::string& dir) { return looks_like_data_dir(dir); }

}  // namespace kolve::services
