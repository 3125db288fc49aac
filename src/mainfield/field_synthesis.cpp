// Field synthesis of a prepared coefficient set: one body behind feldg,
// feldc and feldi.
//
// The main field of a set at one point, as the negative gradient of the
// spherical-harmonic potential.  The potential's derivatives are built by a
// recursion in cartesian inverse coordinates (the point reflected in the
// unit sphere), without Legendre functions.  All arithmetic is 32-bit.
// Field values are in Gauss.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "base/simd_form.h"
#include "mainfield/detail/core.h"
#include "mainfield/detail/field_recursion.h"

namespace kolve {

// The recursion over the degrees, from the highest down, in the inverse
// coordinates xi.  h(n^2+1 .. n^2+2n+1) start as the coefficients of the
// highest degree n; each level folds the coefficients of one degree lower
// into the derivatives of the level above, with
//   f = 2 / (i - k + 2),  x = xi(1) f,  y = xi(2) f,  z = xi(3) (f + f)
// (i = 2d - 1 for the level of degree d above).  Two passes run from the
// top level, the first (k = 1) down to h(1), the second (k = 3) one level
// less far, rewriting h(2) .. h(4); h(1) to h(4) then give the potential
// and its gradient at the point.
//
// Within a level no position written is read again, so the statements of a
// level may run in any order; the sums are grouped as written, which fixes
// the 32-bit results.
//
// The plain form, the two passes one after the other on h itself.
void field_recursion_plain(int n, const Array1<float, 196>& g, const Array1<float, 3>& xi,
                           Array1<float, 196>& h) {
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
}

namespace {

#if defined(__GNUC__) && !defined(KOLVE_PLAIN_SYNTHESIS)
// The same recursion with 4-lane vectors (GNU vector extensions; define
// KOLVE_PLAIN_SYNTHESIS to build the plain form instead).
//
// The second pass reads only the top level and its own results, so the two
// passes are independent and run side by side in one work array w holding
// both: w[2 (j-1) + p] is position j of pass p (0: k = 1, 1: k = 3).  One
// vector step computes two positions of both passes, lanes
//   {pass 1 at il+m, pass 2 at il+m, pass 1 at il+m+1, pass 2 at il+m+1}.
// Every lane does exactly the operations of the plain statement, in the same
// order (the subtraction of the y term as the addition of its negation,
// which is exact; a constant quotient folded at compile time, which rounds
// as the division at run time), so each value comes out with the same bits.
// The one exception is a NaN (from infinite or NaN inputs): where the y term
// is NaN the negation flips its sign bit, so the result may be a NaN of the
// other sign than the subtraction gives.  It is a NaN either way.
// At the end h receives pass 2 everywhere but h(1), which only pass 1
// reaches: the contents of h are those of the plain form.
typedef float v4 __attribute__((vector_size(16)));
typedef float v2 __attribute__((vector_size(8)));
typedef std::int32_t v4i __attribute__((vector_size(16)));

inline v4 load4(const float* p) {
  v4 r;
  std::memcpy(&r, p, sizeof r);
  return r;
}
inline void store4(float* p, v4 v) { std::memcpy(p, &v, sizeof v); }
inline v2 load2(const float* p) {
  v2 r;
  std::memcpy(&r, p, sizeof r);
  return r;
}
inline void store2(float* p, v2 v) { std::memcpy(p, &v, sizeof v); }
inline v4 swap_halves(v4 v) { return __builtin_shufflevector(v, v, 2, 3, 0, 1); }
// Lanes 2 and 3 negated (sign bit flipped), lanes 0 and 1 unchanged.
inline v4 negate_upper(v4 v) {
  const v4i mask = {0, 0, INT32_MIN, INT32_MIN};
  return reinterpret_cast<v4>(reinterpret_cast<v4i>(v) ^ mask);
}

// f of both passes for the level i, as {f1, f3, f1, f3}, indexed by
// (i - 1) / 2.  Pass 2 has no level i = 1: its lanes hold 0 there, and the
// values they produce are never used.
constexpr v4 level_factors(int i) {
  const float f1 = 2.0f / static_cast<float>(i - 1 + 2);
  const float f3 = i >= 3 ? 2.0f / static_cast<float>(i - 3 + 2) : 0.0f;
  return v4{f1, f3, f1, f3};
}
constexpr v4 kLevelFactors[13] = {
    level_factors(1),  level_factors(3),  level_factors(5),  level_factors(7),
    level_factors(9),  level_factors(11), level_factors(13), level_factors(15),
    level_factors(17), level_factors(19), level_factors(21), level_factors(23),
    level_factors(25)};

void recursion_4lane(int n, const Array1<float, 196>& g, const Array1<float, 3>& xi,
                     Array1<float, 196>& h) {
  const int ihmax = n * n + 1;
  const int last = ihmax + n + n;
  const int imax = n + n - 1;
  // w[2 (j-1) + p]: position j of pass p (0: k = 1, 1: k = 3).
  alignas(16) float w[2 * 196 + 8];
  const float* gq = g.data();
  int j = ihmax;
  for (; j + 3 <= last; j += 4) {
    const v4 t = load4(gq + (j - 1));
    store4(w + 2 * (j - 1), __builtin_shufflevector(t, t, 0, 0, 1, 1));
    store4(w + 2 * (j - 1) + 4, __builtin_shufflevector(t, t, 2, 2, 3, 3));
  }
  for (; j <= last; ++j) {
    w[2 * (j - 1)] = gq[j - 1];
    w[2 * (j - 1) + 1] = gq[j - 1];
  }
  const float xi1 = xi(1), xi2 = xi(2), xi3 = xi(3);
  // Level by level; i is 2 d - 1 for the level of degree d above, ih its
  // first position.  Pass 1 runs down to i = 1, pass 2 to i = 3.
  for (int i = imax, ih = ihmax; i >= 1; ih -= i, i -= 2) {
    // f = 2 / (i - k + 2) of both passes (twice), 0 where pass 2 has ended.
    const v4 f = kLevelFactors[(i - 1) / 2];
    const v4 x4 = xi1 * f, y4 = xi2 * f, z4 = xi3 * (f + f);
    const v2 x2 = {x4[0], x4[1]}, y2 = {y4[0], y4[1]}, z2 = {z4[0], z4[1]};
    const int il = ih - i;
    const float* up = w + 2 * (ih - 1);  // up + 2 j: position ih + j, both passes
    float* out = w + 2 * (il - 1);
    const float* gl = gq + (il - 1);
    const int ia = i - 2;
    for (int m = 3; m <= ia; m += 2) {
      // H(j) = position ih + j of both passes, two positions per vector.
      const v4 c0 = load4(up + 2 * m);         // H(m), H(m+1)
      const v4 cp2 = load4(up + 2 * (m + 2));  // H(m+2), H(m+3)
      const v4 cm2 = load4(up + 2 * (m - 2));  // H(m-2), H(m-1)
      const v2 g01 = load2(gl + m);
      const v4 gg = __builtin_shufflevector(g01, g01, 0, 0, 1, 1);
      const v4 c = (gg + z4 * c0) + x4 * (cp2 - cm2);
      // At il+m: H(m+3) + H(m-1), added; at il+m+1: H(m+2) + H(m-2), subtracted
      // (the sums of both, then the halves swapped).
      const v4 yy = swap_halves(cp2 + cm2);
      store4(out + 2 * m, c + negate_upper(y4 * yy));
    }
    const v2 u0 = load2(up), u1 = load2(up + 2), u2 = load2(up + 4);
    if (ia >= 1) {
      const v2 u3 = load2(up + 6), u4 = load2(up + 8);
      const v2 o2 = ((gl[2] + z2 * u2) + x2 * u4) - y2 * (u3 + u0);
      const v2 o1 = ((gl[1] + z2 * u1) + y2 * u4) + x2 * (u3 - u0);
      // One store for both positions, so the next level's 4-wide load of
      // them is served straight from it.
      store4(out + 2, __builtin_shufflevector(o1, o2, 0, 1, 2, 3));
    }
    store2(out, (gl[0] + z2 * u0) + 2.0f * (x2 * u1 + y2 * u2));
  }
  // h: pass 2 everywhere but h(1), which only pass 1 reaches.
  j = 1;
  for (; j + 3 <= last; j += 4) {
    const v4 a = load4(w + 2 * (j - 1)), b = load4(w + 2 * (j - 1) + 4);
    store4(h.data() + (j - 1), __builtin_shufflevector(a, b, 1, 3, 5, 7));
  }
  for (; j <= last; ++j) h(j) = w[2 * (j - 1) + 1];
  h(1) = w[0];
}

// The same recursion with 8-lane vectors, for processors with AVX2.  The
// arithmetic is plain AVX (no fused multiply-add: -ffp-contract=off, and
// the target does not enable FMA), so every lane still rounds each product
// and each sum on its own, exactly as above.  One vector holds two order
// pairs of both passes, {pair m | pair m+2} in the layout of w (pair m:
// positions m and m+1).
//
// The level of i writes its pairs 3 .. i-2 in chunks of two pairs from pair
// 3 on, a lone last pair as a half chunk; the level below (i-2) reads them
// in the very same chunks, so every load of a chunk meets exactly one
// earlier store of the same size and is served from it without a stall.
// The neighbours m-2 and m+2 of a chunk are put together from the chunks
// already in registers.  The top level is written in the same pieces.
//
// For degree 13, the degree of the published models, the body is built
// with the degree fixed, so that the compiler unrolls every loop.
typedef float v8 __attribute__((vector_size(32)));
typedef std::int32_t v8i __attribute__((vector_size(32)));

#define KOLVE_AVX_INLINE __attribute__((target("avx2"), always_inline)) inline
KOLVE_AVX_INLINE v8 load8(const float* p) {
  v8 r;
  std::memcpy(&r, p, sizeof r);
  return r;
}
KOLVE_AVX_INLINE void store8(float* p, v8 v) { std::memcpy(p, &v, sizeof v); }
KOLVE_AVX_INLINE v4 low4(v8 v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }
KOLVE_AVX_INLINE v4 high4(v8 v) { return __builtin_shufflevector(v, v, 4, 5, 6, 7); }
KOLVE_AVX_INLINE v8 join(v4 a, v4 b) {
  return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7);
}
#undef KOLVE_AVX_INLINE

template <int kN>
__attribute__((target("avx2"), always_inline)) inline void recursion_avx_body(
    int n_run, const Array1<float, 196>& g, const Array1<float, 3>& xi, Array1<float, 196>& h) {
  const int n = kN > 0 ? kN : n_run;
  const int ihmax = n * n + 1;
  const int last = ihmax + n + n;
  const int imax = n + n - 1;
  // w[2 (j-1) + p]: position j of pass p (0: k = 1, 1: k = 3).
  alignas(32) float w[2 * 196 + 16];
  const float* gq = g.data();
  {
    // The top level, both passes from the coefficients of degree n, stored
    // in the pieces the first level reads (see above): position 0, pair 1,
    // then the chunks from pair 3.
    const float* gt = gq + (ihmax - 1);  // gt[j]: position ihmax + j
    float* top = w + 2 * (ihmax - 1);
    store2(top, v2{gt[0], gt[0]});
    const v2 t1 = load2(gt + 1);
    store4(top + 2, __builtin_shufflevector(t1, t1, 0, 0, 1, 1));
    int s = 3;
    for (; s + 2 <= imax; s += 4) {
      const v4 t = load4(gt + s);
      store8(top + 2 * s, __builtin_shufflevector(t, t, 0, 0, 1, 1, 2, 2, 3, 3));
    }
    if (s == imax) {
      const v2 t = load2(gt + s);
      store4(top + 2 * s, __builtin_shufflevector(t, t, 0, 0, 1, 1));
    }
  }
  const float xi1 = xi(1), xi2 = xi(2), xi3 = xi(3);
  // Lanes of position m+1 and m+3 negated (the subtracted y terms).
  const v8i sign8 = {0, 0, INT32_MIN, INT32_MIN, 0, 0, INT32_MIN, INT32_MIN};
#pragma GCC unroll 13
  for (int i = imax, ih = ihmax; i >= 1; ih -= i, i -= 2) {
    const v4 f = kLevelFactors[(i - 1) / 2];
    const v8 f8 = join(f, f);
    const v8 x8 = xi1 * f8, y8 = xi2 * f8, z8 = xi3 * (f8 + f8);
    const v4 x4 = low4(x8), y4 = low4(y8), z4 = low4(z8);
    const v2 x2 = {x4[0], x4[1]}, y2 = {y4[0], y4[1]}, z2 = {z4[0], z4[1]};
    const int il = ih - i;
    const float* up = w + 2 * (ih - 1);  // up + 2 j: position ih + j, both passes
    float* out = w + 2 * (il - 1);
    const float* gl = gq + (il - 1);
    const int ia = i - 2;
    if (ia >= 3) {
      // Pairs 3 .. ia of this level from pairs 1 .. i of the level above,
      // whose chunk at pair s is whole where s + 2 <= i (so the first one,
      // i being at least 5 here).
      v8 a = load8(up + 6);                   // pairs 3, 5
      v8 cm2 = join(load4(up + 2), low4(a));  // pairs 1, 3
      int m = 3;
#pragma GCC unroll 6
      for (; m + 2 <= ia; m += 4) {
        const int s = m + 4;  // the next chunk above
        const v8 b = s + 2 <= i ? load8(up + 2 * s) : join(load4(up + 2 * s), v4{});
        const v8 cp2 = __builtin_shufflevector(a, b, 4, 5, 6, 7, 8, 9, 10, 11);  // m+2, m+4
        const v4 g4 = load4(gl + m);
        const v8 gg = __builtin_shufflevector(g4, g4, 0, 0, 1, 1, 2, 2, 3, 3);
        const v8 c = (gg + z8 * a) + x8 * (cp2 - cm2);
        const v8 sum = cp2 + cm2;
        const v8 yy = __builtin_shufflevector(sum, sum, 2, 3, 0, 1, 6, 7, 4, 5);
        store8(out + 2 * m, c + reinterpret_cast<v8>(reinterpret_cast<v8i>(y8 * yy) ^ sign8));
        cm2 = cp2;
        a = b;
      }
      if (m == ia) {
        // A lone last pair: a holds pairs m, m+2 and cm2 pairs m-2, m.
        const v4 c0 = low4(a), cp2 = high4(a), cm = low4(cm2);
        const v2 g01 = load2(gl + m);
        const v4 gg = __builtin_shufflevector(g01, g01, 0, 0, 1, 1);
        const v4 c = (gg + z4 * c0) + x4 * (cp2 - cm);
        store4(out + 2 * m, c + negate_upper(y4 * swap_halves(cp2 + cm)));
      }
    }
    const v2 u0 = load2(up), u1 = load2(up + 2), u2 = load2(up + 4);
    if (ia >= 1) {
      const v2 u3 = load2(up + 6), u4 = load2(up + 8);
      const v2 o2 = ((gl[2] + z2 * u2) + x2 * u4) - y2 * (u3 + u0);
      const v2 o1 = ((gl[1] + z2 * u1) + y2 * u4) + x2 * (u3 - u0);
      store4(out + 2, __builtin_shufflevector(o1, o2, 0, 1, 2, 3));
    }
    store2(out, (gl[0] + z2 * u0) + 2.0f * (x2 * u1 + y2 * u2));
  }
  // h: pass 2 everywhere but h(1), which only pass 1 reaches.
  int j = 1;
  for (; j + 7 <= last; j += 8) {
    const v8 a = load8(w + 2 * (j - 1)), b = load8(w + 2 * (j - 1) + 8);
    store8(h.data() + (j - 1), __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15));
  }
  for (; j <= last; ++j) h(j) = w[2 * (j - 1) + 1];
  h(1) = w[0];
}

