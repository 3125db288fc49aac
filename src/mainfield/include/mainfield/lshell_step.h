// L-shell tracer with a chosen integration step.
//
// The fixed tracer (shellg and shellc) integrates the field line with a
// step of 0.2 in row 3 of the tracer's inverse coordinates (z/d^2 in its
// dipole frame) and places quadrature points 0.03 times the inverse distance apart.  A line of
// L = 1.5 near the Earth then gets only a dozen columns, and L is off by up
// to a few percent (at 20 S 10 E, 300 km, 2005.5: 1.4134 against a
// converged 1.4333).  The same algorithm with a smaller step S converges to
// the L of the true field line: the step option runs it with step S, the
// quadrature step scaled with it (0.03 S / 0.2), and a trace array sized
// so that the same field lines fit (the same reach in row 3 as the fixed
// array of 100 columns at 0.2: 2 + ceil(98 * 0.2 / S) columns).
//
// Accuracy and cost (IGRF lines from latitudes -70 to 70 every 10 degrees,
// longitudes 0, 90, 180, 270, heights 0 and 300 km, years 1965.0, 1995.0,
// 2005.5, 2016.6: 480 lines, of which the 464 with status 1 or 2 count;
// relative difference of L from step 0.002; time per point on one core of
// the development machine, the set prepared once per year;
// bench/bench_lshell_step.cpp):
//
//     S      typical (median) |dL|/L   worst |dL|/L   time per point
//     0.2    3.2e-4                    3.7e-2           5.3 us
//     0.1    4.8e-5                    2.0e-3           8.8 us
//     0.05   1.5e-5                    1.8e-4          15 us
//     0.02   4.3e-6                    1.4e-5          36 us
//     0.01   1.8e-6                    5.7e-6          70 us
//
// The cost grows as 1/S; 0.05 keeps errors below 2e-4 for three times the
// cost of the fixed step.
//
// With S = 0.2 every result (fl, icode, b0, fidb0) is that of shellg and
// shellc, bit for bit.  The trace array of a step other than the default
// lives on the heap, sized for the step (32 bytes a column: 310 kB for
// S = 0.002).  FieldModel::lshell takes the step; the legacy entry points
// shellg_step, shellc_step and igrf_sub_step are in port/lshell_step.h.
#pragma once

#include "base/onebased.h"

namespace kolve {

// The step of shellg and shellc.
inline constexpr float kShellDefaultStep = 0.2f;
// Range accepted for the step option: from 1e-4 (a trace array of 196,002
// columns, 6 MB) to the fixed step 0.2.  Coarser steps only lose accuracy
// (with 1.0 the line of L = 1.44 through 20 S 10 E at 300 km gets 4.6).
inline constexpr float kShellMinStep = 1.0e-4f;
inline constexpr float kShellMaxStep = kShellDefaultStep;

// shell_quadrature_step: the quadrature step that goes with step S.
//   given     step  S
//   returned  0.03 S / 0.2, rounded once to 32 bits (exactly 0.03f for
//             S = 0.2f)
//   blocks    none
//   threads   safe
float shell_quadrature_step(float step);

// shell_trace_columns: columns of the trace array for step S.
//   given     step  S
//   returned  2 + ceil(98 * 0.2 / S): the reach in row 3 of the fixed
//             100-column array (100 for S = 0.2f)
//   blocks    none
//   threads   safe
int shell_trace_columns(float step);

}  // namespace kolve
