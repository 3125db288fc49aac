// Map series evaluation.
//
// The value of a set is the sum over the spatial functions of (function at
// the place) x (weight at the hour), each weight a 64-bit sum of the
// constant term and the sine and cosine terms of six harmonics (plus the
// trend), each term added to a 64-bit sum in the order of the functions.
// That order of 64-bit operations fixes the 32-bit result, and every
// evaluation path below performs exactly those operations on exactly those
// operands; what differs is only how the work of different functions is
// interleaved and what is kept from one call to the next:
//   - the sines and cosines of the last place (a report evaluates four sets
//     at one place for every hour),
//   - each of the last few sets widened to 64 bits and laid out for vector
//     lanes, checked against a copy of the set on every call.
// Both live in a MapSeriesCache that the caller owns (about 55 KB; one per
// thread) and both are keyed on the exact bits of everything they depend
// on, so a kept value is always the value the call would compute afresh.
#include "kolvemap/map_series.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "base/legacy_constants.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace kolve {

namespace {

// Highest power of sin(modip) for longitude orders 0..8 of the fixed layout:
// 1 + 11 + 2*(12 + 9 + 5 + 2 + 1 + 1 + 1 + 1) = 76 spatial functions.
constexpr int qf[9] = {11, 11, 8, 4, 1, 0, 0, 0, 0};
constexpr int kHarmonics = 6;
constexpr int kOrders = 9;
constexpr int kFunctions = 76;
constexpr int kBlock = 13;

// Limits of the working storage.
constexpr int kMaxHarmonics = 12;
constexpr int kMaxFunctions = 100;
constexpr int kMaxPowers = 13;
constexpr int kMaxOrders = 32;

// ---- The spatial functions at one place ------------------------------------

// Each spatial function as the three 64-bit factors its weight is multiplied
// by, in this order: term i = ((coef_i f1) f2) f3.  Function 1 is the
// constant 1, sin(modip)^p has the one factor sin^p, and for longitude order
// k the pair sin(modip)^p cos(lat)^k cos(k lon), ... sin(k lon) has sin^p,
// cos^k and cos(k lon) or sin(k lon).  The missing factors are 1; a product
// with 1 is exact, so a term formed with them has the bits of the term
// formed without.
struct SpatialFactors {
  double f1[kMaxFunctions], f2[kMaxFunctions], f3[kMaxFunctions];
};

// Fills the factors and returns the number of spatial functions that the
// orders nq[0..k1-1] describe.  All powers of sin(modip) and cos(lat) by
// repeated 32-bit multiplication.
int spatial_factors(float smodip, float slat, float slong, const int* nq, int k1,
                    SpatialFactors& f) {
  const float umr = kUmr32;
  f.f1[0] = f.f2[0] = f.f3[0] = 1.0;

  // xsinx[p] = sin(modip)^p.
  float xsinx[kMaxPowers];
  float ss = std::sin(smodip * umr);
  const float sinmu = ss;
  xsinx[0] = 1.0f;
  for (int j = 1; j <= nq[0]; ++j) {
    f.f1[j] = static_cast<double>(ss);
    f.f2[j] = f.f3[j] = 1.0;
    xsinx[j] = ss;
    ss = ss * sinmu;
  }
  xsinx[nq[0] + 1] = ss;
  int np = nq[0] + 1;

  // Longitude orders 1..k1-1; ss runs through the powers of cos(lat).
  ss = std::cos(slat * umr);
  const float coslat = ss;
  for (int j = 1; j < k1; ++j) {
    const float s0 = (static_cast<float>(j) * slong) * umr;
    const double s1 = static_cast<double>(std::cos(s0));
    const double s2 = static_cast<double>(std::sin(s0));
    const double ssd = static_cast<double>(ss);
    for (int l = 0; l <= nq[j]; ++l) {
      const double x = static_cast<double>(xsinx[l]);
      f.f1[np] = x;
      f.f2[np] = ssd;
      f.f3[np] = s1;
      f.f1[np + 1] = x;
      f.f2[np + 1] = ssd;
      f.f3[np + 1] = s2;
      np += 2;
    }
    ss = ss * coslat;
  }
  return np;
}

// The factors of the last place, kept with everything they depend on (the
// place by its bit patterns, and the orders): a series evaluated
// many times at one place, as over the hours of a report, needs the sines
// and cosines of that place only once.  Reusing them gives the same bits as
// computing them afresh.
}  // namespace