__attribute__((target("avx2"))) void recursion_avx(int n, const Array1<float, 196>& g,
                                                   const Array1<float, 3>& xi,
                                                   Array1<float, 196>& h) {
  if (n == 13) {
    recursion_avx_body<13>(n, g, xi, h);
  } else {
    recursion_avx_body<0>(n, g, xi, h);
  }
}

// Which form runs: the 8-lane one where the processor (and the system) has
// AVX2, looked up once when the library is loaded, else the 4-lane one.
// Both give the same bits, so a call made before the look-up (from another
// static initialiser) is as good.  A thread may ask for the 4-lane form
// (igrf2::narrow_only), so that the tests check both on one machine.
const bool cpu_has_avx2 = simd_form_supported(SimdForm::avx2);

void recursion_vector(int n, const Array1<float, 196>& g, const Array1<float, 3>& xi,
                      Array1<float, 196>& h, bool narrow_only) {
  if (cpu_has_avx2 && !narrow_only) {
    recursion_avx(n, g, xi, h);
  } else {
    recursion_4lane(n, g, xi, h);
  }
}
#endif

}  // namespace

// Runs the recursion for the set m.  Returns false (and fills h(1..4) with
// NaN) for a degree outside 2..13.
bool detail::field_recursion(const model& m, igrf2& w) {
  Array1<float, 196>& h = w.h;
  const int n = m.nmax;
  if (n < 2 || n > 13) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int i = 1; i <= 4; ++i) h(i) = nan;
    return false;
  }
