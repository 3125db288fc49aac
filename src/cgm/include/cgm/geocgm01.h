// Corrected geomagnetic (CGM) coordinate driver: a point, its conjugate
// point and the footprints of both field lines, with field components,
// angles, magnetic local midnight and the CGM poles.
#pragma once

#include "cgm/cgm_context.h"

#include "base/onebased.h"

namespace kolve {

// geocgm01: the 11 by 4 table of a point and its related points.
//   given     icor   1: geocentric to CGM; any other value: CGM to geocentric
//             ctx    the year of the reference field and the dipole is that of
//                    ctx (its field and frame)
//             hi     altitude of the point above the Earth's surface, km
//             dat    inputs: dat(1,1), dat(2,1) for icor = 1, else dat(3,1),
//                    dat(4,1).  Latitudes above 90 or below -90 in rows 1
//                    and 3 of column 1 are folded back (95 becomes 85),
//                    longitudes beyond +-360 in rows 2 and 4 are moved by
//                    360, in place, whatever icor says.
//   returned  dat    dat(i, j), quantity i of point j:
//                    points j: 1 the given point at altitude hi; 2 its
//                      conjugate point (other end of its field line, same
//                      altitude); 3 and 4 the footprints of the field lines
//                      of points 1 and 2 on the Earth's surface (1 Earth
//                      radius)
//                    quantities i (fill): 1 geocentric latitude, degrees
//                      (999.99); 2 east longitude, degrees (999.99); 3 CGM
//                      latitude (999.99); 4 CGM longitude (999.99); 5 L
//                      value (apex distance), Earth radii, columns 3 and 4
//                      copies of 1 and 2 (999.99, also for values of 16 or
//                      more except column 2 on the low-latitude path); 6
//                      horizontal intensity, nT (99999); 7 declination,
//                      degrees (999.99); 8 vertical intensity, nT, downward
//                      (99999); 9 overlap angle, degrees (999.99); 10
//                      azimuth of the CGM pole, degrees (999.99); 11
//                      universal time of magnetic local midnight, hours
//                      (99.99)
//             pla, plo  geocentric latitude and east longitude of the CGM
//                    pole of each column's hemisphere (at the column's
//                    distance), degrees
//   status    fills as listed per quantity.  A latitude above 999 is a fill
//             and is kept (all results are fills); a latitude that is not a
//             number gives the same fills (a CGM one is then replaced by
//             999.99).  The warnings of the conversions are events
//             reported to ctx.diagnostics.
//   notes     Near the magnetic equator, where geocor has no answer, geolow
//             gives the CGM coordinates and the conjugate point, whose
//             position is rounded to hundredths of a degree (halfway cases
//             away from zero).  With hi = 0 (or below), or when point 1 has
//             no CGM latitude, no footprints are computed: rows 1 to 4 of
//             columns 3 and 4 hold 999.99, and their poles are those of the
//             hemispheres of points 1 and 2 (a fill counting as north) at
//             the surface, or at the point's distance when hi is below 0.
//   context   field and frame of ctx for the year ctx.iyr; sets ctx.nm = 10 and
//             leaves it so; ctx.circle and ctx.ds3 through the routines it
//             calls
//   threads   ctx belongs to one evaluation on one thread; the field and
//             frame it points at may be shared between threads
void geocgm01(CgmContext& ctx, int icor, float hi, Array2<float, 11, 4>& dat, Array1<float, 4>& pla,
              Array1<float, 4>& plo);

}  // namespace kolve
