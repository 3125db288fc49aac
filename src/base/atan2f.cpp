// The classic 32-bit arctangent.
//
// atan(x) for |x| in [7/16, 2^25) is reduced to a small argument t about one
// of four points c = 0.5, 1, 1.5, infinity:
//   atan(x) = atan(c) + atan(t),  t = (x - c) / (1 + c x)   (t = -1/x at
//   infinity), so that |t| <= 7/16 always;
// below 7/16 t = x itself.  atan(t) = t - t (s1 + s2), where s1 + s2 =
// 1 - atan(t)/t = z/3 - z^2/5 + z^3/7 - ... (z = t^2) is split into the
// terms of odd and of even powers of z, each a polynomial in w = z^2,
//   s1 = z (a0 + w (a2 + w (a4 + ...)))     s2 = w (a1 + w (a3 + ...)),
// evaluated as two independent Horner chains (the coefficients are fitted,
// near but not equal to the series' 1/3, -1/5, ...).  atan(c) is a hi/lo
// pair: hi a float just below it, lo the rest; lo meets the small terms
// first and hi comes last.  Every product and sum is one float
// operation rounded on its own, in the order written; nothing here may be
// contracted to a fused multiply-add (the build has -ffp-contract=off and
// the lane targets below do not enable FMA).
//
// atan2(y, x) takes atan(|y / x|) and puts it into the quadrant of the
// signs: pi - a or a - pi on the left, with the low part of pi added to a
// first.  Where |y| / |x| exceeds 2^60 the angle is pi/2 (less half the low
// part of pi); where it is below 2^-60 on the left the angle is pi exactly
// (a taken as 0).  The zeros and infinities give the C standard's values,
// each with a tiny term that only raises the inexact flag.
#include "base/atan2f.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#pragma GCC diagnostic ignored "-Wpsabi"

