// Internal: the trace array of the L-shell tracer, shared by the fixed
// tracer (100 columns) and the tracer with a chosen step (an array sized
// for the step); the tracer itself is in mainfield/detail/core.h.
#pragma once

#include "base/onebased.h"

namespace kolve::detail {

// The trace array: 8 rows by `cols` columns, stored column by column
// (column j is 8 consecutive floats), indexed from 1 like Array2.
class ShellTraceColumns {
 public:
  ShellTraceColumns(float* data, int cols) : data_(data), cols_(cols) {}
  float& operator()(int i, int j) {
    KOLVE_INDEX(i >= 1 && i <= 8, "trace row", i, 8);
    KOLVE_INDEX(j >= 1 && j <= cols_, "trace column", j, cols_);
    return data_[static_cast<std::size_t>((j - 1) * 8 + (i - 1))];
  }
  float* column(int j) {
    KOLVE_INDEX(j >= 1 && j <= cols_, "trace column", j, cols_);
    return data_ + static_cast<std::size_t>((j - 1) * 8);
  }
  int cols() const { return cols_; }

 private:
  float* data_;
  int cols_;
};

}  // namespace kolve::detail
