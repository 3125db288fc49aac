// The map series entry points of the older interface: the evaluation of a
// KOLVE coefficient set at a place and an hour, with the values it keeps
// between calls held per thread (kolvemap/map_series.h has the routines on a
// cache the caller owns, and the arguments in full).
#pragma once

#include <array>

namespace kolve {

// gamma2, gamma1, fout1, fout: as the routines of kolvemap/map_series.h of
// the same names, on this thread's MapSeriesCache.
//   threads   per-thread kept values: threads may evaluate side by side
float gamma2(float smodip, float slat, float slong, float hour, float tov, int iharm,
             const int* nq, int k1, int m, int mm, int m3, const float* sfe);
float gamma1(float smodip, float slat, float slong, float hour, int iharm, const int* nq, int k1,
             int m, int mm, int m3, const float* sfe);
float fout1(float xmodip, float xlati, float xlongi, float ut, float tov,
            const std::array<float, 1064>& ff0);
float fout(float xmodip, float xlati, float xlongi, float ut, const std::array<float, 988>& ff0);

}  // namespace kolve
