// The built-in reference field through the per-thread entry points of the
// older interface: igrf and igrf_trig prepare the coefficients of a year on
// the calling thread and keep them until another year (or generation) is
// asked for.  New code builds a ReferenceField (refield/reference_field.h)
// once and shares it.
#pragma once

#include "refield/reference_field.h"

namespace kolve {

// igrf: field of the built-in reference model at a geocentric point.
//   given     iy  calendar year; years outside 1900..2015 (igrf14:
//                 1900..2030, after 2025 from the secular variation) are
//                 clamped to the nearer end; for igrf14 years beyond
//                 generation_limits().reference_max are the caller's to
//                 refuse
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
//   status    legacy: the first clamped year of the thread is reported
//             (reference_field_year_clamped to thread_diagnostics(),
//             port/diagnostics.h; the text sink prints a four-line message
//             on unit 6), once only, whatever follows.  igrf14: each
//             preparation for a clamped year is reported; the text sink
//             prints nothing for it
//   notes     the bits of ReferenceField(generation(), iy).field.  The
//             coefficients of a year are prepared once and kept until a
//             call asks for another year or the thread's generation has
//             changed (legacy keys them by the clamped year, igrf14 by the
//             year asked for).
//   blocks    none shared; its kept values are its own
//   threads   all kept values are per thread
void igrf(int iy, int nm, float r, float t, float f, float& br, float& bt, float& bf);

// igrf_trig: igrf from the cosines and sines of the angles, for callers that
// have them already.
//   given     iy, nm, r  as for igrf
//             c, s   cosine and sine of the colatitude t
//             cf, sf cosine and sine of the east longitude f
//   returned  br, bt, bf as for igrf; with c, s, cf, sf the float cos and
//             sin of t and f the same bits as igrf(iy, nm, r, t, f, ...)
//   status, blocks, threads as for igrf
void igrf_trig(int iy, int nm, float r, float c, float s, float cf, float sf, float& br,
               float& bt, float& bf);

// kept_reference_field: the table igrf and igrf_trig would use for year iy
// on this thread, prepared (with igrf's event) when it is not
// the one kept.  The reference stays valid until the thread next prepares
// another year; the CGM entry points of port/cgm.h evaluate through it.
//   threads   per thread
const ReferenceField& kept_reference_field(int iy);

}  // namespace kolve