struct MapSeriesCache::PlaceFactors {
  bool valid = false;
  float key[3] = {};  // smodip, slat, slong
  int k1 = 0;
  int nq[kMaxOrders] = {};
  int n = 0;
  SpatialFactors f;
};

namespace {

const SpatialFactors& factors_at(MapSeriesCache::PlaceFactors& p, float smodip, float slat,
                                 float slong, const int* nq, int k1, int& n) {
  const float key[3] = {smodip, slat, slong};
  if (k1 < 1 || k1 > kMaxOrders) {  // outside the kept range: no keeping
    p.valid = false;
    n = spatial_factors(smodip, slat, slong, nq, k1, p.f);
    return p.f;
  }
  const bool same = p.valid && p.k1 == k1 && std::memcmp(p.key, key, sizeof key) == 0 &&
                    std::memcmp(p.nq, nq, sizeof(int) * static_cast<std::size_t>(k1)) == 0;
  if (!same) {
    p.n = spatial_factors(smodip, slat, slong, nq, k1, p.f);
    std::memcpy(p.key, key, sizeof key);
    p.k1 = k1;
    std::memcpy(p.nq, nq, sizeof(int) * static_cast<std::size_t>(k1));
    p.valid = true;
  }
  n = p.n;
  return p.f;
}

// ---- The diurnal weights ----------------------------------------------------

// sin(h T) and cos(h T), h = 1..iharm (s[h-1], c[h-1]), with
// T = (15 hour - 180) degrees: the first harmonic from the 32-bit sine and
// cosine, the others by the angle-addition recursion in 64 bits.
void harmonics(float hour, int iharm, double* s, double* c) {
  const float hou = (15.0f * hour - 180.0f) * kUmr32;
  s[0] = static_cast<double>(std::sin(hou));
  c[0] = static_cast<double>(std::cos(hou));
  for (int h = 1; h < iharm; ++h) {
    c[h] = c[h - 1] * c[0] - s[h - 1] * s[0];
    s[h] = c[h - 1] * s[0] + s[h - 1] * c[0];
  }
}

// The whole series, one function at a time, as written: its weight (the
// constant term, then for each harmonic the sine term added before the
// cosine term, then, with trend, the widened 32-bit product of the trend
// coefficient and xmin), then its term, added to the 64-bit sum in the order
// of the functions.  The sum starts from -0, which an addition leaves every
// value unchanged by, so the first term is the first value of the sum.
float series_plain(const float* sfe, int n, int iharm, int mm, const float* trend, float xmin,
                   const double* s, const double* c, const SpatialFactors& f) {
  double sum = -0.0;
  for (int i = 0; i < n; ++i) {
    const float* b = sfe + i * mm;
    double a = static_cast<double>(b[0]);
    for (int h = 0; h < iharm; ++h) {
      a = (a + static_cast<double>(b[2 * h + 1]) * s[h]) +
          static_cast<double>(b[2 * h + 2]) * c[h];
    }
    if (trend != nullptr) a = a + static_cast<double>(trend[i] * xmin);
    sum = sum + ((a * f.f1[i]) * f.f2[i]) * f.f3[i];
  }
  return static_cast<float>(sum);
}

#if defined(__SSE2__)

// A coefficient set widened to 64 bits once and laid out for the evaluation
// below: for the four functions 4q + 1 .. 4q + 4, the mm diurnal
// coefficients of all four side by side, w[(q mm + t) 4 + 0..3] (missing
// functions at the end get zeros).  Kept with a copy of the set it was made
// from and compared value for value (bit for bit) on every call, so a set
// changed in place is never evaluated from a stale copy.  Widening is exact,
// so the kept values are the very operands the evaluation would form
// afresh.
constexpr int kKeptFloats = 1064;  // m mm (+ m) of the fixed layout
constexpr int kKeptWidened = 1064;
}  // namespace

struct MapSeriesCache::WidenedSet {
  const float* source = nullptr;
  int count = 0, m = 0, mm = 0;
  float copy[kKeptFloats];
  alignas(32) double w[kKeptWidened];
};

