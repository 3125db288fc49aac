// Internal: the body of the L-shell tracer, shared by shellg and shellc
// (fixed steps, 100-column array) and by their variants with a chosen step
// (lshell_step.h, an array sized for the step).
#pragma once

#include "records/onebased.h"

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

// One trace from the position in igrf2.xi (geocentric cartesian, Earth
// radii).
//   step, steq  in/out: the integration step in row 3 and the quadrature
//               step; only their magnitudes are used, their signs are set
//               to the direction of this trace
//   p           the trace array, zero-filled by the caller, at least
//               last_step + 1 columns (the predictor of step n writes n+1)
//   last_step   the last step of the main loop
//   dimo, fl, icode, b0  as for shellg
// Reads model and igrf1, overwrites igrf2, writes fidb0 for status 1
// and 2.
void shell_trace(float& step, float& steq, ShellTraceColumns p, int last_step, float dimo,
                 float& fl, int& icode, float& b0);

// The start of shellg: the geodetic point (degrees, km) as a geocentric
// cartesian position in Earth radii, written to igrf2.xi by the 32-bit
// steps of feldg.
void shell_start_geodetic(float glat, float glon, float alt);

}  // namespace kolve::detail
