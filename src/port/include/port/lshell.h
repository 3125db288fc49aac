// Legacy entry points of the L-shell tracer: shellg, shellc, igrf_sub and
// lshell_of_current_set on the calling thread's blocks (the current set that
// the last initize + feldcof left).  The tracer and the status codes are
// described in mainfield/lshell.h; FieldModel::lshell (mainfield/model.h)
// gives the same values on a model value.
//
// Shared blocks of the tracer: reads model and igrf1; overwrites igrf2 (xi
// and h, through the recursion); writes fidb0 (status 1 and 2 only).  All
// per thread: threads may trace side by side.  The tracer keeps its steps
// between calls (port/detail/shell_tracer.h), per thread.
#pragma once

#include "mainfield/lshell.h"
#include "mainfield/lshell_step.h"
#include "base/onebased.h"

namespace kolve {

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

}  // namespace kolve
