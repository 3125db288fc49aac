// L-shell tracer with a chosen step: the tracer body of shellg/shellc with
// its steps and its trace array sized for the step.
#include "mainfield/lshell_step.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "mainfield/detail/blocks.h"
#include "mainfield/field_model.h"
#include "mainfield/field_synthesis.h"
#include "mainfield/lshell.h"
#include "mainfield/detail/lshell_trace.h"

namespace kolve {
namespace {

// Trace array of this thread for the step option, grown as needed.
thread_local std::vector<float> trace_buffer;

void check_step(float step) {
  if (!(step >= kShellMinStep && step <= kShellMaxStep)) {
    throw std::invalid_argument("L-shell step " + std::to_string(step) + " outside " +
                                std::to_string(kShellMinStep) + " to " +
                                std::to_string(kShellMaxStep));
  }
}

// The trace from blk::igrf2.xi with step S.
void trace_with_step(float s, float dimo, float& fl, int& icode, float& b0) {
  check_step(s);
  const int cols = shell_trace_columns(s);
  const std::size_t n = static_cast<std::size_t>(cols) * 8;
  if (trace_buffer.size() < n) trace_buffer.resize(n);
  // A fresh array every trace, as the fixed one of shellg is.
  std::fill(trace_buffer.begin(), trace_buffer.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
  float step = s;
  float steq = shell_quadrature_step(s);
  // The loop bound of the fixed tracer (3333 steps of 0.2) scaled with the
  // step lies beyond the array; the array is the bound, as there.
  detail::shell_trace(step, steq, detail::ShellTraceColumns(trace_buffer.data(), cols), cols - 1,
                      dimo, fl, icode, b0);
}

}  // namespace

float shell_quadrature_step(float step) {
  // The product of two floats is exact in 64 bits, so for S = 0.2f the
  // quotient is exactly 0.03f.
  return static_cast<float>((static_cast<double>(0.03f) * static_cast<double>(step)) /
                            static_cast<double>(kShellDefaultStep));
}

int shell_trace_columns(float step) {
  // 98 steps of 0.2 beyond the start column (and one column before it): the
  // reach in row 3 of the fixed 100-column array.  0.2f / S is exact for
  // S = 0.2f, 0.1f, 0.05f, ... (the same mantissa).
  const double steps = std::ceil(98.0 * (static_cast<double>(kShellDefaultStep) /
                                         static_cast<double>(step)));
  return 2 + static_cast<int>(steps);
}

void shellg_step(float glat, float glon, float alt, float dimo, float step, float& fl,
                 int& icode, float& b0) {
  check_step(step);
  detail::shell_start_geodetic(glat, glon, alt);
  trace_with_step(step, dimo, fl, icode, b0);
}

void shellc_step(const Array1<float, 3>& v, float step, float& fl, float& b0) {
  check_step(step);
  blk::igrf2.xi = v;
  int icode = 0;  // no status, as for shellc
  trace_with_step(step, dipole_moment_of_current_set(), fl, icode, b0);
}

void igrf_sub_step(float xlat, float xlong, float year, float height, float step, float& xl,
                   int& icode, float& dipl, float& babs) {
  check_step(step);
  initize();
  float dimo = 0.0f;
  feldcof(year, dimo);
  // The set's own moment is feldcof's dimo, bit for bit.
  lshell_of_current_set(xlat, xlong, height, xl, icode, dipl, babs, step);
}

}  // namespace kolve
