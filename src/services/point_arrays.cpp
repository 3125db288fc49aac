#include "services/point_arrays.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "services/numbers.h"
#include "services/rows.h"
#include "services/thread_team.h"
#include "services/data_dir.h"
#include "kolvemap/readkolvecof.h"
#include "services/library_messages.h"
#include "mainfield/field_model.h"
#include "services/model_year.h"
#include "services/year_warnings.h"
#include "records/input_error.h"

namespace kolve::services {

namespace {

constexpr std::size_t kNoPoint = std::numeric_limits<std::size_t>::max();

// ---- Input values -------------------------------------------------------------

// A 64-bit input value as the option's number: for a real option the
// nearest 32-bit float, which must be finite; a magnitude below the normal
// range gives a subnormal or a signed zero, as for a typed number.  For an
// integer option an exact 32-bit integer.
// Returns an empty string when the value fits, else the reason.
std::string convert(const OptionInfo& o, double d, Value& v) {
  if (o.kind == Kind::real || o.kind == Kind::year) {
    const float f = static_cast<float>(d);
    if (!std::isfinite(d) || !std::isfinite(f)) {
      std::ostringstream s;
      s << d << " is not a finite number of the 32-bit range";
      return s.str();
    }
    if (o.kind == Kind::year) {
      set_decimal_year(f, v);
      return {};
    }
    v.r = f;
  } else {
    if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != std::trunc(d)) {
      std::ostringstream s;
      s.precision(17);
      s << d << " is not an integer";
      return s.str();
    }
    v.i = static_cast<std::int32_t>(d);
  }
  v.set = true;
  return {};
}

// convert() for the values that fit, without building a reason.
inline bool fits(const OptionInfo& o, double d, Value& v) {
  if (o.kind == Kind::real || o.kind == Kind::year) {
    const float f = static_cast<float>(d);
    if (!(std::fabs(f) <= FLT_MAX)) return false;
    if (o.kind == Kind::year) {
      set_decimal_year(f, v);
      return true;
    }
    v.r = f;
  } else {
    if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != std::trunc(d)) return false;
    v.i = static_cast<std::int32_t>(d);
  }
  v.set = true;
  return true;
}

// The values of the points: for each option of the command, n numbers, n
// instants, or neither (the invocation's value).
struct PointColumns {
  std::size_t n_options = 0;
  std::vector<const double*> values;
  std::vector<const std::int64_t*> dates;
};

// An instant given as a date: the value of the option as the program reads
// the same date written YYYY-MM-DDThh:mm:ss (a year option: the decimal
// year and the calendar year; an integer option the calendar year; a real
// option the decimal year).  False for a year outside 1 to 9999.
bool fits_date(const OptionInfo& o, std::int64_t us, Value& v) {
  const DateTime t = date_time_of_instant(us);
  if (t.year < 1 || t.year > 9999) return false;
  if (o.kind == Kind::year) {
    set_date_year(t, v);
  } else if (o.kind == Kind::integer) {
    v.i = calendar_year(t);
    v.set = true;
  } else {
    v.r = static_cast<float>(decimal_year(t));
    v.set = true;
  }
  return true;
}

// ---- Rows -------------------------------------------------------------------

float number_of(const Cell& c) {
  switch (c.type) {
    case Cell::Type::real: return c.r;
    case Cell::Type::integer: return static_cast<float>(c.i);
    default: return std::numeric_limits<float>::quiet_NaN();
  }
}

// The rows of the first point, kept whole.
class ProbeSink : public RowSink {
 public:
  struct Row {
    std::vector<Cell> cells;
    std::vector<std::string> text;
  };
  std::vector<Row> rows;
  void row(std::span<const Cell> cells) override {
    Row r;
    r.cells.assign(cells.begin(), cells.end());
    for (const Cell& c : cells) r.text.emplace_back(c.type == Cell::Type::text ? c.s : "");
    rows.push_back(std::move(r));
  }
};

// The rows of one point written straight into the result columns.
class ColumnSink : public RowSink {
 public:
  ColumnSink(std::vector<float*>& cols, std::size_t rows) : cols_(cols), rows_(rows) {}
  void start(std::size_t point) {
    base_ = point * rows_;
    r_ = 0;
  }
  std::size_t rows_written() const { return r_; }
  void row(std::span<const Cell> cells) override {
    if (r_ < rows_) {
      const std::size_t n = std::min(cells.size(), cols_.size());
      for (std::size_t k = 0; k < n; ++k)
        if (cols_[k] != nullptr) cols_[k][base_ + r_] = number_of(cells[k]);
    }
    ++r_;
  }

