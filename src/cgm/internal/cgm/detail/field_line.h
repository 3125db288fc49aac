// Field-line tracing in the built-in reference field: one step of a
// five-stage Runge-Kutta-Merson scheme along the unit field direction.
// Positions are geographic cartesian coordinates (x to longitude 0 on the
// equator, y to 90 E, z to the north pole), Earth radii.
#pragma once

namespace kolve {

// Advances (x, y, z) by one step along the field line through it.
//   x, y, z  in/out  position, Earth radii; replaced by the stepped position.
//   ds       in      signed step length, Earth radii (arc length about |ds|).
//                    ds > 0 moves against the field direction (upward from
//                    the northern magnetic hemisphere), ds < 0 along it.
// Sets blk::a5.ds3 = -ds/3 for right; evaluates the field for year
// blk::iyr.iyr and degree blk::nm.nm.  ds = 0 leaves the point unchanged.
void shag(float& x, float& y, float& z, float ds);

// Right-hand side of the field-line equation: blk::a5.ds3 times the unit
// vector of the reference field at (x, y, z) (Earth radii), in geographic
// cartesian components r1, r2, r3.  Year blk::iyr.iyr, degree blk::nm.nm.
void right(float x, float y, float z, float& r1, float& r2, float& r3);

}  // namespace kolve
