// Field-line tracing in the built-in reference field: one step of a
// five-stage Runge-Kutta-Merson scheme along the unit field direction.
// Positions are geographic cartesian coordinates (x to longitude 0 on the
// equator, y to 90 E, z to the north pole), Earth radii.
#pragma once

#include "cgm/cgm_context.h"

namespace kolve {

// Advances (x, y, z) by one step along the field line through it.
//   x, y, z  in/out  position, Earth radii; replaced by the stepped position.
//   ds       in      signed step length, Earth radii (arc length about |ds|).
//                    ds > 0 moves against the field direction (upward from
//                    the northern magnetic hemisphere), ds < 0 along it.
// Sets ctx.ds3 = -ds/3 for right; evaluates the field of ctx to degree
// ctx.nm.  ds = 0 leaves the point unchanged.
void shag(CgmContext& ctx, float& x, float& y, float& z, float ds);

// Right-hand side of the field-line equation: ctx.ds3 times the unit vector
// of the reference field of ctx (degree ctx.nm) at (x, y, z) (Earth radii),
// in geographic cartesian components r1, r2, r3.
void right(CgmContext& ctx, float x, float y, float z, float& r1, float& r2, float& r3);

// Ends a trace on the distance target: from the last point (x1, y1, z1) on
// the near side of target, at distance r_before, one step of ds shortened in
// the proportion |target - r_before| / (|target - r_before| + |target -
// r_after|), r_after being the distance of the point past target.  The
// field line is nearly straight over one step, so this lands close to
// target.  When both differences are zero nothing moves.
//   given     target, r_before, r_after (Earth radii); ds, the step that
//             went past target
//   returned  ds, the shortened step; (x1, y1, z1), the landed point
//   context   as shag (writes ctx.ds3, reads the field and ctx.nm)
void land_on_distance(CgmContext& ctx, float target, float r_before, float r_after, float& ds, float& x1, float& y1,
                      float& z1);

}  // namespace kolve
