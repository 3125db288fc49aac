// Field synthesis of the current coefficient set: one body behind feldg,
// feldc and feldi.
#include "igrf/field_synthesis.h"

#include <cmath>
#include <limits>

#include "igrf/blocks.h"

namespace kolve {

namespace {

// Where the shared body is entered.
enum class Entry { geodetic, cartesian, inverse };

// The recursion over the degrees, from the highest down, in the inverse
// coordinates xi.  h(n^2+1 .. n^2+2n+1) start as the coefficients of the
// highest degree n; each level folds the coefficients of one degree lower
// into the derivatives of the level above.  The first pass (k = 1) ends
// with h(1), the second (k = 3) one level higher, rewriting h(2) to h(4);
// h(1) to h(4) then give the potential and its gradient at the point.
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
  for (int i = ihmax; i <= last; ++i) h(i) = g(i);

  for (int k = 1; k <= 3; k += 2) {
    int i = imax;
    int ih = ihmax;
    do {
      const int il = ih - i;
      const float f = 2.0f / static_cast<float>(i - k + 2);
      const float x = xi(1) * f;
      const float y = xi(2) * f;
      const float z = xi(3) * (f + f);
      i = i - 2;
      if (i >= 3) {
        for (int m = 3; m <= i; m += 2) {
          h(il + m + 1) = ((g(il + m + 1) + z * h(ih + m + 1)) +
                           x * (h(ih + m + 3) - h(ih + m - 1))) -
                          y * (h(ih + m + 2) + h(ih + m - 2));
          h(il + m) = ((g(il + m) + z * h(ih + m)) + x * (h(ih + m + 2) - h(ih + m - 2))) +
                      y * (h(ih + m + 3) + h(ih + m - 1));
        }
      }
      if (i >= 1) {
        h(il + 2) = ((g(il + 2) + z * h(ih + 2)) + x * h(ih + 4)) - y * (h(ih + 3) + h(ih));
        h(il + 1) = ((g(il + 1) + z * h(ih + 1)) + y * h(ih + 4)) + x * (h(ih + 3) - h(ih));
      }
      h(il) = (g(il) + z * h(ih)) + 2.0f * (x * h(ih + 1) + y * h(ih + 2));
      ih = il;
    } while (i >= k);
  }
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
