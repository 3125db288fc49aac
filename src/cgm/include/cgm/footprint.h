// Footprint of a point's field line at a lower geocentric distance (in
// practice the Earth's surface).
#pragma once

#include "cgm/cgm_context.h"

namespace kolve {

// ftprnt: where the field line of a point reaches the distance rf.
//   given     rh    geocentric distance of the point, Earth radii
//             sla   geocentric latitude of the point, degrees (above 999:
//                   fill)
//             slo   east longitude of the point, degrees
//             cla   CGM latitude of the point, degrees (above 999: fill)
//             clo   CGM longitude of the point, degrees
//             rf    geocentric distance of the footprint, Earth radii, below
//                   rh
//   returned  acla  CGM latitude of the footprint, degrees
//             aclo  CGM longitude of the footprint, degrees
//             slaf  geocentric latitude of the footprint, degrees
//             slof  east longitude of the footprint, degrees
//   status    fill 999.99: sla or cla above 999, rf equal to rh, or any
//             non-finite input fill all four outputs.  A direct trace that
//             climbs above rh in both directions, turns non-finite or
//             exceeds cgm_max_trace_steps leaves 999.99 in slaf, slof.
//   notes     The CGM footprint follows the centred-dipole line of the CGM
//             latitude (L = rh / sin^2 of the CGM colatitude) down to rf;
//             the CGM longitude is kept.  The geographic footprint is corgeo
//             of the CGM footprint, or, where corgeo has no answer, a direct
//             trace of the reference field line from the point down to rf.
//             corgeo may report its events to ctx.diagnostics.
//   context   field and frame of ctx, degree ctx.nm (restored by corgeo);
//             ctx.ds3 written by the steps
//   threads   ctx belongs to one evaluation on one thread; the field and
//             frame it points at may be shared between threads
void ftprnt(CgmContext& ctx, float rh, float sla, float slo, float cla, float clo, float& acla, float& aclo,
            float& slaf, float& slof, float rf);

}  // namespace kolve
