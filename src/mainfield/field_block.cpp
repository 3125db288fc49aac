// The main field at many points at once: one point per vector lane.
//
// field() spends its time in the recursion over degrees and orders of one
// point, which the synthesis already runs in 4 or 8 lanes within the point.
// Here W points run side by side instead, each in its own lane of a W-lane
// vector, through the same statements as the plain recursion
// (field_recursion_plain): every lane does the operations of the plain
// statement in its order, each product and each sum rounded on its own (no
// fused multiply-add: the build has -ffp-contract=off and the targets below
// do not contract), with the same float constants.  So every lane's value
// has the bits of the plain form, and the plain form's are those of the
// within-point forms that field() runs (they differ at most in the sign of
// a NaN; a lane that gives a NaN is evaluated again by field() itself).
//
// The sine and cosine of the latitude and longitude, and the square roots,
// are taken per lane with the same C library calls as field() makes, so
// that their bits cannot differ either; everything else (the geodetic to
// geocentric step, the inverse coordinates, the gradient and the rotation
// into the local frame) is lane arithmetic.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <stdexcept>

#include "base/simd_form.h"
#include "mainfield/detail/core.h"
#include "mainfield/detail/state.h"
#include "mainfield/model.h"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace kolve {

namespace {

typedef float v8 __attribute__((vector_size(32)));
typedef float v16 __attribute__((vector_size(64)));

#define KOLVE_LANES __attribute__((always_inline)) inline

template <class V, int W>
KOLVE_LANES V load_lanes(const float* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class V, int W>
KOLVE_LANES void store_lanes(float* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

// s in every lane (a splat, not an addition: -0.0 stays -0.0).
template <class V, int W>
KOLVE_LANES V splat(float s) {
  V v;
  for (int l = 0; l < W; ++l) v[l] = s;
  return v;
}

// The square root lane by lane with the C library's float sqrt, as field().
template <class V, int W>
KOLVE_LANES V sqrt_lanes(const V& a) {
  V r;
  for (int l = 0; l < W; ++l) r[l] = std::sqrt(a[l]);
  return r;
}

// The recursion of field_recursion_plain with a point in each lane: h[j] is
// position j of every lane's work array (h[0] unused).  g is the scaled
// set (g[j - 1] = g(j)), the same for every lane.  kN > 0 fixes the degree
// so that the compiler unrolls the levels.
template <class V, int W, int kN>
KOLVE_LANES void recursion_lanes(int n_run, const float* g, const V& xi1, const V& xi2,
                                 const V& xi3, V* h) {
  const int n = kN > 0 ? kN : n_run;
  const int ihmax = n * n + 1;
  const int last = ihmax + n + n;
  const int imax = n + n - 1;
  auto G = [g](int j) { return g[j - 1]; };
  for (int j = ihmax; j <= last; ++j) h[j] = splat<V, W>(G(j));
  for (int k = 1; k <= 3; k += 2) {
    int i = imax;
    int ih = ihmax;
    do {
      const int il = ih - i;
      const float f = 2.0f / static_cast<float>(i - k + 2);
      const V x = xi1 * f;
      const V y = xi2 * f;
      const V z = xi3 * (f + f);
      i = i - 2;
      if (i >= 3) {
        for (int m = 3; m <= i; m += 2) {
          h[il + m + 1] = ((G(il + m + 1) + z * h[ih + m + 1]) +
                           x * (h[ih + m + 3] - h[ih + m - 1])) -
                          y * (h[ih + m + 2] + h[ih + m - 2]);
          h[il + m] = ((G(il + m) + z * h[ih + m]) + x * (h[ih + m + 2] - h[ih + m - 2])) +
                      y * (h[ih + m + 3] + h[ih + m - 1]);
        }
      }
      if (i >= 1) {
        h[il + 2] = ((G(il + 2) + z * h[ih + 2]) + x * h[ih + 4]) - y * (h[ih + 3] + h[ih]);
        h[il + 1] = ((G(il + 1) + z * h[ih + 1]) + y * h[ih + 4]) + x * (h[ih + 3] - h[ih]);
      }
      h[il] = (G(il) + z * h[ih]) + 2.0f * (x * h[ih + 1] + y * h[ih + 2]);
      ih = il;
    } while (i >= k);
  }
}

// W points from lat[0..W), ... into the outputs: the statements of
// field_at_geodetic and cartesian_field, lane by lane.
template <class V, int W, int kN>
KOLVE_LANES void block_lanes(const igrf1& c, const model& mo, const float* lat, const float* lon,
                             const float* alt, float* bn, float* be, float* bd, float* ba) {
  const V glat = load_lanes<V, W>(lat);
  const V glon = load_lanes<V, W>(lon);
  const V valt = load_lanes<V, W>(alt);
  // Geodetic to geocentric cartesian on the reference ellipsoid.
  const V rlat = c.umr * glat;
  const V rlon = c.umr * glon;
  V ct, st, cp, sp;
  for (int l = 0; l < W; ++l) {
    ct[l] = std::sin(rlat[l]);
    st[l] = std::cos(rlat[l]);
    cp[l] = std::cos(rlon[l]);
    sp[l] = std::sin(rlon[l]);
  }
  const V d = sqrt_lanes<V, W>(c.aquad - ((c.aquad - c.bquad) * ct) * ct);
  const V zzz = ((valt + c.bquad / d) * ct) / c.era;
  const V rho = ((valt + c.aquad / d) * st) / c.era;
  const V xxx = rho * cp;
  const V yyy = rho * sp;

  // Inverse coordinates, the recursion and the cartesian field -grad V.
  const V rq = 1.0f / ((xxx * xxx + yyy * yyy) + zzz * zzz);
  const V xi1 = xxx * rq;
  const V xi2 = yyy * rq;
  const V xi3 = zzz * rq;
  V h[197];
  recursion_lanes<V, W, kN>(mo.nmax, mo.g.data(), xi1, xi2, xi3, h);
  const V s = 0.5f * h[1] + 2.0f * ((h[2] * xi3 + h[3] * xi1) + h[4] * xi2);
  const V t = (rq + rq) * sqrt_lanes<V, W>(rq);
  const V bx = t * (h[3] - s * xxx);
  const V by = t * (h[4] - s * yyy);
  const V bz = t * (h[2] - s * zzz);

  // Into the local frame of the geodetic latitude.
  store_lanes<V, W>(ba, sqrt_lanes<V, W>((bx * bx + by * by) + bz * bz));
  store_lanes<V, W>(be, by * cp - bx * sp);
  const V brho = by * sp + bx * cp;
  store_lanes<V, W>(bn, bz * st - brho * ct);
  store_lanes<V, W>(bd, (-(bz * ct)) - brho * st);
}

struct BlockArgs {
  const igrf1* c;
  const model* m;
  std::size_t n;
  const float *lat, *lon, *alt;
  float *bn, *be, *bd, *ba;
};

void field_one(const BlockArgs& a, std::size_t i) {
  igrf2 w;
  detail::field_at_geodetic(*a.c, *a.m, w, a.lat[i], a.lon[i], a.alt[i], a.bn[i], a.be[i],
                            a.bd[i], a.ba[i]);
}

// The points in blocks of W; the last, short block padded with copies of
// its first point.  A point whose results hold a NaN (non-finite input, or
// the geocentre) is evaluated again by field(), whose NaN it then has.
template <class V, int W, int kN>
KOLVE_LANES void blocks(const BlockArgs& a) {
  std::size_t i = 0;
  for (; i + W <= a.n; i += W)
    block_lanes<V, W, kN>(*a.c, *a.m, a.lat + i, a.lon + i, a.alt + i, a.bn + i, a.be + i,
                          a.bd + i, a.ba + i);
  if (i < a.n) {
    const std::size_t rest = a.n - i;
    float in[3][W], out[4][W];
    for (std::size_t l = 0; l < W; ++l) {
      const std::size_t j = i + (l < rest ? l : 0);
      in[0][l] = a.lat[j];
      in[1][l] = a.lon[j];
      in[2][l] = a.alt[j];
    }
    block_lanes<V, W, kN>(*a.c, *a.m, in[0], in[1], in[2], out[0], out[1], out[2], out[3]);
    std::memcpy(a.bn + i, out[0], rest * sizeof(float));
    std::memcpy(a.be + i, out[1], rest * sizeof(float));
    std::memcpy(a.bd + i, out[2], rest * sizeof(float));
    std::memcpy(a.ba + i, out[3], rest * sizeof(float));
  }
  for (std::size_t j = 0; j < a.n; ++j)
    if (std::isnan(a.bn[j]) || std::isnan(a.be[j]) || std::isnan(a.bd[j]) ||
        std::isnan(a.ba[j]))
      field_one(a, j);
}

__attribute__((target("avx2"))) void blocks_avx2(const BlockArgs& a) {
  if (a.m->nmax == 13) {
    blocks<v8, 8, 13>(a);
  } else {
    blocks<v8, 8, 0>(a);
  }
}

__attribute__((target("avx512f"))) void blocks_avx512(const BlockArgs& a) {
  if (a.m->nmax == 13) {
    blocks<v16, 16, 13>(a);
  } else {
    blocks<v16, 16, 0>(a);
  }
}

#undef KOLVE_LANES

}  // namespace

bool synthesis_form_available(SynthesisForm form) noexcept {
  switch (form) {
    case SynthesisForm::avx2:
      return simd_form_supported(SimdForm::avx2);
    case SynthesisForm::avx512:
      return simd_form_supported(SimdForm::avx512);
    case SynthesisForm::automatic:
    case SynthesisForm::scalar:
      return true;
  }
  return false;
}

SynthesisForm automatic_synthesis_form() noexcept {
  switch (chosen_simd_form()) {
    case SimdForm::avx512:
      return SynthesisForm::avx512;
    case SimdForm::avx2:
      return SynthesisForm::avx2;
    case SimdForm::scalar:
      break;
  }
  return SynthesisForm::scalar;
}

void FieldModel::field_block(std::span<const float> lat, std::span<const float> lon,
                             std::span<const float> height, std::span<float> north,
                             std::span<float> east, std::span<float> down,
                             std::span<float> total, SynthesisForm form) const {
  const std::size_t n = lat.size();
  if (lon.size() != n || height.size() != n || north.size() != n || east.size() != n ||
      down.size() != n || total.size() != n)
    throw std::invalid_argument("field_block: the spans differ in size");
  if (!synthesis_form_available(form))
    throw std::invalid_argument("field_block: the form is not available on this processor");
  if (form == SynthesisForm::automatic) form = automatic_synthesis_form();
  const BlockArgs a{&set_->igrf1, &set_->model, n,           lat.data(),  lon.data(),
                    height.data(), north.data(), east.data(), down.data(), total.data()};
  // The lane forms build the recursion for degrees 2 to 13; field() gives
  // the NaN of any other.
  const int deg = set_->model.nmax;
  if (deg < 2 || deg > 13) form = SynthesisForm::scalar;
  switch (form) {
    case SynthesisForm::avx512:
      blocks_avx512(a);
      return;
    case SynthesisForm::avx2:
      blocks_avx2(a);
      return;
    case SynthesisForm::automatic:
    case SynthesisForm::scalar:
      for (std::size_t i = 0; i < n; ++i) field_one(a, i);
      return;
  }
}

}  // namespace kolve
