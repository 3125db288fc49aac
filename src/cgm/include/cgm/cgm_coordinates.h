// CGM coordinates of a point and its conjugate point alone: the part of the
// CGM driver geocgm01 that converts the point and finds the other end of its
// field line, without footprints, poles, field components, angles or local
// time.
#pragma once

#include "cgm/cgm_context.h"
#include "cgm/geolow.h"

#include "base/onebased.h"

namespace kolve {

// cgm_coordinates: rows 1 to 5 of columns 1 and 2 of geocgm01's table, by
// the same calls in the same order.
//   given     icor   1: geocentric to CGM; any other value: CGM to geocentric
//             ctx    the year of the reference field and the dipole is that of
//                    ctx (its field and frame)
//             hi     altitude of the point above the Earth's surface, km
//             dat    inputs as for geocgm01: dat(1,1), dat(2,1) for
//                    icor = 1, else dat(3,1), dat(4,1), folded into range
//                    in place as there
//   returned  dat    rows 1 to 5 of columns 1 (the point) and 2 (its
//                    conjugate point, same altitude): geocentric latitude
//                    and east longitude, CGM latitude and longitude
//                    (degrees) and L value (Earth radii), the same bits as
//                    geocgm01 gives for the same input; rows 6 to 11 of
//                    columns 1 and 2 and all of columns 3 and 4 are set to
//                    their fill values (99999 for rows 6 and 8, 99.99 for
//                    row 11, 999.99 otherwise): not computed here
//   status    fills as geocgm01 (999.99 for a missing coordinate or an L of
//             16 or more, except column 2 on the low-latitude path; a
//             latitude above 999 or not a number gives fills); the same
//             events to ctx.diagnostics as the conversions of geocgm01
//   notes     cost (300 km, 2010, one core; bench/bench_cgm_coordinates.cpp):
//             two to four field-line traces, 0.25 to 0.55 ms a point
//             against 9 to 16 ms for geocgm01.  On the low-latitude path,
//             near the magnetic equator, the cost is that of geolow, which
//             builds a meridian table of up to 61 conversions for the point
//             and, when the conjugate point needs it too, another on the
//             conjugate's meridian: about 12 ms for a point on a new
//             meridian, as geocgm01.  The coordinates there are
//             interpolated from that table and the gap edges decide the
//             fills, so no entry can be skipped; instead the meridian part
//             of geolow is kept for the last 8 meridians of the cache
//             (a LowLatitudeCache), exactly keyed.  A point on a kept
//             meridian costs its own line, plus the conjugate's table when
//             that meridian is not kept: 2.6 ms a point along a meridian
//             from 30 S to 30 N, 0.8 ms for the same point again.  Uniform
//             random points on the sphere: 1.1 ms a point against 9.2 ms.
//   context   as geocgm01; low, when given, keeps the meridian tables of the
//             low-latitude path between calls (LowLatitudeCache, cgm/geolow.h);
//             without it they are built for the call
//   threads   ctx belongs to one evaluation on one thread; the field and
//             frame it points at may be shared between threads
void cgm_coordinates(CgmContext& ctx, int icor, float hi, Array2<float, 11, 4>& dat,
                     LowLatitudeCache* low = nullptr);

}  // namespace kolve