#if defined(__GNUC__) && !defined(KOLVE_PLAIN_SYNTHESIS)
  recursion_vector(n, m.g, w.xi, h, w.narrow_only);
#else
  field_recursion_plain(n, m.g, w.xi, h);
#endif
  return true;
}

namespace {

struct Field {
  float bxxx, byyy, bzzz;
};

// Position (xxx, yyy, zzz) in reference radii: inverse coordinates,
// recursion, and the cartesian field -grad V.
Field cartesian_field(const model& m, igrf2& w, float xxx, float yyy, float zzz) {
  Array1<float, 3>& xi = w.xi;
  const float rq = 1.0f / ((xxx * xxx + yyy * yyy) + zzz * zzz);
  xi(1) = xxx * rq;
  xi(2) = yyy * rq;
  xi(3) = zzz * rq;
  if (!detail::field_recursion(m, w)) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return {nan, nan, nan};
  }
  const Array1<float, 196>& h = w.h;
  const float s = 0.5f * h(1) + 2.0f * ((h(2) * xi(3) + h(3) * xi(1)) + h(4) * xi(2));
  const float t = (rq + rq) * std::sqrt(rq);
  return {t * (h(3) - s * xxx), t * (h(4) - s * yyy), t * (h(2) - s * zzz)};
}

}  // namespace

bool wide_synthesis_available() {
#if defined(__GNUC__) && !defined(KOLVE_PLAIN_SYNTHESIS)
  return cpu_has_avx2;
#else
  return false;
#endif
}

void detail::field_at_geodetic(const igrf1& c, const model& m, igrf2& w, float glat, float glon,
                               float alt, float& bnorth, float& beast, float& bdown,
                               float& babs) {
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

  const Field b = cartesian_field(m, w, xxx, yyy, zzz);

  // Into the local frame of the geodetic latitude.
  babs = std::sqrt((b.bxxx * b.bxxx + b.byyy * b.byyy) + b.bzzz * b.bzzz);
  beast = b.byyy * cp - b.bxxx * sp;
  const float brho = b.byyy * sp + b.bxxx * cp;
  bnorth = b.bzzz * st - brho * ct;
  bdown = (-(b.bzzz * ct)) - brho * st;
}

void detail::field_at_cartesian(const model& m, igrf2& w, const Array1<float, 3>& v,
                                Array1<float, 3>& b) {
  const Field f = cartesian_field(m, w, v(1), v(2), v(3));
  b(1) = f.bxxx;
  b(2) = f.byyy;
  b(3) = f.bzzz;
}

}  // namespace kolve
