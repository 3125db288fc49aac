// McIlwain L parameter of a main-field line, and the equatorial field.
//
// The field line of a prepared coefficient set through a point is traced
// toward weaker field, past its weakest point, until the field strength has
// nearly come back to its value at the start.  Along the way the integral invariant
//     I = integral of sqrt(1 - B/B0) ds      (B0 the field at the point)
// is accumulated; L follows from I, B0 and the dipole moment through a fixed
// piecewise polynomial fit of the dipole relation between them.
//
// The tracer works in a fixed, slightly tilted "dipole frame" (a constant
// rotation of the geographic cartesian frame whose third axis is close to a
// dipole axis) and in inverse coordinates of that frame: for dipole-frame
// coordinates (x, y, z) at distance d from the centre a trace point holds
//     row 1 = x / d^1.5,  row 2 = y / d^1.5,  row 3 = z / d^2,
// and row 3 is the independent variable of the integration (fixed step
// 0.2).  On a dipole line rows 1 and 2 vary slowly with row 3, which is why
// this choice integrates well.  The frame need not match the field: the
// result is the L of the true field line.
//
// Status icode:
//   1  L computed normally;
//   2  L computed, but the line ran below 1/1.01 Earth radii somewhere and
//      the integrand was reduced there;
//   3  the line reaches 20 Earth radii or more; L is estimated from the
//      interpolated dipole-frame value at the dipole-frame equator
//      (fidb0 is then left unchanged);
//   4  (kShellNotTraced) nothing was traced: the start position is not a
//      finite point other than the centre, the dipole moment is not finite
//      and positive, or the field along the line stopped being finite (a
//      line from deep inside the Earth that runs toward the centre, where
//      the field overflows; L would be NaN).  fl is NaN; b0 is NaN when the
//      start was rejected; fidb0 is unchanged.
// A line that needs more than the 100 columns of the trace array (about 97
// steps: only a start deep inside the Earth in a field much stronger than
// the Earth's) ends where the array ends, with the weakest point recorded
// and fl = +infinity, since its mirror point was not reached; icode is then
// 1 or 2.  (A start within about 1/650 Earth radii of the centre, where no
// quadrature point falls within the array, gets the L of a zero invariant
// instead.)
//
// Lengths are in Earth radii (the reference radius igrf1.era of the
// coefficients, 6371.2 km); field strengths in Gauss.  All arithmetic is
// 32-bit.
//
// The L value of a prepared model is FieldModel::lshell (mainfield/model.h);
// the legacy entry points shellg, shellc, igrf_sub and lshell_of_current_set
// are in port/lshell.h.
#pragma once

#include "mainfield/lshell_step.h"
#include "base/onebased.h"

namespace kolve {

// Status of a trace in which nothing was traced.
inline constexpr int kShellNotTraced = 4;

// mcilwain_l: L of a field line from its integral invariant, by McIlwain's
// dipole relation (L^3 b0 / dimo is a function of I^3 b0 / dimo alone, here
// a fixed piecewise polynomial fit, good to about 1e-4 in L).  The last
// steps of shellg and shellc.
//   given     fi    integral invariant I = integral of sqrt(1 - B/b0) ds
//                   between the mirror points, Earth radii (> 0; the tracer
//                   adds 1e-12)
//             b0    field strength at the mirror points, Gauss
//             dimo  dipole moment, Gauss (Gauss times Earth radii cubed)
//   returned  L, Earth radii
//   notes     for I -> 0 L tends to (dimo / b0)^(1/3), the distance of the
//             dipole equator where the field is b0
//   blocks    none
//   threads   safe
float mcilwain_l(float fi, float b0, float dimo);

}  // namespace kolve
