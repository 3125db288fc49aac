// Internals of the L-shell tracer on the thread's blocks, reached by the
// tests and benchmarks: one field evaluation at a trace point and the kept
// step sizes.
#pragma once

namespace kolve {

// One evaluation of the field at a trace point.
//   p   one trace column of 8 values, p[0] = row 1.  Input rows 1 to 3 (the
//       dipole-frame inverse coordinates of mainfield/lshell.h).  Output
//       rows 4 and 5: the derivatives of rows 1 and 2 with respect to row 3
//       along the field line; rows 6 and 7: the two quantities the
//       quadrature interpolates (row 6 is B d^3 / sqrt(1 + 3 sin^2 of the
//       dipole-frame latitude), which is constant on a field of a dipole
//       along the frame's axis).  Row 8 is not touched.
//   bq  output: squared field strength at the point, Gauss^2
//   r   output: inverse distance of the point, 1/Earth radii
// Leaves the geographic inverse coordinates of the point in blk::igrf2.xi
// and the synthesis array in blk::igrf2.h.
void stoer(float* p, float& bq, float& r);

// The tracer of shellg and shellc keeps its integration step (magnitude
// 0.2) and quadrature step (magnitude 0.03) between calls, per thread; each
// trace sets only their signs (the direction of the last trace in row 3).
// Returned for inspection.
struct ShellTracerSteps {
  float step;
  float steq;
};
ShellTracerSteps shell_tracer_steps();

}  // namespace kolve
