// Field synthesis: the main field of the current coefficient set (prepared
// by feldcof) at one point, as the negative gradient of the spherical-
// harmonic potential.  The potential's derivatives are built by a recursion
// in cartesian inverse coordinates (the point reflected in the unit sphere),
// without Legendre functions.  All arithmetic is 32-bit.  Field values are
// in Gauss.
//
// One body, three entry points.  Each leaves in blk::igrf2 the inverse
// coordinates xi (feldg, feldc) and the recursion array h; h(1) to h(4) are
// the four values from which the field at the point follows.
//
// The current set must have a degree from 2 to 13 (feldcof guarantees it).
// With any other degree in blk::model.nmax (no set prepared yet, or a set
// written by hand) the entry points set h(1) to h(4) and every field output
// to NaN instead of running the recursion.
#pragma once

#include "records/onebased.h"

namespace kolve {

// Field at a geodetic point.
//   glat    geodetic latitude, degrees, north positive
//   glon    longitude, degrees east (any value)
//   alt     height above the reference ellipsoid, km
//   bnorth, beast, bdown  output: components toward geodetic north, east and
//           down (along the inward ellipsoid normal), Gauss
//   babs    output: field strength, Gauss
void feldg(float glat, float glon, float alt, float& bnorth, float& beast, float& bdown,
           float& babs);

// Field at a geocentric cartesian point.
//   v  position (x toward 0N 0E, y toward 0N 90E, z toward the north pole),
//      in units of the reference radius blk::igrf1.era
//   b  output: field components along x, y, z, Gauss (b may be v)
void feldc(const Array1<float, 3>& v, Array1<float, 3>& b);

}  // namespace kolve