struct MapSeriesCache::Sets {
  WidenedSet sets[kKeptSets];
  int next = 0;
};

namespace {
using WidenedSet = MapSeriesCache::WidenedSet;

// The widened form of sfe[0..count-1] (m functions of mm coefficients), or
// nullptr when the set is too large to keep.
const WidenedSet* widened(MapSeriesCache::Sets& kept, const float* sfe, int count, int m, int mm) {
  WidenedSet* kept_sets = kept.sets;
  int& kept_next = kept.next;
  const int quads = (m + 3) / 4;
  if (count > kKeptFloats || quads * mm * 4 > kKeptWidened) return nullptr;
  const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(count);
  for (int e = 0; e < MapSeriesCache::kKeptSets; ++e) {
    WidenedSet& k = kept_sets[e];
    if (k.source == sfe && k.count == count && k.m == m && k.mm == mm) {
      if (std::memcmp(k.copy, sfe, bytes) == 0) return &k;
    }
  }
  WidenedSet* k = nullptr;
  for (int e = 0; e < MapSeriesCache::kKeptSets; ++e) {
    if (kept_sets[e].source == sfe) k = &kept_sets[e];  // the same array with new values
  }
  if (k == nullptr) {
    k = &kept_sets[kept_next];
    kept_next = (kept_next + 1) % MapSeriesCache::kKeptSets;
  }
  k->source = sfe;
  k->count = count;
  k->m = m;
  k->mm = mm;
  std::memcpy(k->copy, sfe, bytes);
  for (int q = 0; q < quads; ++q) {
    for (int t = 0; t < mm; ++t) {
      double* w = k->w + (q * mm + t) * 4;
      for (int lane = 0; lane < 4; ++lane) {
        const int i = 4 * q + lane;
        w[lane] = i < m ? static_cast<double>(sfe[i * mm + t]) : 0.0;
      }
    }
  }
  return k;
}

// The series from a widened set.  Within one weight every addition waits for
// the one before, and so does every addition of the sum, but the weights of
// different functions are independent.  So the functions are taken two at a
// time in the two lanes of a 128-bit vector (the pair 2p, 2p + 1 is one half
// of a group of four in the kept layout), and kGroup such pairs side by side,
// which keeps the processor busy while each chain waits.  Every lane
// performs exactly the operations of its own function in their order (the
// same products, the same additions, the trend product in 32 bits and then
// widened); only the work of different functions is interleaved, and the
// terms still enter the sum one by one in the order of the functions, so the
// result keeps every bit.
template <int kIH>
float series_widened(const WidenedSet& ws, const float* trend, int n, int iharm_arg,
                     float xmin, const double* s, const double* c, const SpatialFactors& f) {
  const int iharm = kIH > 0 ? kIH : iharm_arg;
  const int mm = kIH > 0 ? 2 * kIH + 1 : ws.mm;
  // sin hT and cos hT, each in both lanes.
  __m128d sv[kMaxHarmonics], cv[kMaxHarmonics];
  for (int h = 0; h < iharm; ++h) {
    sv[h] = _mm_set1_pd(s[h]);
    cv[h] = _mm_set1_pd(c[h]);
  }
  const __m128 xmin4 = _mm_set1_ps(xmin);
  double sum = -0.0;

  // Weights and terms of the pairs q0 .. q0 + g - 1; last is the number of
  // functions of the final pair that enter the sum (1 or 2).
  auto pairs = [&]<int g>(int q0, int last) {
    __m128d a[g];
    // Coefficient t of the pair p is at pair_base(p) + 4 t.
    auto pair_base = [&](int p) { return ws.w + (p / 2) * mm * 4 + (p % 2) * 2; };
    for (int k = 0; k < g; ++k) a[k] = _mm_load_pd(pair_base(q0 + k));
    for (int h = 0; h < iharm; ++h) {
      for (int k = 0; k < g; ++k) {
        const double* w = pair_base(q0 + k) + (2 * h + 1) * 4;
        a[k] = _mm_add_pd(a[k], _mm_mul_pd(_mm_load_pd(w), sv[h]));      // sine term
        a[k] = _mm_add_pd(a[k], _mm_mul_pd(_mm_load_pd(w + 4), cv[h]));  // cosine term
      }
    }
    for (int k = 0; k < g; ++k) {
      const int i = 2 * (q0 + k);
      const bool both = last == 2 || k + 1 < g;
      if (trend != nullptr) {
        const __m128 tc =
            both ? _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(trend + i)))
                 : _mm_set_ss(trend[i]);
        const __m128 t = _mm_mul_ps(tc, xmin4);  // 32-bit products
        a[k] = _mm_add_pd(a[k], _mm_cvtps_pd(t));
      }
      __m128d t = _mm_mul_pd(a[k], _mm_loadu_pd(f.f1 + i));
      t = _mm_mul_pd(t, _mm_loadu_pd(f.f2 + i));
      t = _mm_mul_pd(t, _mm_loadu_pd(f.f3 + i));
      sum = sum + _mm_cvtsd_f64(t);
      if (both) sum = sum + _mm_cvtsd_f64(_mm_unpackhi_pd(t, t));
    }
  };
  constexpr int kGroup = 6;
  const int full = n / 2;  // pairs with both functions in the sum
  int q = 0;
  for (; q + kGroup <= full; q += kGroup) pairs.template operator()<kGroup>(q, 2);
  for (; q < full; ++q) pairs.template operator()<1>(q, 2);
  if (n % 2 != 0) pairs.template operator()<1>(q, 1);
  return static_cast<float>(sum);
}


