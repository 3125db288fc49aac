// Runge-Kutta-Merson step along a field line of the reference field.
#include "cgm/detail/field_line.h"

#include <cmath>

#include "cgm/cgm_context.h"
#include "refield/reference_field.h"
#include "frames/spherical.h"

namespace kolve {

void right(CgmContext& ctx, float x, float y, float z, float& r1, float& r2, float& r3) {
  float r = 0.0f;
  float t = 0.0f;
  float f = 0.0f;
  sphcar(r, t, f, x, y, z, -1);
  // The cosines and sines of t and f serve both the field synthesis and the
  // turn of the spherical components into cartesian ones (the same values
  // either would compute).
  const float c = std::cos(t);
  const float s = std::sin(t);
  const float cf = std::cos(f);
  const float sf = std::sin(f);
  float br = 0.0f;
  float bt = 0.0f;
  float bf = 0.0f;
  ctx.reference_field().field_trig(ctx.nm, r, c, s, cf, sf, br, bt, bf);
  // Spherical to cartesian: the horizontal part in the meridian plane,
  // pointing away from the axis, then turned to the longitude.
  const float be = br * s + bt * c;
  const float bx = be * cf - bf * sf;
  const float by = be * sf + bf * cf;
  const float bz = br * c - bt * s;
  const float b = ctx.ds3 / std::sqrt((bx * bx + by * by) + bz * bz);
  r1 = bx * b;
  r2 = by * b;
  r3 = bz * b;
}

void shag(CgmContext& ctx, float& x, float& y, float& z, float ds) {
  // Each stage result is h/3 times the unit field direction, h = -ds.
  ctx.ds3 = -(ds / 3.0f);
  float r11, r12, r13, r21, r22, r23, r31, r32, r33, r41, r42, r43, r51, r52, r53;
  right(ctx, x, y, z, r11, r12, r13);
  right(ctx, x + r11, y + r12, z + r13, r21, r22, r23);
  right(ctx, x + 0.5f * (r11 + r21), y + 0.5f * (r12 + r22), z + 0.5f * (r13 + r23), r31, r32, r33);
  right(ctx, x + 0.375f * (r11 + 3.0f * r31), y + 0.375f * (r12 + 3.0f * r32),
        z + 0.375f * (r13 + 3.0f * r33), r41, r42, r43);
  right(ctx, x + 1.5f * ((r11 - 3.0f * r31) + 4.0f * r41), y + 1.5f * ((r12 - 3.0f * r32) + 4.0f * r42),
        z + 1.5f * ((r13 - 3.0f * r33) + 4.0f * r43), r51, r52, r53);
  x = x + 0.5f * ((r11 + 4.0f * r41) + r51);
  y = y + 0.5f * ((r12 + 4.0f * r42) + r52);
  z = z + 0.5f * ((r13 + 4.0f * r43) + r53);
}

void land_on_distance(CgmContext& ctx, float target, float r_before, float r_after, float& ds, float& x1, float& y1,
                      float& z1) {
  // |a - b| = |b - a| exactly in floating point, so the order of each
  // difference does not matter.
  const float dr1 = std::fabs(target - r_before);
  const float dr0 = std::fabs(target - r_after);
  const float dr10 = dr1 + dr0;
  if (dr10 != 0.0f) {
    ds = ds * (dr1 / dr10);
    shag(ctx, x1, y1, z1, ds);
  }
}

}  // namespace kolve