namespace kolve {

namespace {

constexpr float bits(std::uint32_t b) { return std::bit_cast<float>(b); }

// atan(c) at the reduction points 0.5, 1, 1.5, infinity: hi + lo.
constexpr float kAtanHi[4] = {bits(0x3eed6338u), bits(0x3f490fdau), bits(0x3f7b985eu),
                              bits(0x3fc90fdau)};
constexpr float kAtanLo[4] = {bits(0x31ac3769u), bits(0x33222168u), bits(0x33140fb4u),
                              bits(0x33a22168u)};

// The coefficients of s1 (a0 .. a10, positive) and of s2 (a1 .. a7 by
// their magnitudes, subtracted; a9 with its sign, negative).
constexpr float kA0 = bits(0x3eaaaaabu);   //  1/3
constexpr float kA2 = bits(0x3e124925u);   //  1/7
constexpr float kA4 = bits(0x3dba2e6eu);   //  1/11
constexpr float kA6 = bits(0x3d886b35u);   //  1/15
constexpr float kA8 = bits(0x3d4bda59u);   //  1/20
constexpr float kA10 = bits(0x3c8569d7u);  //  1/61
constexpr float kA1 = bits(0x3e4ccccdu);   // -1/5 (magnitude)
constexpr float kA3 = bits(0x3de38e38u);   // -1/9
constexpr float kA5 = bits(0x3d9d8795u);   // -1/13
constexpr float kA7 = bits(0x3d6ef16bu);   // -1/17
constexpr float kA9 = bits(0xbd15a221u);   // -1/27 (signed)

constexpr float kTiny = bits(0x0da24260u);      // 1e-30
constexpr float kPiO4 = bits(0x3f490fdbu);      // pi/4
constexpr float kPiO2 = bits(0x3fc90fdbu);      // pi/2
constexpr float kPi = bits(0x40490fdbu);        // pi
constexpr float kPiLo = bits(0x33bbbd2eu);      // pi - kPi (8.74e-8)
constexpr float kHalfPiLo = bits(0x333bbd2eu);  // half of it

constexpr std::uint32_t kAbs = 0x7fffffffu;
constexpr std::uint32_t kInfBits = 0x7f800000u;
constexpr std::uint32_t kQuiet = 0x00400000u;

// The result of x + y when one of them is a NaN, as the processor gives
// it: the first NaN operand with its quiet bit set.  Written out so that
// the compiler's freedom to swap the operands of an addition cannot change
// which payload comes back.
inline float first_nan(float x, float y) {
  const std::uint32_t hx = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t hy = std::bit_cast<std::uint32_t>(y);
  return std::bit_cast<float>(((hx & kAbs) > kInfBits ? hx : hy) | kQuiet);
}

}  // namespace

float atan_float(float x) noexcept {
  const std::uint32_t hx = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t ix = hx & kAbs;
  const bool negative = (hx >> 31) != 0;
  int id;
  float t;
  if (ix > 0x4bffffffu) {  // |x| >= 2^25, infinity, NaN
    if (ix > kInfBits) return first_nan(x, x);
    return negative ? -kAtanHi[3] - kAtanLo[3] : kAtanLo[3] + kAtanHi[3];
  }
  if (ix <= 0x3edfffffu) {   // |x| < 7/16
    if (ix <= 0x30ffffffu) {  // |x| < 2^-29: atan x = x to float precision
      return x;
    }
    id = -1;
    t = x;
  } else {
    const float a = std::bit_cast<float>(ix);
    if (ix > 0x3f97ffffu) {    // |x| >= 19/16
      if (ix > 0x401bffffu) {  // |x| >= 39/16: about infinity
        id = 3;
        t = -1.0f / a;
      } else {  // about 1.5
        id = 2;
        t = (a - 1.5f) / (a * 1.5f + 1.0f);
      }
    } else if (ix > 0x3f2fffffu) {  // |x| >= 11/16: about 1
      id = 1;
      t = (a - 1.0f) / (a + 1.0f);
    } else {  // about 0.5
      id = 0;
      t = ((a + a) - 1.0f) / (a + 2.0f);
    }
  }
  const float z = t * t;
  const float w = z * z;
  const float s1 = z * (kA0 + w * (kA2 + w * (kA4 + w * (kA6 + w * (kA8 + w * kA10)))));
  const float s2 = ((((kA9 * w - kA7) * w - kA5) * w - kA3) * w - kA1) * w;
  const float u = t * (s1 + s2);
  if (id < 0) return t - u;
  const float r = kAtanHi[id] - ((u - kAtanLo[id]) - t);
  return negative ? -r : r;
}

float atan2_float(float y, float x) noexcept {
  const std::uint32_t hx = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t hy = std::bit_cast<std::uint32_t>(y);
  const std::uint32_t ix = hx & kAbs;
  const std::uint32_t iy = hy & kAbs;
  if (ix > kInfBits || iy > kInfBits) return first_nan(x, y);
  if (hx == 0x3f800000u) return atan_float(y);  // x = 1
  // The quadrant: bit 0 the sign of y, bit 1 the sign of x.
  const unsigned m = (hy >> 31) | ((hx >> 30) & 2u);
  if (iy == 0) {
    switch (m) {
      case 2:
        return kTiny + kPi;  // atan2(+0, -x) = pi
      case 3:
        return -kPi - kTiny;  // atan2(-0, -x) = -pi
      default:
        return y;  // atan2(+-0, +x) = +-0
    }
  }
  if (ix == 0) return (hy >> 31) != 0 ? -kPiO2 - kTiny : kTiny + kPiO2;
  if (ix == kInfBits) {
    if (iy == kInfBits) {
      switch (m) {
        case 0:
          return kTiny + kPiO4;
        case 1:
          return -kPiO4 - kTiny;
        case 2:
          return 3.0f * kPiO4 + kTiny;
        default:
          return -3.0f * kPiO4 - kTiny;
      }
    }
    switch (m) {
      case 0:
        return 0.0f;
      case 1:
        return -0.0f;
      case 2:
        return kTiny + kPi;
      default:
        return -kPi - kTiny;
    }
  }
  if (iy == kInfBits) return (hy >> 31) != 0 ? -kPiO2 - kTiny : kTiny + kPiO2;
  // The difference of the exponents of |y| and |x|, as the bit patterns'.
  const std::int32_t d = static_cast<std::int32_t>(iy) - static_cast<std::int32_t>(ix);
  const std::int32_t k = d >> 23;
  float a;
  if (d > 0x1e7fffff) {  // |y / x| > 2^60
    a = kPiO2 - kHalfPiLo;
  } else if ((hx >> 31) != 0 && k < -60) {  // |y / x| < 2^-60, x < 0
    a = 0.0f;
  } else {
    a = std::bit_cast<float>(std::bit_cast<std::uint32_t>(y / x) & kAbs);
    a = atan_float(a);
  }
  switch (m) {
    case 0:
      return a;
    case 1:
      return -a;
    case 2:
      return kPi - (a + kPiLo);
    default:
      return (a + kPiLo) - kPi;
  }
}

// ---- lanes -----------------------------------------------------------------
// The same statements with a value in each lane: every branch is taken in
// every lane and the lane's own branch selected, so each lane does its own
// path's operations in their order.  The case x = 1, which the scalar form
// sends to atan_float(y), needs no lane of its own: there the general path
// computes atan(|y / 1|) = atan(|y|) and gives it the sign of y, the same
// operations (atan is odd operation by operation), and for |y| > 2^60 its
// pi/2 - half the low part of pi rounds to the float of pi/2 as atan's
// hi + lo does (bench/atan2f_exhaustive checks the lanes against the scalar
// form for x = 1 and every float y).

namespace {

typedef float f8 __attribute__((vector_size(32)));
typedef std::int32_t i8 __attribute__((vector_size(32)));
typedef float f16 __attribute__((vector_size(64)));
typedef std::int32_t i16 __attribute__((vector_size(64)));

#define KOLVE_LANES __attribute__((always_inline)) inline

template <class V, class I>
KOLVE_LANES V as_float(const I& i) {
  V v;
  std::memcpy(&v, &i, sizeof v);
  return v;
}

template <class V, class I>
KOLVE_LANES I as_int(const V& v) {
  I i;
  std::memcpy(&i, &v, sizeof i);
  return i;
}

// s in every lane (a copy, not an addition: -0.0 stays -0.0).
template <class V>
KOLVE_LANES V splat(float s) {
  V v;
  for (std::size_t l = 0; l < sizeof v / sizeof(float); ++l) v[l] = s;
  return v;
}

constexpr std::int32_t kSign = INT32_MIN;
constexpr std::int32_t kAbsI = 0x7fffffff;
constexpr std::int32_t kInfI = 0x7f800000;
constexpr std::int32_t kQuietI = 0x00400000;

// m ? a : b lane by lane, m all ones or all zeros in each lane: a choice
// of bits, no arithmetic.  (The masks are never combined with & or |:
// without AVX-512DQ the compiler would take such a combination lane by
// lane.)
template <class V, class I>
KOLVE_LANES V sel(const I& m, const V& a, const V& b) {
  return as_float<V, I>((as_int<V, I>(a) & m) | (as_int<V, I>(b) & ~m));
}

template <class I>
KOLVE_LANES I sel_int(const I& m, const I& a, const I& b) {
  return (a & m) | (b & ~m);
}

template <class V, class I>
KOLVE_LANES V atan_lanes(const V& x) {
  const I hx = as_int<V, I>(x);
  const I ix = hx & kAbsI;
  const V a = as_float<V, I>(ix);
  const I small = ix <= 0x3edfffff;
  const I near1 = ix > 0x3f2fffff;
  const I near15 = ix > 0x3f97ffff;
  const I near_inf = ix > 0x401bffff;
  // The reduced argument of each range, the range's one selected.
  V num = (a + a) - 1.0f, den = a + 2.0f;
  num = sel(near1, a - 1.0f, num);
  den = sel(near1, a + 1.0f, den);
  num = sel(near15, a - 1.5f, num);
  den = sel(near15, a * 1.5f + 1.0f, den);
  num = sel(near_inf, splat<V>(-1.0f), num);
  den = sel(near_inf, a, den);
  const V t = sel(small, x, num / den);
  V hi = splat<V>(kAtanHi[0]), lo = splat<V>(kAtanLo[0]);
  hi = sel(near1, splat<V>(kAtanHi[1]), hi);
  lo = sel(near1, splat<V>(kAtanLo[1]), lo);
  hi = sel(near15, splat<V>(kAtanHi[2]), hi);
  lo = sel(near15, splat<V>(kAtanLo[2]), lo);
  hi = sel(near_inf, splat<V>(kAtanHi[3]), hi);
  lo = sel(near_inf, splat<V>(kAtanLo[3]), lo);

  const V z = t * t;
  const V w = z * z;
  const V s1 = z * (kA0 + w * (kA2 + w * (kA4 + w * (kA6 + w * (kA8 + w * kA10)))));
  const V s2 = ((((kA9 * w - kA7) * w - kA5) * w - kA3) * w - kA1) * w;
  const V u = t * (s1 + s2);
  const V reduced =
      as_float<V, I>(as_int<V, I>(hi - ((u - lo) - t)) ^ (hx & kSign));  // sign of x
  V r = sel(small, t - u, reduced);
  r = sel(ix <= 0x30ffffff, x, r);
  const V end = sel(hx >> 31, splat<V>(-kAtanHi[3] - kAtanLo[3]), splat<V>(kAtanLo[3] + kAtanHi[3]));
  r = sel(ix > 0x4bffffff, end, r);
  r = sel(ix > kInfI, as_float<V, I>(hx | kQuietI), r);
  return r;
}

template <class V, class I>
KOLVE_LANES V atan2_lanes(const V& y, const V& x) {
  const I hx = as_int<V, I>(x);
  const I hy = as_int<V, I>(y);
  const I ix = hx & kAbsI;
  const I iy = hy & kAbsI;
  const I xneg = hx >> 31;  // all ones where x is negative
  const I yneg = hy >> 31;
  const V q = as_float<V, I>(as_int<V, I>(y / x) & kAbsI);
  V a = atan_lanes<V, I>(q);
  const I d = iy - ix;
  a = sel(xneg, sel((d >> 23) < -60, splat<V>(0.0f), a), a);
  a = sel(d > 0x1e7fffff, splat<V>(kPiO2 - kHalfPiLo), a);
  // The quadrant.
  const V left = sel(yneg, (a + kPiLo) - kPi, kPi - (a + kPiLo));
  const V right = as_float<V, I>(as_int<V, I>(a) ^ (hy & kSign));
  V r = sel(xneg, left, right);
  // The axes and infinities, the scalar form's first cases last.
  const V up = sel(yneg, splat<V>(-kPiO2 - kTiny), splat<V>(kTiny + kPiO2));
  r = sel(iy == kInfI, up, r);
  const V corner =
      sel(xneg, sel(yneg, splat<V>(-3.0f * kPiO4 - kTiny), splat<V>(3.0f * kPiO4 + kTiny)),
          sel(yneg, splat<V>(-kPiO4 - kTiny), splat<V>(kTiny + kPiO4)));
  const V pi = sel(yneg, splat<V>(-kPi - kTiny), splat<V>(kTiny + kPi));
  const V flat = sel(xneg, pi, as_float<V, I>(hy & kSign));  // +-pi or +-0
  r = sel(ix == kInfI, sel(iy == kInfI, corner, flat), r);
  r = sel(ix == 0, up, r);
  r = sel(iy == 0, sel(xneg, pi, y), r);
  // NaN where |x| or |y| is beyond infinity's bits: the sign of inf - i
  // (a shift, not a comparison, so that the mask is a vector of its own).
  const I xnan = (kInfI - ix) >> 31, ynan = (kInfI - iy) >> 31;
  const V nan = as_float<V, I>(sel_int(xnan, hx, hy) | kQuietI);
  r = sel(xnan | ynan, nan, r);
  return r;
}

// The arrays in blocks of W, the last short block padded with ones.
template <class V, class I, int W>
KOLVE_LANES void atan_blocks(const float* x, float* out, std::size_t n) {
  std::size_t i = 0;
  for (; i + W <= n; i += W) {
    V v;
    std::memcpy(&v, x + i, sizeof v);
    v = atan_lanes<V, I>(v);
    std::memcpy(out + i, &v, sizeof v);
  }
  if (i < n) {
    V v = splat<V>(1.0f);
    std::memcpy(&v, x + i, (n - i) * sizeof(float));
    v = atan_lanes<V, I>(v);
    std::memcpy(out + i, &v, (n - i) * sizeof(float));
  }
}

template <class V, class I, int W>
KOLVE_LANES void atan2_blocks(const float* y, const float* x, float* out, std::size_t n) {
  std::size_t i = 0;
  for (; i + W <= n; i += W) {
    V vy, vx;
    std::memcpy(&vy, y + i, sizeof vy);
    std::memcpy(&vx, x + i, sizeof vx);
    vy = atan2_lanes<V, I>(vy, vx);
    std::memcpy(out + i, &vy, sizeof vy);
  }
  if (i < n) {
    V vy = splat<V>(1.0f), vx = splat<V>(1.0f);
    std::memcpy(&vy, y + i, (n - i) * sizeof(float));
    std::memcpy(&vx, x + i, (n - i) * sizeof(float));
    vy = atan2_lanes<V, I>(vy, vx);
    std::memcpy(out + i, &vy, (n - i) * sizeof(float));
  }
}

__attribute__((target("avx2"))) void atan_avx2(const float* x, float* out, std::size_t n) {
  atan_blocks<f8, i8, 8>(x, out, n);
}
__attribute__((target("avx512f"))) void atan_avx512(const float* x, float* out, std::size_t n) {
  atan_blocks<f16, i16, 16>(x, out, n);
}
__attribute__((target("avx2"))) void atan2_avx2(const float* y, const float* x, float* out,
                                                std::size_t n) {
  atan2_blocks<f8, i8, 8>(y, x, out, n);
}
__attribute__((target("avx512f"))) void atan2_avx512(const float* y, const float* x, float* out,
                                                    std::size_t n) {
  atan2_blocks<f16, i16, 16>(y, x, out, n);
}

#undef KOLVE_LANES

// The form to run: the one asked, or the widest below it the processor has.
SimdForm runnable(SimdForm form) {
  if (form == SimdForm::avx512 && !simd_form_supported(SimdForm::avx512)) form = SimdForm::avx2;
  if (form == SimdForm::avx2 && !simd_form_supported(SimdForm::avx2)) form = SimdForm::scalar;
  return form;
}

}  // namespace

void atan_float_lanes(std::span<const float> x, std::span<float> out, SimdForm form) noexcept {
  const std::size_t n = x.size() < out.size() ? x.size() : out.size();
  switch (runnable(form)) {
    case SimdForm::avx512:
      atan_avx512(x.data(), out.data(), n);
      return;
    case SimdForm::avx2:
      atan_avx2(x.data(), out.data(), n);
      return;
    case SimdForm::scalar:
      for (std::size_t i = 0; i < n; ++i) out[i] = atan_float(x[i]);
      return;
  }
}

void atan2_float_lanes(std::span<const float> y, std::span<const float> x, std::span<float> out,
                       SimdForm form) noexcept {
  std::size_t n = y.size() < x.size() ? y.size() : x.size();
  if (out.size() < n) n = out.size();
  switch (runnable(form)) {
    case SimdForm::avx512:
      atan2_avx512(y.data(), x.data(), out.data(), n);
      return;
    case SimdForm::avx2:
      atan2_avx2(y.data(), x.data(), out.data(), n);
      return;
    case SimdForm::scalar:
      for (std::size_t i = 0; i < n; ++i) out[i] = atan2_float(y[i], x[i]);
      return;
  }
}

}  // namespace kolve