 private:
  std::vector<float*>& cols_;
  std::size_t rows_;
  std::size_t base_ = 0, r_ = 0;
};

// What one thread met: its lowest failing point and its warnings.
struct ThreadLog {
  ServiceError error;
  std::vector<std::pair<std::size_t, std::string>> warnings;
  // Years outside the generation's coefficients: per kind the points and the
  // first of them.
  std::array<std::size_t, kYearWarnings> year_count{};
  std::array<std::size_t, kYearWarnings> year_first{};
};

void note_error(ThreadLog& log, ServiceError::Kind kind, std::size_t index, int option,
                std::string message) {
  ServiceError& e = log.error;
  // The lowest point wins, whatever the kind, so that the error reported
  // does not depend on which thread met which failure first.
  const bool better = e.kind == ServiceError::Kind::none || index < e.index;
  if (!better) return;
  e.kind = kind;
  e.index = index;
  e.option = option;
  e.message = std::move(message);
}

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

// What the previous call set up, so that a call with another directory or
// other text options (which may choose other coefficient sets) starts from
// freshly prepared field models.
struct LastSetup {
  std::string data_dir;
  std::vector<std::string> text;
  bool any = false;
};

// ---- The worker threads ---------------------------------------------------------

// The threads of one subcommand: a driver thread that prepares and runs its
// calls, and the pool that spreads the points.  Some routines keep values
// between calls that another subcommand's routines change behind their back
// (geomag keeps the year of its dipole set-up, which the dipole subcommand
// replaces through recalc); the program runs one subcommand per process,
// so here every subcommand has threads of its own that never run another.
class CommandThreads {
 public:
  CommandThreads() : driver_([this] { loop(); }) {}
  ~CommandThreads() {
    {
      std::lock_guard<std::mutex> g(m_);
      stop_.store(true);
    }
    cv_.notify_all();
    driver_.join();
  }
  CommandThreads(const CommandThreads&) = delete;
  CommandThreads& operator=(const CommandThreads&) = delete;

  // Runs task on the driver thread and waits for it.
  // While it waits, keep_going (when given) is asked every 50 ms; once it
  // says no, the task is told to stop (stop_requested()).
  void run(const std::function<void()>& task, const std::function<bool()>& keep_going) {
    std::unique_lock<std::mutex> g(m_);
    task_ = &task;
    done_.store(false);
    error_ = nullptr;
    cancel_.store(false);
    posted_.fetch_add(1);
    g.unlock();
    cv_.notify_all();
    // A short call is over before a sleeping thread would have woken up.
    spin_until([this] { return done_.load(); }, std::chrono::microseconds(100));
    g.lock();
    while (!done_.load()) {
      if (!keep_going || cancel_.load()) {
        cv_.wait(g, [this] { return done_.load(); });
        break;
      }
      if (cv_.wait_for(g, std::chrono::milliseconds(50), [this] { return done_.load(); })) break;
      g.unlock();
      const bool go_on = keep_going();
      g.lock();
      if (!go_on) cancel_.store(true);
    }
    task_ = nullptr;
    if (error_) std::rethrow_exception(error_);
  }

  bool stop_requested() const { return cancel_.load(std::memory_order_relaxed); }

  // The team of `threads` threads, the driver among them (on the driver).
  ThreadTeam& team(int threads) {
    if (!team_ || team_->threads() != threads) team_ = std::make_unique<ThreadTeam>(threads);
    return *team_;
  }

 private:
  template <class Ready>
  static void spin_until(Ready ready, std::chrono::microseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
  }

