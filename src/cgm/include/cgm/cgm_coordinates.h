// CGM coordinates of a point and its conjugate point alone: the part of the
// CGM driver geocgm01 that converts the point and finds the other end of its
// field line, without footprints, poles, field components, angles or local
// time.
#pragma once

#include "records/onebased.h"

namespace kolve {

// Fills rows 1 to 5 of columns 1 and 2 of the CGM table exactly as geocgm01
// does for the same input (the same calls in the same order, so the same
// bits, fills and unit-7 warnings): geocentric latitude and east longitude,
// CGM latitude and longitude (degrees) and L value (Earth radii) of the
// point (column 1) and of its conjugate point (column 2, same altitude).
//   in      icor   1: geocentric to CGM; any other value: CGM to geocentric
//           iyear  year of the reference field (clamped to 1900..2015 by it)
//           hi     altitude of the point above the Earth's surface, km
//   in/out  dat    inputs dat(1,1), dat(2,1) for icor = 1, else dat(3,1),
//                  dat(4,1), folded into range in place as geocgm01 does
//                  (latitude 95 becomes 85, longitudes beyond +-360 move by
//                  360; a latitude above 999 is a fill and gives fills).
//                  Outputs, fill 999.99: rows 1 to 5 of columns 1 and 2 as
//                  in geocgm01 (L of 16 or more is 999.99 except column 2 on
//                  the low-latitude path, near the magnetic equator, where
//                  geolow gives the CGM coordinates and the conjugate
//                  position is rounded to hundredths of a degree).  Rows 6
//                  to 11 of columns 1 and 2 and all of columns 3 and 4 are
//                  set to their fill values (99999 for rows 6 and 8, 99.99
//                  for row 11, 999.99 otherwise): what geocgm01 computes
//                  there is not computed here.
// Sets blk::iyr.iyr = iyear and blk::nm.nm = 10 and leaves them so; the
// warnings of the conversions may go to message unit 7.
// Cost (300 km, 2010, one core; bench/bench_cgm_coordinates.cpp): two to
// four field-line traces, 0.25 to 0.55 ms a point against 10 to 15 ms for
// geocgm01 (30 to 45 times faster).  On the low-latitude path the cost is
// that of geolow, which builds a meridian table of up to 61 conversions
// (twice when the conjugate point needs it too): 12.8 ms against 15.7 ms.
// That table is what the coordinates there are interpolated from, so it
// cannot be skipped without changing them.
void cgm_coordinates(int icor, int iyear, float hi, Array2<float, 11, 4>& dat);

}  // namespace kolve
