// The results of the array evaluation: the rows of the points collected
// into columns, and what each thread met (its lowest failing point, its
// warnings, its points outside the generation's years) merged into one
// result that does not depend on the number of threads.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "services/errors.h"
#include "services/point_arrays.h"
#include "services/rows.h"
#include "services/year_warnings.h"

namespace kolve::services {

// The point index of what came before any point (the preparation).
inline constexpr std::size_t kNoPoint = std::numeric_limits<std::size_t>::max();

// The number of a cell for a float column: NaN for a missing value or a word.
inline float number_of(const Cell& c) {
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

// Records a failure of point index in log unless the log holds one of a
// lower point.
void note_error(ThreadLog& log, ServiceError::Kind kind, std::size_t index, int option,
                std::string message);

// Merges the logs of the threads into res: the lowest failure, every
// warning text once with its first point and count, the year warnings in
// the program's words; ordered by first point.
void merge_logs(const Invocation& inv, std::vector<ThreadLog>& logs, ArrayResult& res);

}  // namespace kolve::services
