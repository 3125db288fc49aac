// Geocentric to corrected geomagnetic (CGM) coordinates by tracing the field
// line of the built-in reference field to the equator of the centred dipole.
#pragma once

#include "cgm/cgm_context.h"

#include <cmath>
#include <cstdint>

namespace kolve {

// Fill value of the CGM routines for a missing angle, coordinate or distance.
inline constexpr float cgm_fill = 999.99f;

// Largest number of steps a CGM trace may take.  A valid trace needs a few
// hundred (a few thousand at most near the dipole equator); the bound only
// stops traces that cannot end (non-finite or absurd inputs) and they end
// with fill values.
inline constexpr std::int32_t cgm_max_trace_steps = 100000;

// cgm_trace_degree: degree of the reference field used for a tracing step.
//   given     r, distance, Earth radii
//   returned  the integer part of (9/r + 1) + 0.5 in 32 bits, i.e. 10 at the
//             surface, 6 at 2, 2 at 10, held to 0..10 (the tables stop at
//             degree 10)
//   notes     below r = 9/9.5 the plain formula would ask for more; a NaN
//             distance gives 10
//   blocks    none
//   threads   safe
inline std::int32_t cgm_trace_degree(float r) {
  const float v = (9.0f / r + 1.0f) + 0.5f;
  if (!(v < 10.0f)) return 10;
  if (v < 0.0f) return 0;
  return static_cast<std::int32_t>(v);
}

// geocor: a geocentric point to CGM coordinates.
//   given     sla  geocentric latitude, degrees (above 999: a fill passed on)
//             slo  east longitude, degrees
//             rh   geocentric distance, Earth radii
//   returned  dla  dipole latitude of the point, degrees
//             dlo  dipole longitude of the point, degrees, 0..360
//             cla  CGM latitude, degrees
//             clo  CGM longitude, degrees, 0..360
//             pmi  dipole L value of the CGM latitude, rh / cos^2(cla), Earth
//                  radii
//   status    fill 999.99: sla > 999, or any non-finite input, fills all five
//             outputs.  A line that comes back to rh before reaching the
//             dipole equator (near the magnetic equator), a trace whose
//             position becomes non-finite, or one that exceeds
//             cgm_max_trace_steps fills cla, clo, pmi with dla, dlo valid.
//   notes     The field line is followed from the point (the tracing step,
//             degree falling with distance) until it crosses the dipole
//             equator (approached by halving the step to within 0.0001571
//             rad) or passes rh + 10 Earth radii; the CGM latitude is that of
//             the dipole line through the end point at distance rh, the CGM
//             longitude its dipole longitude, negative latitudes in the
//             southern dipole hemisphere.
//   context   field and frame of ctx; ctx.nm is overwritten during the trace and
//             restored before returning; ctx.ds3 written by the steps
//   threads   ctx belongs to one evaluation on one thread; the field and
//             frame it points at may be shared between threads
void geocor(CgmContext& ctx, float sla, float slo, float rh, float& dla, float& dlo, float& cla, float& clo,
            float& pmi);

}  // namespace kolve