#if defined(__GNUC__) && defined(__x86_64__)
#define KOLVE_MAP_AVX 1

// The same evaluation four functions at a time, in the four lanes of a
// 256-bit vector, for processors with AVX (decided at run time).  Each lane
// does the operations of its function exactly as above; AVX adds lanes, not
// different arithmetic (no fused multiply-add is used).
template <int kIH, int g>
__attribute__((target("avx"))) inline void quads_avx(const WidenedSet& ws, const float* trend,
                                                     int q0, int last, int iharm_arg,
                                                     const __m256d* sv, const __m256d* cv,
                                                     __m128 xmin4, const SpatialFactors& f,
                                                     double& sum) {
  const int iharm = kIH > 0 ? kIH : iharm_arg;
  const int mm = kIH > 0 ? 2 * kIH + 1 : ws.mm;
  __m256d a[g];
  for (int k = 0; k < g; ++k) a[k] = _mm256_load_pd(ws.w + (q0 + k) * mm * 4);
  for (int h = 0; h < iharm; ++h) {
    for (int k = 0; k < g; ++k) {
      const double* w = ws.w + ((q0 + k) * mm + 2 * h + 1) * 4;
      a[k] = _mm256_add_pd(a[k], _mm256_mul_pd(_mm256_load_pd(w), sv[h]));      // sine term
      a[k] = _mm256_add_pd(a[k], _mm256_mul_pd(_mm256_load_pd(w + 4), cv[h]));  // cosine term
    }
  }
  for (int k = 0; k < g; ++k) {
    const int i = 4 * (q0 + k);
    const int count = k + 1 < g ? 4 : last;  // functions of this quad in the sum
    if (trend != nullptr) {
      float tq[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      if (count == 4) {
        std::memcpy(tq, trend + i, sizeof tq);
      } else {
        for (int lane = 0; lane < count; ++lane) tq[lane] = trend[i + lane];
      }
      const __m128 t = _mm_mul_ps(_mm_loadu_ps(tq), xmin4);  // 32-bit products
      a[k] = _mm256_add_pd(a[k], _mm256_cvtps_pd(t));
    }
    __m256d t = _mm256_mul_pd(a[k], _mm256_loadu_pd(f.f1 + i));
    t = _mm256_mul_pd(t, _mm256_loadu_pd(f.f2 + i));
    t = _mm256_mul_pd(t, _mm256_loadu_pd(f.f3 + i));
    alignas(32) double term[4];
    _mm256_store_pd(term, t);
    for (int lane = 0; lane < count; ++lane) sum = sum + term[lane];
  }
}

template <int kIH>
__attribute__((target("avx"))) float series_widened_avx(const WidenedSet& ws, const float* trend,
                                                        int n, int iharm, float xmin,
                                                        const double* s, const double* c,
                                                        const SpatialFactors& f) {
  __m256d sv[kMaxHarmonics], cv[kMaxHarmonics];
  for (int h = 0; h < iharm; ++h) {
    sv[h] = _mm256_set1_pd(s[h]);
    cv[h] = _mm256_set1_pd(c[h]);
  }
  const __m128 xmin4 = _mm_set1_ps(xmin);
  double sum = -0.0;
  constexpr int kGroup = 3;
  const int full = n / 4;  // quads with all four functions in the sum
  int q = 0;
  for (; q + kGroup <= full; q += kGroup) {
    quads_avx<kIH, kGroup>(ws, trend, q, 4, iharm, sv, cv, xmin4, f, sum);
  }
  for (; q < full; ++q) quads_avx<kIH, 1>(ws, trend, q, 4, iharm, sv, cv, xmin4, f, sum);
  if (n % 4 != 0) quads_avx<kIH, 1>(ws, trend, q, n % 4, iharm, sv, cv, xmin4, f, sum);
  return static_cast<float>(sum);
}

bool have_avx() {
  static const bool avx = __builtin_cpu_supports("avx");
  return avx;
}
#endif
#endif

// The series with trend (trend != nullptr, count = m mm + m) or without.
float series(MapSeriesCache& cache, const float* sfe, int count, int m, int mm, int iharm,
             const int* nq, int k1, float smodip, float slat, float slong, float hour,
             const float* trend, float xmin) {
  int n = 0;
  const SpatialFactors& f = factors_at(*cache.place_, smodip, slat, slong, nq, k1, n);
  if (n > m) n = m;
  double s[kMaxHarmonics], c[kMaxHarmonics];
  harmonics(hour, iharm, s, c);
#if defined(__SSE2__)
  if (mm == 2 * iharm + 1) {
    if (const WidenedSet* ws = widened(*cache.sets_, sfe, count, m, mm)) {
#if defined(KOLVE_MAP_AVX)
      if (have_avx()) {
        if (iharm == kHarmonics) {
          return series_widened_avx<kHarmonics>(*ws, trend, n, iharm, xmin, s, c, f);
        }
        return series_widened_avx<0>(*ws, trend, n, iharm, xmin, s, c, f);
      }
#endif
      if (iharm == kHarmonics) return series_widened<kHarmonics>(*ws, trend, n, iharm, xmin, s, c, f);
      return series_widened<0>(*ws, trend, n, iharm, xmin, s, c, f);
    }
  }
#endif
  return series_plain(sfe, n, iharm, mm, trend, xmin, s, c, f);
}

}  // namespace

