// McIlwain L parameter of a main-field line, and the equatorial field.
//
// The field line of the current coefficient set (prepared by initize and
// feldcof) through a point is traced toward weaker field, past its weakest
// point, until the field strength has nearly come back to its value at the
// start.  Along the way the integral invariant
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
// Shared blocks of the tracer: reads model and igrf1; overwrites igrf2 (xi
// and h, through the recursion); writes fidb0 (status 1 and 2 only).  All
// per thread: threads may trace side by side.
#pragma once

#include "mainfield/lshell_step.h"
#include "records/onebased.h"

namespace kolve {

// Status of a trace in which nothing was traced.
inline constexpr int kShellNotTraced = 4;

// shellg: L at a geodetic point.
//   given     glat   geodetic latitude, degrees, north positive
//             glon   longitude, degrees east
//             alt    height above the reference ellipsoid, km
//             dimo   dipole moment of the current set, Gauss, as feldcof
//                    returned it
//   returned  fl     L, Earth radii
//             icode  status 1 to 4 (see above)
//             b0     field strength at the point, Gauss
//   status    icode; fl NaN with icode 4 (b0 NaN too when the start was
//             rejected), +infinity when the trace array ran out
//   blocks    reads model, igrf1; writes igrf2, fidb0 (status 1 and 2)
//   threads   per-thread blocks
void shellg(float glat, float glon, float alt, float dimo, float& fl, int& icode, float& b0);

// shellc: L at a geocentric cartesian point.
//   given     v   position in Earth radii (x toward 0N 0E, y toward 0N 90E,
//                 z north)
//   returned  fl  L, Earth radii
//             b0  field strength at the point, Gauss
//   status    no status is returned: fl is NaN where shellg would report
//             status 4, and a status-3 line gives the equatorial estimate
//             without notice
//   notes     there is no dipole-moment argument: the moment of the current
//             coefficient set is used, recomputed from dipol exactly as the
//             last feldcof computed it (dipole_moment_of_current_set())
//   blocks    reads model, igrf1, dipol; writes igrf2, fidb0
//   threads   per-thread blocks
void shellc(const Array1<float, 3>& v, float& fl, float& b0);

// igrf_sub: one-call service, prepares the model for a year and returns L
// and the field at a geodetic point.
//   given     xlat    geodetic latitude, degrees
//             xlong   longitude, degrees east
//             year    decimal year (selects the coefficient files, see
//                     feldcof)
//             height  height above the ellipsoid, km
//   returned  xl      L, Earth radii
//             icode   status 1 to 4
//             dipl    dip latitude, degrees, atan(tan(inclination) / 2)
//             babs    field strength at the point from feldg, Gauss
//   status    icode and fl as shellg; throws InputError (from feldcof) when
//             a coefficient file cannot be read, YearOutOfRange for a year
//             the generation of the thread does not cover
//   blocks    writes igrf1, model, dipol (the preparation), igrf2, fidb0
//   threads   per-thread blocks
void igrf_sub(float xlat, float xlong, float year, float height, float& xl, int& icode,
              float& dipl, float& babs);

// igrf_sub without the preparation: L, status, dip latitude and field
// strength on the set that the last initize + feldcof left (or that
// restore_prepared_field_set put back), with that set's dipole moment.
//   given     xlat, xlong (degrees), height (km) as for igrf_sub
//             step   integration step of the tracer (lshell_step.h):
//                    kShellDefaultStep, the fixed 0.2 of shellg, or a finer
//                    one down to kShellMinStep for a converged L
//   returned  xl, icode, dipl, babs as for igrf_sub
//   status    as igrf_sub; throws std::invalid_argument for a step outside
//             kShellMinStep..kShellMaxStep
//   notes     initize(); feldcof(year, dimo); followed by this call gives
//             the outputs of igrf_sub(xlat, xlong, year, height, ...) bit
//             for bit, so a batch may prepare the model once per year; with
//             another step, those of igrf_sub_step
//   blocks    reads model, igrf1, dipol; writes igrf2, fidb0 (as shellg)
//   threads   the calling thread's blocks only
void lshell_of_current_set(float xlat, float xlong, float height, float& xl, int& icode,
                           float& dipl, float& babs, float step = kShellDefaultStep);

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
