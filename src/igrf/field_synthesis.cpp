// Field synthesis of the current coefficient set: one body behind feldg,
// feldc and feldi.
#include "igrf/field_synthesis.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "igrf/blocks.h"

namespace kolve {

namespace {

#if defined(__GNUC__)
typedef float v4 __attribute__((vector_size(16)));
inline v4 load4(const float* p) {
  v4 r;
  std::memcpy(&r, p, sizeof r);
  return r;
}
inline void store4(float* p, v4 v) { std::memcpy(p, &v, sizeof v); }
inline v4 swap_pairs(v4 v) { return __builtin_shufflevector(v, v, 1, 0, 3, 2); }
#endif

// One level of the recursion: from the level starting at h(ih) (the degree
// above, i + 2 values) to the level starting at h(il), il = ih - i, with the
// scaled inverse coordinates x, y, z of this level.  w is the work array,
// w[j - 1] = h(j); gq the scaled coefficients likewise.
//
// Within a level no position written is read again, so the order of the
// statements is free; the sums are grouped as written, which fixes the
// 32-bit results.
inline void level(float* w, const float* gq, int ih, int i, float x, float y, float z) {
  const int il = ih - i;
  // H(j) = h(ih + j), O(j) = h(il + j), G(j) = g(il + j).
  const float* up = w + (ih - 1);
  float* out = w + (il - 1);
  const float* gl = gq + (il - 1);
  i = i - 2;
  if (i >= 3) {
    int m = 3;
#if defined(__GNUC__)
    // Two orders per step: positions il+m .. il+m+3 as one 4-lane vector,
    // lanes alternately the terms il+m and il+m+1 of the statements below.
    // Each lane does exactly the operations of the scalar statement, in the
    // same order (the subtraction of the y term as the addition of its
    // negation, which is exact), so the results are the same bits.
    for (; m + 2 <= i; m += 4) {
      const v4 c0 = load4(up + m);       // H(m .. m+3)
      const v4 cp2 = load4(up + m + 2);  // H(m+2 .. m+5)
      const v4 cm2 = load4(up + m - 2);  // H(m-2 .. m+1)
      const v4 gg = load4(gl + m);
      const v4 c = (gg + z * c0) + x * (cp2 - cm2);
      // H(m+3)+H(m-1), H(m+2)+H(m-2), H(m+5)+H(m+1), H(m+4)+H(m)
      const v4 yy = swap_pairs(cp2) + swap_pairs(cm2);
      const v4 sign = {1.0f, -1.0f, 1.0f, -1.0f};
      store4(out + m, c + (y * yy) * sign);
    }
#endif
    for (; m <= i; m += 2) {
      out[m + 1] = ((gl[m + 1] + z * up[m + 1]) + x * (up[m + 3] - up[m - 1])) -
                   y * (up[m + 2] + up[m - 2]);
      out[m] = ((gl[m] + z * up[m]) + x * (up[m + 2] - up[m - 2])) + y * (up[m + 3] + up[m - 1]);
    }
  }
  if (i >= 1) {
    out[2] = ((gl[2] + z * up[2]) + x * up[4]) - y * (up[3] + up[0]);
    out[1] = ((gl[1] + z * up[1]) + y * up[4]) + x * (up[3] - up[0]);
  }
  out[0] = (gl[0] + z * up[0]) + 2.0f * (x * up[1] + y * up[2]);
}

// The recursion over the degrees, from the highest down, in the inverse
// coordinates xi.  h(n^2+1 .. n^2+2n+1) start as the coefficients of the
// highest degree n; each level folds the coefficients of one degree lower
// into the derivatives of the level above.  Two passes run from the top
// level, the first (k = 1) down to h(1), the second (k = 3) one level less
// far, to h(2) .. h(4); h(1) to h(4) then give the potential and its
// gradient at the point.
//
// The second pass reads only the top level and its own results, so the two
// passes are independent: they are run side by side, level by level (which
// lets the processor overlap them), the first in a private array whose only
// surviving value is h(1).  The contents of h come out as with the passes
// run one after the other.
// Returns false (and fills h(1..4) with NaN) for a degree outside 2..13.
bool recursion() {
  Array1<float, 196>& h = blk::igrf2.h;
  const Array1<float, 196>& g = blk::model.g;
  const Array1<float, 3>& xi = blk::igrf2.xi;
  const int n = blk::model.nmax;
  if (n < 2 || n > 13) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int i = 1; i <= 4; ++i) h(i) = nan;
    return false;
  }

