// Field synthesis: the main field of the current coefficient set (prepared
// by feldcof) at one point, as the negative gradient of the spherical-
// harmonic potential.  The potential's derivatives are built by a recursion
// in cartesian inverse coordinates (the point reflected in the unit sphere),
// without Legendre functions.  All arithmetic is 32-bit.  Field values are
// in Gauss.
//
// One body behind both entry points.  Each leaves in the work area igrf2 the
// inverse coordinates xi and the recursion array h; h(1) to h(4) are the
// four values from which the field at the point follows.
//
// Legacy entry points on the calling thread's blocks; FieldModel::field
// (mainfield/model.h) gives the same values on a model value.
#pragma once

#include "base/onebased.h"

namespace kolve {

// feldg: the field at a geodetic point.
//   given     glat    geodetic latitude, degrees, north positive
//             glon    longitude, degrees east (any value)
//             alt     height above the reference ellipsoid, km
//   returned  bnorth, beast, bdown  components toward geodetic north, east
//                     and down (along the inward ellipsoid normal), Gauss
//             babs    field strength, Gauss
//   status    the current set must have a degree from 2 to 13 (feldcof
//             guarantees it); with any other degree in model.nmax (no set
//             prepared yet, or a set written by hand) h(1) to h(4) and every
//             output are NaN instead of running the recursion
//   blocks    reads igrf1, model; writes igrf2 (xi, h)
//   threads   per-thread blocks
void feldg(float glat, float glon, float alt, float& bnorth, float& beast, float& bdown,
           float& babs);

// feldc: the field at a geocentric cartesian point.
//   given     v  position (x toward 0N 0E, y toward 0N 90E, z toward the
//                north pole), in units of the reference radius igrf1.era
//   returned  b  field components along x, y, z, Gauss (b may be v)
//   status    NaN as feldg
//   blocks    reads model; writes igrf2 (xi, h)
//   threads   per-thread blocks
void feldc(const Array1<float, 3>& v, Array1<float, 3>& b);

}  // namespace kolve