#if !defined(__SSE2__)
struct MapSeriesCache::WidenedSet {};
struct MapSeriesCache::Sets {};
#endif

MapSeriesCache::MapSeriesCache()
    : place_(std::make_unique<PlaceFactors>()), sets_(std::make_unique<Sets>()) {}
MapSeriesCache::~MapSeriesCache() = default;

float gamma2(MapSeriesCache& cache, float smodip, float slat, float slong, float hour, float tov,
             int iharm, const int* nq, int k1, int m, int mm, int /*m3*/, const float* sfe) {
  // Minutes from 12 hours before the time of validity.
  const float xmin = (hour - tov) * 60.0f + 720.0f;
  return series(cache, sfe, m * mm + m, m, mm, iharm, nq, k1, smodip, slat, slong, hour,
                sfe + m * mm, xmin);
}

float gamma1(MapSeriesCache& cache, float smodip, float slat, float slong, float hour, int iharm,
             const int* nq, int k1, int m, int mm, int /*m3*/, const float* sfe) {
  return series(cache, sfe, m * mm, m, mm, iharm, nq, k1, smodip, slat, slong, hour, nullptr,
                0.0f);
}

float fout1(MapSeriesCache& cache, float xmodip, float xlati, float xlongi, float ut, float tov,
            const std::array<float, 1064>& ff0) {
  return gamma2(cache, xmodip, xlati, xlongi, ut, tov, kHarmonics, qf, kOrders, kFunctions, kBlock,
                1064, ff0.data());
}

float fout(MapSeriesCache& cache, float xmodip, float xlati, float xlongi, float ut,
           const std::array<float, 988>& ff0) {
  return gamma1(cache, xmodip, xlati, xlongi, ut, kHarmonics, qf, kOrders, kFunctions, kBlock, 988,
                ff0.data());
}

}  // namespace kolve