  void loop() {
    unsigned long seen = 0;
    while (true) {
      // Calls in a loop follow each other closely: look for the next one
      // for a while before sleeping.
      spin_until([&] { return posted_.load() != seen || stop_.load(); }, std::chrono::microseconds(200));
      std::unique_lock<std::mutex> g(m_);
      cv_.wait(g, [&] { return stop_.load() || posted_.load() != seen; });
      if (stop_.load()) return;
      seen = posted_.load();
      const std::function<void()>* task = task_;
      g.unlock();
      std::exception_ptr error;
      try {
        (*task)();
      } catch (...) {
        error = std::current_exception();
      }
      g.lock();
      error_ = error;
      done_.store(true);
      g.unlock();
      cv_.notify_all();
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  const std::function<void()>* task_ = nullptr;
  std::atomic<bool> done_{false}, stop_{false};
  std::atomic<unsigned long> posted_{0};  // tasks handed over so far
  std::exception_ptr error_;
  std::atomic<bool> cancel_{false};
  std::unique_ptr<ThreadTeam> team_;
  std::thread driver_;  // last: starts when the rest is ready

 public:
  // What this subcommand's previous call set up (read and written on the
  // driver thread only).
  LastSetup last;
};

struct ThreadSets {
  std::map<const Command*, std::unique_ptr<CommandThreads>> by_command;
  pid_t pid = 0;
};
ThreadSets& thread_sets() {
  static ThreadSets t;
  return t;
}

CommandThreads& threads_of(const Command& cmd) {
  ThreadSets& t = thread_sets();
  // A child process made by fork has none of the parent's threads: their
  // sets (whose state it cannot trust) are abandoned, not destroyed.
  if (t.pid != getpid()) {
    for (auto& [c, set] : t.by_command) (void)set.release();
    t.by_command.clear();
    t.pid = getpid();
  }
  auto& set = t.by_command[&cmd];
  if (!set) set = std::make_unique<CommandThreads>();
  return *set;
}

// The thread set of the call running on this thread (its driver).
thread_local CommandThreads* tl_current_set = nullptr;

// Serialises the calls: the subcommands' preparation and the coefficient
// directory are process-wide.
std::mutex& call_mutex() {
  static std::mutex m;
  return m;
}


}  // namespace

void run_in_parallel(int threads, std::size_t n,
                     const std::function<void(std::size_t, std::size_t)>& job) {
  if (n == 0) return;
  // Pieces big enough that handing them out costs nothing next to the
  // points, small enough that the threads finish together.
  const std::size_t piece = std::clamp<std::size_t>(n / (static_cast<std::size_t>(threads) * 16), 1, 4096);
  if (threads <= 1 || piece >= n || tl_current_set == nullptr) {
    job(0, n);
    return;
  }
  tl_current_set->team(threads).for_ranges(n, job, piece);
}

Invocation invocation_of(const Command& cmd, const std::vector<OptionSetting>& settings,
                         int threads, const std::string& data_dir) {
  Invocation inv;
  inv.cmd = &cmd;
  const std::size_t n = cmd.options.size();
  inv.text.assign(n, std::string());
  inv.flag.assign(n, false);
  for (const OptionSetting& s : settings) {
    if (s.option < 0 || static_cast<std::size_t>(s.option) >= n)
      throw UsageError("no such option of kolve " + std::string(cmd.name));
    const int option = s.option;
    const auto k = static_cast<std::size_t>(s.option);
    const OptionInfo& o = cmd.options[k];
    switch (o.kind) {
      case Kind::flag: inv.flag[k] = s.on; break;
      case Kind::text:
        inv.text[k] = s.text;
        inv.flag[k] = true;
        break;
      case Kind::year:
        // A date comes as its text, a decimal year as a number.
        if (!s.text.empty()) {
          if (std::string why = parse_year(s.text, inv.base.v[k]); !why.empty())
            throw UsageError(std::string(o.name) + ": " + why, option);
        } else if (std::string why = convert(o, s.number, inv.base.v[k]); !why.empty()) {
          throw UsageError(std::string(o.name) + ": " + why, option);
        }
        break;
      default:
        if (std::string why = convert(o, s.number, inv.base.v[k]); !why.empty())
          throw UsageError(std::string(o.name) + ": " + why, option);
    }
  }
  // The defaults, as the command line takes them.
  for (std::size_t k = 0; k < n; ++k) {
    const OptionInfo& o = cmd.options[k];
    if (o.def == nullptr || o.kind == Kind::flag) continue;
    if (o.kind == Kind::text) {
      if (!inv.flag[k]) inv.text[k] = o.def;
    } else if (!inv.base.v[k].set) {
      Value& v = inv.base.v[k];
      if (o.kind == Kind::year) (void)parse_year(o.def, v);
      else v.set = o.kind == Kind::real ? parse_real(o.def, v.r) : parse_int(o.def, v.i);
    }
  }
  // The coefficient generation of a subcommand with a model option, as the
  // command line takes it.
  if (const int m = cmd.index_of("model"); m >= 0) {
    const std::string& name = inv.text[static_cast<std::size_t>(m)];
    const auto g = generation_from_name(name);
    if (!g) throw UsageError("--model: '" + name + "' is not one of igrf14, legacy", m);
    inv.generation = *g;
  }
  inv.batch = false;
  inv.threads = std::clamp(threads, 1, 1024);
  inv.data_dir = data_dir;
  return inv;
}

namespace {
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

  LastSetup& last = tl_current_set->last;
  if (!last.any || last.data_dir != inv.data_dir || last.text != inv.text) {
    forget_prepared_field_models();
    last.data_dir = inv.data_dir;
    last.text = inv.text;
    last.any = true;
  }
  set_coefficient_directory(inv.data_dir);
  set_kolve_directory("");  // the working directory unless the options say otherwise

