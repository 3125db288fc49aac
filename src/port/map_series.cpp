/*
 * Gives each of the four series functions a form without a cache argument, by forwarding to the
 * overload that takes one first. All four pass the same per-thread MapSeriesCache, so concurrent
 * callers on different threads never share kept values.
 */
#include "port/map_series.h"

#include "kolvemap/map_series.h"

namespace kolve {

namespace {
// The kept values of this thread's evaluations (about 55 KB, made at the
// thread's first evaluation).
MapSeriesCache& thread_cache() {
  // Constructed when a thread first gets here and destroyed when that thread ends, so the returned
  // reference must not outlive the thread.
  thread_local MapSeriesCache cache;
  return cache;
}
}  // namespace

float gamma2(float smodip, float slat, float slong, float hour, float tov, int iharm,
             const int* nq, int k1, int m, int mm, int m3, const float* sfe) {
  return gamma2(thread_cache(), smodip, slat, slong, hour, tov, iharm, nq, k1, m, mm, m3, sfe);
}

float gamma1(float smodip, float slat, float slong, float hour, int iharm, const int* nq, int k1,
             int m, int mm, int m3, const float* sfe) {
  return gamma1(thread_cache(), smodip, slat, slong, hour, iharm, nq, k1, m, mm, m3, sfe);
}

float fout1(float xmodip, float xlati, float xlongi, float ut, float tov,
            const std::array<float, 1064>& ff0) {
  return fout1(thread_cache(), xmodip, xlati, xlongi, ut, tov, ff0);
}

float fout(float xmodip, float xlati, float xlongi, float ut, const std::array<float, 988>& ff0) {
  return fout(thread_cache(), xmodip, xlati, xlongi, ut, ff0);
}

}  // namespace kolve
