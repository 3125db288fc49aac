#include "frames/spherical.h"

#include <cmath>

#include "frames/detail/angles.h"

namespace kolve {

void sphcar(float& r, float& teta, float& phi, float& x, float& y, float& z, int j) {
  if (j > 0) {
    const float rr = r, tt = teta, pp = phi;
    const float sq = rr * std::sin(tt);
    const float xo = sq * std::cos(pp);
    const float yo = sq * std::sin(pp);
    const float zo = rr * std::cos(tt);
    x = xo;
    y = yo;
    z = zo;
    return;
  }
  const float xi = x, yi = y, zi = z;
  float sq = xi * xi + yi * yi;
  const float ro = std::sqrt(zi * zi + sq);
  if (sq == 0.0f) {
    // On the polar axis the longitude is undefined: take 0.
    r = ro;
    phi = 0.0f;
    teta = (zi < 0.0f) ? kFramesPi : 0.0f;
    return;
  }
  sq = std::sqrt(sq);
  float po = std::atan2(yi, xi);
  const float to = std::atan2(sq, zi);
  // Longitudes in 0..2pi; a tiny negative arc tangent may give exactly 2pi.
  if (po < 0.0f) po = po + kFramesTwoPi;
  r = ro;
  teta = to;
  phi = po;
}

void bspcar(float teta, float phi, float br, float btet, float bphi, float& bx, float& by,
            float& bz) {
  const float s = std::sin(teta);
  const float c = std::cos(teta);
  const float sf = std::sin(phi);
  const float cf = std::cos(phi);
  // Horizontal part in the meridian plane, pointing away from the axis.
  const float be = br * s + btet * c;
  bx = be * cf - bphi * sf;
  by = be * sf + bphi * cf;
  bz = br * c - btet * s;
}

}  // namespace kolve
