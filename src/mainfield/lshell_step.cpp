// L-shell tracer with a chosen step: the quadrature step and the size of the
// trace array that go with it.
#include "mainfield/lshell_step.h"

#include <cmath>

namespace kolve {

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

}  // namespace kolve
