// A subcommand of the kolve program evaluated over arrays of points, for
// callers that want the numbers rather than text (the Python package): the
// same options, defaults, checks and per-point kernels as a batch of the
// program, spread over worker threads, so that every number is the one the
// program would print for that point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/command.h"
#include "services/errors.h"

namespace kolve::services {

// An option value given by a program: a number (for real and integer
// options; converted as a typed value is), a flag, or a text.
struct OptionSetting {
  int option = -1;  // index into the command's options
  double number = 0.0;
  bool on = false;
  std::string text;  // a text option; a year option given as a date (ISO text)
};

// One warning text and the points that gave it (first = SIZE_MAX: it came
// from the preparation, before any point).
struct ArrayWarning {
  std::string message;
  std::size_t first = 0;
  std::size_t count = 0;
};

// The values of one numeric field over the points of a call: size()
// floats.  The columns of all fields of a call are parts of one allocation
// (owner()), which lives while any of them does: one block rather than one
// per field, so that malloc keeps it for the next call of the same size
// (blocks of one field each are given back to the system when freed, and
// every call would fault fresh pages in again).
class ResultColumn {
 public:
  ResultColumn() = default;
  ResultColumn(std::shared_ptr<float[]> owner, float* data, std::size_t size)
      : owner_(std::move(owner)), data_(data), size_(size) {}
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  float* data() noexcept { return data_; }
  const float* data() const noexcept { return data_; }
  float& operator[](std::size_t i) noexcept { return data_[i]; }
  const float& operator[](std::size_t i) const noexcept { return data_[i]; }
  const float* begin() const noexcept { return data_; }
  const float* end() const noexcept { return data_ + size_; }
  // The allocation the column is part of.
  const std::shared_ptr<float[]>& owner() const noexcept { return owner_; }

 private:
  std::shared_ptr<float[]> owner_;
  float* data_ = nullptr;
  std::size_t size_ = 0;
};

// The numbers of n points.  Every point gives the same number of rows (the
// first point decides); field k of row r of point i is column[k][i * rows + r].
struct ArrayResult {
  std::size_t rows = 0;
  std::vector<ResultColumn> column;               // numeric fields; NaN where missing;
                                                  // empty for a field not present
  std::vector<bool> integer;                      // field k held integers in the first point
  std::vector<bool> present;                      // the first point's rows reach field k (an
                                                  // option may leave the last fields out)
  std::vector<std::vector<std::string>> labels;   // text fields: the text of each row
  ServiceError error;  // the error at the lowest point index where one occurred
  std::vector<ArrayWarning> warnings;             // in the order of their first point
};

// The invocation of cmd with the given option values, the others at their
// defaults (as the command line gives them).  Throws UsageError for a value
// that does not fit its option.
Invocation invocation_of(const Command& cmd, const std::vector<OptionSetting>& settings,
                         int threads, const std::string& data_dir);

// Evaluates the n points whose per-point option values are values[k][i]
// (values[k] == nullptr: option k keeps the invocation's value): prepares
// the subcommand once, then evaluates the points on inv.threads threads.
// The results do not depend on the thread count, on which threads evaluate
// which points, or on other calls before or at the same time.
// The call runs on the calling thread; the points after the first are
// spread over a thread team leased for the call from one pool of the
// process (the helper threads stay alive between calls; a call made while
// another runs gets a team of its own).  keep_going, when given, is called
// on the calling thread every 50 ms while the points are evaluated (the
// calling thread then evaluates none itself; a call whose rest takes only
// a few ms does it all on the calling thread without asking); when it
// returns false the remaining points are left and the result's error is
// `cancelled`.
// dates[k] (when given and not nullptr) holds the values of option k as
// instants in microseconds since 1970-01-01 UTC (the fraction of a second
// included), read as the program reads the same dates as text.
// Threads: safe; concurrent calls share the process's model caches.  The
// field models are kept by generation, data directory (as given: pass an
// absolute one when the working directory may change) and year.
ArrayResult evaluate_arrays(const Invocation& inv, std::size_t n,
                            const std::vector<const double*>& values,
                            const std::function<bool()>& keep_going = {},
                            const std::vector<const std::int64_t*>& dates = {});

// The directory of the field-model files the program uses without --data,
// and whether a directory holds them (see the program's data_dir.h).
std::string default_data_directory();
bool is_data_directory(const std::string& dir);

}  // namespace kolve::services
