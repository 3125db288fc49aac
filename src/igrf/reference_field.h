// The built-in reference field of the CGM routines, with its Gauss
// coefficients compiled in, independent of the file-driven main field model:
// IGRF-11 (epochs 1900..2010 and the 2010-2015 secular variation) for the
// legacy generation, IGRF-14 truncated to degree 10 (epochs 1900..2025 and
// the 2025-2030 secular variation) for igrf14 (igrf/generation.h).
#pragma once

#include <cstdint>

namespace kolve {

// Field of the built-in reference model at a geocentric point.
//   iy  calendar year.  legacy: years outside 1900..2015 are clamped to
//       the nearer end, and the first clamped year of the thread prints a
//       four-line notice on unit 6 (once only, whatever follows).  igrf14:
//       years 2025..2030 extrapolate the 2025 model with its secular
//       variation; years outside 1900..2030 are clamped to the nearer end
//       and each preparation for such a year records a notice
//       (rec::Notice::reference_field_year); nothing is printed.  Years
//       beyond generation_limits().reference_max are the caller's to refuse.
//   nm  highest degree summed, 0..10 (0 gives a zero field); a value above
//       10 is summed to degree 10, the extent of the tables.
//   r   geocentric distance, Earth radii of 6371.2 km (must be positive).
//   t   geocentric colatitude, rad.
//   f   east longitude, rad.
//   br  radial component, positive outward, nT.
//   bt  colatitude component, positive southward, nT.
//   bf  east component, nT.
// Within 1e-5 of the poles (sin t < 1e-5) the east component is the pole
// limit (derivative in place of P/sin t) with the sign of cos t.
// The coefficients of a year are prepared once and kept until a call asks for
// another year or the thread's generation has changed; all kept values are
// per thread.
void igrf(int iy, int nm, float r, float t, float f, float& br, float& bt, float& bf);

}  // namespace kolve