  const int ihmax = n * n + 1;
  const int last = ihmax + n + n;
  const int imax = n + n - 1;
  float w1[196];  // work array of the first pass
  for (int i = ihmax; i <= last; ++i) {
    h(i) = g(i);
    w1[i - 1] = g(i);
  }
  const float xi1 = xi(1), xi2 = xi(2), xi3 = xi(3);
  // Level by level; i is 2 d - 1 for the level of degree d above, ih its
  // first position.  Pass 1 runs down to i = 1, pass 2 to i = 3.
  for (int i = imax, ih = ihmax; i >= 1; ih -= i, i -= 2) {
    const float f1 = 2.0f / static_cast<float>(i - 1 + 2);
    level(w1, g.data(), ih, i, xi1 * f1, xi2 * f1, xi3 * (f1 + f1));
    if (i >= 3) {
      const float f3 = 2.0f / static_cast<float>(i - 3 + 2);
      level(h.data(), g.data(), ih, i, xi1 * f3, xi2 * f3, xi3 * (f3 + f3));
    }
  }
  h(1) = w1[0];
  return true;
}

struct Field {
  float bxxx, byyy, bzzz;
};

// Position (xxx, yyy, zzz) in reference radii: inverse coordinates,
// recursion, and the cartesian field -grad V.
Field cartesian_field(float xxx, float yyy, float zzz) {
  Array1<float, 3>& xi = blk::igrf2.xi;
  const float rq = 1.0f / ((xxx * xxx + yyy * yyy) + zzz * zzz);
  xi(1) = xxx * rq;
  xi(2) = yyy * rq;
  xi(3) = zzz * rq;
  if (!recursion()) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return {nan, nan, nan};
  }
  const Array1<float, 196>& h = blk::igrf2.h;
  const float s = 0.5f * h(1) + 2.0f * ((h(2) * xi(3) + h(3) * xi(1)) + h(4) * xi(2));
  const float t = (rq + rq) * std::sqrt(rq);
  return {t * (h(3) - s * xxx), t * (h(4) - s * yyy), t * (h(2) - s * zzz)};
}

}  // namespace

void feldg(float glat, float glon, float alt, float& bnorth, float& beast, float& bdown,
           float& babs) {
  const igrf1& c = blk::igrf1;
  // Geodetic to geocentric cartesian on the reference ellipsoid.
  const float rlat = c.umr * glat;
  const float ct = std::sin(rlat);
  const float st = std::cos(rlat);
  const float d = std::sqrt(c.aquad - ((c.aquad - c.bquad) * ct) * ct);
  const float rlon = c.umr * glon;
  const float cp = std::cos(rlon);
  const float sp = std::sin(rlon);
  const float zzz = ((alt + c.bquad / d) * ct) / c.era;
  const float rho = ((alt + c.aquad / d) * st) / c.era;
  const float xxx = rho * cp;
  const float yyy = rho * sp;

  const Field b = cartesian_field(xxx, yyy, zzz);

  // Into the local frame of the geodetic latitude.
  babs = std::sqrt((b.bxxx * b.bxxx + b.byyy * b.byyy) + b.bzzz * b.bzzz);
  beast = b.byyy * cp - b.bxxx * sp;
  const float brho = b.byyy * sp + b.bxxx * cp;
  bnorth = b.bzzz * st - brho * ct;
  bdown = (-(b.bzzz * ct)) - brho * st;
}

void feldc(const Array1<float, 3>& v, Array1<float, 3>& b) {
  const Field f = cartesian_field(v(1), v(2), v(3));
  b(1) = f.bxxx;
  b(2) = f.byyy;
  b(3) = f.bzzz;
}

void feldi() { recursion(); }

}  // namespace kolve
