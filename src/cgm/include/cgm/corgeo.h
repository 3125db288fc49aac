// CGM to geocentric coordinates: the inverse of geocor.  The centred-dipole
// field line of the CGM latitude is entered at 10 Earth radii (or at its top
// on the dipole equator when it stays inside 10 Earth radii) and the field
// line of the built-in reference field is followed down to the wanted
// distance.
#pragma once

#include "cgm/cgm_context.h"

namespace kolve {

// corgeo: CGM coordinates at a geocentric distance to geocentric ones.
//   given     rh   geocentric distance, Earth radii (above 9/9.5)
//             cla  CGM latitude, degrees (above 999: a fill passed on)
//             clo  CGM longitude, degrees
//   returned  sla  geocentric latitude of the point, degrees
//             slo  east longitude of the point, degrees, 0..360
//             dla  dipole latitude of the point found, degrees
//             dlo  dipole longitude of the point found, degrees
//             pmi  dipole L value of the CGM latitude, rh / cos^2(cla),
//                  Earth radii
//   status    fill 999.99.  Without a trace: |cla| < 0.1 (with the event
//             cgm_near_equator), cla > 999, or a non-finite cla, clo or rh (no
//             warning) fill all five.  A trace that becomes non-finite or
//             exceeds cgm_max_trace_steps (absurd rh) fills all five.  pmi
//             above 99.999 becomes 999.99.  Within 30 degrees of the
//             equator (in sla or cla) the result is converted back (geocor,
//             or geolow where geocor has no answer); when the CGM latitude
//             is not reproduced to within 1 degree, sla, slo and pmi become
//             999.99 (dla, dlo stay valid) and the event cgm_equatorial_gap
//             goes to ctx.diagnostics.
//   notes     The trace ends with a shortened step from the last point above
//             rh; when the very first step already ends at or below rh (CGM
//             latitudes just off the equator, whose dipole line tops out
//             barely above rh), that point is the entry point itself, at its
//             own distance.
//   context   field and frame of ctx; ctx.nm is overwritten during the trace and
//             restored; ctx.ds3 written by the steps
//   threads   ctx belongs to one evaluation on one thread; the field and
//             frame it points at may be shared between threads
void corgeo(CgmContext& ctx, float& sla, float& slo, float rh, float& dla, float& dlo, float cla, float clo,
            float& pmi);

// The parts of corgeo, for callers that check the result near the equator
// in another way (the fast CGM tables); corgeo is
//   if (corgeo_traced(...) && corgeo_needs_check(sla, cla)) {
//     clas = geocor's CGM latitude at (sla, slo), else geolow's;
//     corgeo_reject(ctx, sla, slo, cla, clas, pmi);
//   }
// corgeo_traced: the trace down and its outputs as corgeo gives them before
// the check; false where corgeo ends without one (its fills).
// corgeo_needs_check: whether corgeo checks the point (within 30 degrees of
// the equator in sla or cla).
// corgeo_reject: the check's verdict on clas, the CGM latitude of the point
// found: sla, slo and pmi become fills, with the event cgm_equatorial_gap,
// unless it reproduces cla to within 1 degree.
//   context, threads  as corgeo
bool corgeo_traced(CgmContext& ctx, float& sla, float& slo, float rh, float& dla, float& dlo, float cla,
                   float clo, float& pmi);
bool corgeo_needs_check(float sla, float cla);
void corgeo_reject(CgmContext& ctx, float& sla, float& slo, float cla, float clas, float& pmi);

}  // namespace kolve
