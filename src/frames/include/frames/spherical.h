// Conversion between the spherical and the cartesian form of a point or of a
// vector.  The polar axis is +z and longitude counts from +x toward +y, so the
// routines serve any right-handed frame (geographic, dipole, ...).  All
// arithmetic is 32-bit; angles are radians.
#pragma once

namespace kolve {

// sphcar: a position between spherical and cartesian form.
//   given     j > 0:  r (any length unit), teta (colatitude from +z, rad),
//                     phi (longitude from +x toward +y, rad)
//             j <= 0: x, y, z
//   returned  j > 0:  x, y, z (unit of r)
//             j <= 0: r, teta (0..pi), phi (0..2pi)
//   notes     on the z axis (x = y = 0) phi = 0 and teta = 0, or pi when
//             z < 0.  The arguments that are not outputs of the chosen
//             direction are left as they are.  Inputs are read before any
//             output is written, so an argument may be passed for an input
//             and an output at once.
//   blocks    none
//   threads   safe
void sphcar(float& r, float& teta, float& phi, float& x, float& y, float& z, int j);

// bspcar: cartesian components of a vector given by its spherical
// components.
//   given     teta, phi  the point, rad
//             br         component along the outward radius
//             btet       component along increasing colatitude
//             bphi       component along increasing longitude
//   returned  bx, by, bz
//   blocks    none
//   threads   safe
void bspcar(float teta, float phi, float br, float btet, float bphi, float& bx, float& by,
            float& bz);

}  // namespace kolve
