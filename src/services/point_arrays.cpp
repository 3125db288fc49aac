// The evaluation over arrays of points: prepares the service once, takes
// the first point on its own (it decides the rows per point and the kind of
// each field), then spreads the others over the service's threads
// (service_threads.h), each writing straight into the result columns
// (array_collector.h) from the values of array_inputs.h.
#include "services/point_arrays.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include "array_collector.h"
#include "array_inputs.h"
#include "kolvemap/readkolvecof.h"
#include "mainfield/field_model.h"
#include "service_threads.h"
#include "services/data_dir.h"
#include "services/errors.h"
#include "services/library_messages.h"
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
  try {
    Emitter em(sink, warned);
    cmd.evaluate(inv, prepared, p, em);
  } catch (const std::exception&) {
    ServiceError e = current_error(cmd, ServiceError::Kind::point, i);
    note_error(log, e.kind, i, e.option, std::move(e.message));
    ok = false;
  }
  take_library_messages(warned);
  // The year kinds of a point that gave its rows (as the program counts them).
  if (const unsigned kinds = take_point_year_warnings(); ok && kinds != 0)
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

void run_in_parallel(int threads, std::size_t n,
                     const std::function<void(std::size_t, std::size_t)>& job) {
  if (n == 0) return;
  // Pieces big enough that handing them out costs nothing next to the
  // points, small enough that the threads finish together.
  const std::size_t piece = std::clamp<std::size_t>(n / (static_cast<std::size_t>(threads) * 16), 1, 4096);
  ServiceThreads* set = current_service_threads();
  if (threads <= 1 || piece >= n || set == nullptr) {
    job(0, n);
    return;
  }
  set->team(threads).for_ranges(n, job, piece);
}

namespace {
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
      for (std::size_t j = 0; j < count; ++j) {
        // Converted in place (a copy through the stack would be read back
        // whole before its parts are stored).  A value that does not fit is
        // left unset: the block kernel leaves the point, whose kernel then
        // names the fault.
        Value& x = col[j];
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

ArrayResult evaluate_on_driver(const Invocation& inv, std::size_t n,
                               const std::vector<const double*>& values,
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

  LastSetup& last = current_service_threads()->last;
  if (!last.any || last.data_dir != inv.data_dir || last.text != inv.text) {
    forget_prepared_field_models();
    last.data_dir = inv.data_dir;
    last.text = inv.text;
    last.any = true;
  }
  set_kolve_directory("");  // the working directory unless the options say otherwise

  // The preparation and the first point, on the driver thread.
  collect_library_messages();
  take_point_year_warnings();  // nothing left from an earlier call on this thread
  ThreadLog main_log;
  std::vector<std::string> warned;
  std::shared_ptr<const Prepared> prepared;
  try {
    prepared = cmd.prepare_run(inv);
  } catch (const std::exception&) {
    ServiceError e = current_error(cmd, ServiceError::Kind::usage, 0);
    note_error(main_log, e.kind, 0, e.option, std::move(e.message));
  }
  take_library_messages(warned);
  for (std::string& w : warned) main_log.warnings.emplace_back(kNoPoint, std::move(w));
  std::vector<ThreadLog> logs(1);
  if (n == 0) res.present.assign(nf, true);  // no point to leave a field out
  if (main_log.error.kind != ServiceError::Kind::none || n == 0) {
    logs[0] = std::move(main_log);
    merge_logs(inv, logs, res);
    return res;
  }

  // The first point decides the rows per point and the kind of each field.
  ProbeSink probe;
  Point first = inv.base;
  const bool first_ok = evaluate_one(inv, *prepared, in, 0, first, probe, warned, main_log);
  logs[0] = std::move(main_log);
  if (!first_ok) {
    merge_logs(inv, logs, res);
    return res;
  }
  res.rows = probe.rows.size();
  std::vector<float*> cols(nf, nullptr);
  for (std::size_t k = 0; k < nf; ++k) {
    for (const auto& row : probe.rows) res.present[k] = res.present[k] || k < row.cells.size();
    if (cmd.fields[k].text) {
      for (const auto& row : probe.rows) res.labels[k].push_back(k < row.text.size() ? row.text[k] : "");
      continue;
    }
    // A field the rows do not reach gets no column (it would be NaN
    // throughout, and the filling of it costs as much as the synthesis).
    if (!res.present[k]) continue;
    res.column[k].assign(n * res.rows, std::numeric_limits<float>::quiet_NaN());
    cols[k] = res.column[k].data();
    for (std::size_t r = 0; r < res.rows; ++r) {
      const auto& cells = probe.rows[r].cells;
      if (k < cells.size()) {
        cols[k][r] = number_of(cells[k]);
        if (cells[k].type == Cell::Type::integer) res.integer[k] = true;
      }
    }
  }

  // The other points, in parallel; a point past the lowest failure so far
  // need not be evaluated.
  const int threads = inv.threads;
  std::mutex logs_mutex;
  std::atomic<std::size_t> lowest_failure{kNoPoint};
  const ServiceThreads* set = current_service_threads();  // the workers' own is not set
  // Services with a block kernel take their points in blocks where each
  // point gives one row.
  const bool use_blocks = cmd.evaluate_block != nullptr && res.rows == 1;
  run_in_parallel(threads, n - 1, [&](std::size_t begin, std::size_t end) {
    collect_library_messages();
    ThreadLog log;
    std::vector<std::string> w;
    ColumnSink sink(cols, res.rows);
    Point p = inv.base;
    // One point by its kernel; false where the range ends there.
    auto one = [&](std::size_t i) {
      if (i > lowest_failure.load(std::memory_order_relaxed)) return false;
      if (set->stop_requested()) {
        note_error(log, ServiceError::Kind::cancelled, i, -1, "interrupted");
        return false;
      }
      sink.start(i);
      bool ok = evaluate_one(inv, *prepared, in, i, p, sink, w, log);
      if (ok && sink.rows_written() != res.rows) {
        note_error(log, ServiceError::Kind::point, i, -1,
                   "gave " + std::to_string(sink.rows_written()) + " rows where the first point gave " +
                       std::to_string(res.rows));
        ok = false;
      }
      if (!ok) {
        std::size_t cur = lowest_failure.load();
        while (i < cur && !lowest_failure.compare_exchange_weak(cur, i)) {
        }
      }
      return true;
    };
    if (use_blocks) {
      evaluate_in_blocks(inv, *prepared, in, cols, begin + 1, end + 1, one, [&](std::size_t i) {
        return i <= lowest_failure.load(std::memory_order_relaxed) && !set->stop_requested();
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
  });
  merge_logs(inv, logs, res);
  return res;
}

}  // namespace

ArrayResult evaluate_arrays(const Invocation& inv, std::size_t n,
                            const std::vector<const double*>& values,
                            const std::function<bool()>& keep_going,
                            const std::vector<const std::int64_t*>& dates) {
  std::lock_guard<std::mutex> lock(call_mutex());
  ServiceThreads& set = threads_of(*inv.cmd);
  ArrayResult res;
  set.run([&] {
    current_service_threads() = &set;
    res = evaluate_on_driver(inv, n, values, dates);
  }, keep_going);
  return res;
}

std::string default_data_directory() { return default_data_dir(); }
bool is_data_directory(const std::string& dir) { return looks_like_data_dir(dir); }

}  // namespace kolve::services
