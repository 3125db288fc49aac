// Evaluation of a KOLVE map: a series of spatial functions of modified dip,
// geographic latitude and longitude whose weights vary through the day as a
// Fourier series in universal time, optionally with a linear trend in time.
// The angles are converted with the 32-bit degrees-to-radians factor
// 3.14159274f / 180.0f (base/legacy_constants.h).  What the evaluation
// keeps between calls (the sines and cosines of the last place, the widened
// form of the last coefficient sets) lives in a MapSeriesCache that the
// caller owns, one per thread; it never changes a result.  The entry points
// without a cache argument, which keep one per thread, are in
// port/map_series.h.
#pragma once

#include <array>
#include <memory>

namespace kolve {

// MapSeriesCache: the values a map evaluation keeps for the next call, so
// that a report (four sets at one place, hour after hour) computes the
// place's functions once and widens each set once.  Every kept value is
// keyed on the exact bits it depends on (the place, the orders, a copy of
// the set), so a call gives the bits it would give with a fresh cache.
//   threads   one cache per thread (not to be shared); about 55 KB
class MapSeriesCache {
 public:
  MapSeriesCache();
  ~MapSeriesCache();
  MapSeriesCache(const MapSeriesCache&) = delete;
  MapSeriesCache& operator=(const MapSeriesCache&) = delete;

  struct PlaceFactors;
  struct WidenedSet;
  struct Sets;
  static constexpr int kKeptSets = 4;  // the four parameters of a report in turn
  // Opaque to callers: the kept values, read and written by the evaluation.
  std::unique_ptr<PlaceFactors> place_;
  std::unique_ptr<Sets> sets_;
};

// gamma2: value of a coefficient set with trend term at one place and time.
//   given     cache   the caller's kept values (see MapSeriesCache)
//             smodip  modified dip latitude, degrees
//             slat    geographic latitude, degrees
//             slong   geographic longitude, degrees east (any range)
//             hour    UT hours relative to 00:00 of the day of validity (may
//                     be negative or above 24)
//             tov     time of validity, UT hours
//             iharm   number of diurnal harmonics (at most 12)
//             nq      nq[k] = highest power of sin(modip) used with
//                     longitude order k, k = 0..k1-1 (nq[0] at most 11)
//             k1      number of longitude orders
//             m       number of spatial functions (at most 100)
//             mm      length of one block of diurnal coefficients,
//                     1 + 2*iharm
//             m3      declared length of sfe (m*mm + m)
//             sfe     the coefficients: m blocks of mm diurnal coefficients
//                     (constant, then sine and cosine of each harmonic),
//                     then m trend coefficients per minute of time
//   returned  the value in the units of the set
//   status    none: the layout is not checked
//   threads   as its cache: one cache per thread
float gamma2(MapSeriesCache& cache, float smodip, float slat, float slong, float hour, float tov,
             int iharm, const int* nq, int k1, int m, int mm, int m3, const float* sfe);

// gamma1: as gamma2 for a set without trend term (m3 = m*mm).
//   given     as gamma2 without tov
//   returned  the value in the units of the set
//   threads   as its cache: one cache per thread
float gamma1(MapSeriesCache& cache, float smodip, float slat, float slong, float hour, int iharm,
             const int* nq, int k1, int m, int mm, int m3, const float* sfe);

// fout1: a 1064-coefficient set (76 spatial functions, 6 harmonics,
// longitude orders 0..8, with trend).
//   given     xmodip, xlati, xlongi  modified dip, latitude, longitude,
//             degrees; ut, UT hour; tov, time of validity, hours; ff0, the
//             set as readkolvecof reads it
//   returned  the value in the units of the set
//   threads   as its cache: one cache per thread
float fout1(MapSeriesCache& cache, float xmodip, float xlati, float xlongi, float ut, float tov,
            const std::array<float, 1064>& ff0);

// fout: the same layout without trend, a 988-coefficient set.
//   given     as fout1 without tov
//   returned  the value in the units of the set
//   threads   as its cache: one cache per thread
float fout(MapSeriesCache& cache, float xmodip, float xlati, float xlongi, float ut,
           const std::array<float, 988>& ff0);

}  // namespace kolve
