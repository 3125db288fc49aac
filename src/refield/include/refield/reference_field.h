// The built-in reference field of the CGM routines: IGRF-11 with its Gauss
// coefficients compiled in (epochs 1900..2010 and the 2010-2015 secular
// variation), independent of the file-driven main field model.
#pragma once

#include <cstdint>

namespace kolve {

// igrf: field of the built-in reference model at a geocentric point.
//   given     iy  calendar year; years outside 1900..2015 are clamped to the
//                 nearer end
//             nm  highest degree summed, 0..10 (0 gives a zero field); a
//                 value above 10 is summed to degree 10, the extent of the
//                 tables
//             r   geocentric distance, Earth radii of 6371.2 km (must be
//                 positive)
//             t   geocentric colatitude, rad
//             f   east longitude, rad
//   returned  br  radial component, positive outward, nT
//             bt  colatitude component, positive southward, nT
//             bf  east component, nT
//   status    the first clamped year of the thread prints a four-line notice
//             on unit 6 (once only, whatever follows)
//   notes     within 1e-5 of the poles (sin t < 1e-5) the east component is
//             the pole limit (derivative in place of P/sin t) with the sign
//             of cos t.  The coefficients of a year are prepared once and
//             kept until a call asks for another year.
//   blocks    none shared; its kept values are its own
//   threads   all kept values are per thread
void igrf(int iy, int nm, float r, float t, float f, float& br, float& bt, float& bf);

}  // namespace kolve
