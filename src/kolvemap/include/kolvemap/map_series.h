// Evaluation of a KOLVE map: a series of spatial functions of modified dip,
// geographic latitude and longitude whose weights vary through the day as a
// Fourier series in universal time, optionally with a linear trend in time.
// The routines read the degrees-to-radians factor const_.umr (set by the
// example driver; its initial value is the same) and keep, per thread, the
// powers of the last place and the widened form of the last coefficient
// sets: threads may evaluate side by side.
#pragma once

#include <array>

namespace kolve {

// gamma2: value of a coefficient set with trend term at one place and time.
//   given     smodip  modified dip latitude, degrees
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
//   blocks    reads const_.umr
//   threads   per-thread kept values
float gamma2(float smodip, float slat, float slong, float hour, float tov, int iharm,
             const int* nq, int k1, int m, int mm, int m3, const float* sfe);

// gamma1: as gamma2 for a set without trend term (m3 = m*mm).
//   given     as gamma2 without tov
//   returned  the value in the units of the set
//   blocks    reads const_.umr
//   threads   per-thread kept values
float gamma1(float smodip, float slat, float slong, float hour, int iharm, const int* nq, int k1,
             int m, int mm, int m3, const float* sfe);

// fout1: a 1064-coefficient set (76 spatial functions, 6 harmonics,
// longitude orders 0..8, with trend).
//   given     xmodip, xlati, xlongi  modified dip, latitude, longitude,
//             degrees; ut, UT hour; tov, time of validity, hours; ff0, the
//             set as readkolvecof reads it
//   returned  the value in the units of the set
//   blocks    reads const_.umr
//   threads   per-thread kept values
float fout1(float xmodip, float xlati, float xlongi, float ut, float tov,
            const std::array<float, 1064>& ff0);

// fout: the same layout without trend, a 988-coefficient set.
//   given     as fout1 without tov
//   returned  the value in the units of the set
//   blocks    reads const_.umr
//   threads   per-thread kept values
float fout(float xmodip, float xlati, float xlongi, float ut, const std::array<float, 988>& ff0);

}  // namespace kolve