  // The preparation and the first point, on the calling thread.
  collect_library_messages();
  take_point_year_warnings();  // nothing left from an earlier call on this thread
  ThreadLog main_log;
  std::vector<std::string> warned;
  const auto finish = [&](std::vector<ThreadLog>& logs) {
    // The lowest failure, and every warning text once with its first point.
    std::map<std::string, ArrayWarning> by_text;
    std::array<std::size_t, kYearWarnings> year_count{}, year_first{};
    for (ThreadLog& log : logs) {
      for (std::size_t k = 0; k < kYearWarnings; ++k) {
        if (log.year_count[k] == 0) continue;
        if (year_count[k] == 0 || log.year_first[k] < year_first[k]) year_first[k] = log.year_first[k];
        year_count[k] += log.year_count[k];
      }
      if (log.error.kind != ServiceError::Kind::none) {
        ThreadLog tmp;
        tmp.error = res.error;
        note_error(tmp, log.error.kind, log.error.index, log.error.option, log.error.message);
        res.error = std::move(tmp.error);
      }
      for (auto& [i, text] : log.warnings) {
        ArrayWarning& w = by_text[text];
        if (w.count == 0 || (i != kNoPoint && (w.first == kNoPoint || i < w.first))) w.first = i;
        ++w.count;
      }
    }
    for (auto& [text, w] : by_text) {
      w.message = text;
      res.warnings.push_back(std::move(w));
    }
    // The program's text of each year kind, without its count of points.
    for (std::size_t k = 0; k < kYearWarnings; ++k) {
      if (year_count[k] == 0) continue;
      YearWarnings one(inv.generation);
      one.add_point(1u << k);
      const std::vector<std::string> lines = one.lines();
      if (lines.empty()) continue;
      std::string text = lines[0];
      if (const auto colon = text.find(": "); colon != std::string::npos) text.erase(0, colon + 2);
      res.warnings.push_back(ArrayWarning{std::move(text), year_first[k], year_count[k]});
    }
    std::stable_sort(res.warnings.begin(), res.warnings.end(),
                     [](const ArrayWarning& a, const ArrayWarning& b) {
                       const std::size_t fa = a.first == kNoPoint ? 0 : a.first + 1;
                       const std::size_t fb = b.first == kNoPoint ? 0 : b.first + 1;
                       return fa < fb;
                     });
  };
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
    finish(logs);
    return res;
  }

  // The first point decides the rows per point and the kind of each field.
  ProbeSink probe;
  Point first = inv.base;
  const bool first_ok = evaluate_one(inv, *prepared, in, 0, first, probe, warned, main_log);
  logs[0] = std::move(main_log);
  if (!first_ok) {
    finish(logs);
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
  const CommandThreads* set = tl_current_set;  // the workers' own is not set
  run_in_parallel(threads, n - 1, [&](std::size_t begin, std::size_t end) {
    collect_library_messages();
    ThreadLog log;
    std::vector<std::string> w;
    ColumnSink sink(cols, res.rows);
    Point p = inv.base;
    for (std::size_t j = begin; j < end; ++j) {
      const std::size_t i = j + 1;
      if (i > lowest_failure.load(std::memory_order_relaxed)) break;
      if (set->stop_requested()) {
        note_error(log, ServiceError::Kind::cancelled, i, -1, "interrupted");
        break;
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
    }
    const bool years = std::any_of(log.year_count.begin(), log.year_count.end(),
                                   [](std::size_t c) { return c != 0; });
    if (log.error.kind != ServiceError::Kind::none || !log.warnings.empty() || years) {
      std::lock_guard<std::mutex> g(logs_mutex);
      logs.push_back(std::move(log));
    }
  });
  finish(logs);
  return res;
}

}  // namespace

ArrayResult evaluate_arrays(const Invocation& inv, std::size_t n,
                            const std::vector<const double*>& values,
                            const std::function<bool()>& keep_going,
                            const std::vector<const std::int64_t*>& dates) {
  std::lock_guard<std::mutex> lock(call_mutex());
  CommandThreads& set = threads_of(*inv.cmd);
  ArrayResult res;
  set.run([&] {
    tl_current_set = &set;
    res = evaluate_on_driver(inv, n, values, dates);
  }, keep_going);
  return res;
}

std::string default_data_directory() { return default_data_dir(); }
bool is_data_directory(const std::string& dir) { return looks_like_data_dir(dir); }

}  // namespace kolve::services
