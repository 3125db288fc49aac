// Conversion between the spherical and the cartesian form of a point or of a
// vector.  The polar axis is +z and longitude counts from +x toward +y, so the
// routines serve any right-handed frame (geographic, dipole, ...).  All
// arithmetic is 32-bit; angles are radians.
#pragma once

namespace kolve {

// Converts a position between spherical and cartesian form.
//   j > 0:  in  r (any length unit), teta (colatitude from +z, rad),
//               phi (longitude from +x toward +y, rad);
//           out x, y, z (unit of r).
//   j <= 0: in  x, y, z;  out r, teta (0..pi), phi (0..2pi).
//           On the z axis (x = y = 0) phi = 0 and teta = 0, or pi when z < 0.
// The arguments that are not outputs of the chosen direction are left as they
// are.  Inputs are read before any output is written, so an argument may be
// passed for an input and an output at once.
void sphcar(float& r, float& teta, float& phi, float& x, float& y, float& z, int j);

// Cartesian components bx, by, bz of a vector given by its spherical
// components at the point (teta, phi) (rad): br along the outward radius,
// btet along increasing colatitude, bphi along increasing longitude.
void bspcar(float teta, float phi, float br, float btet, float bphi, float& bx, float& by,
            float& bz);

}  // namespace kolve
