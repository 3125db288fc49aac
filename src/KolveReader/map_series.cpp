#include "KolveReader/map_series.h"

#include <cmath>

#include "igrf/blocks.h"
#include "records/onebased.h"

namespace kolve {

namespace {

// Highest power of sin(modip) for longitude orders 0..8 of the fixed layout:
// 1 + 11 + 2*(12 + 9 + 5 + 2 + 1 + 1 + 1 + 1) = 76 spatial functions.
constexpr int qf[9] = {11, 11, 8, 4, 1, 0, 0, 0, 0};
constexpr int kHarmonics = 6;
constexpr int kOrders = 9;
constexpr int kFunctions = 76;
constexpr int kBlock = 13;

// The series of spatial functions with weights a(1..m) already summed over
// the day: 1, the powers of sin(modip), then for each longitude order k the
// pairs sin(modip)^p cos(lat)^k cos(k lon) and ... sin(k lon).  Each term is
// added to the 64-bit sum as soon as it is formed.
float spatial_sum(float smodip, float slat, float slong, const int* nq, int k1,
                  const Array1<double, 100>& coef) {
  const float umr = blk::const_.umr;
  auto nqj = [nq](int j) { return nq[j - 1]; };

  double sum = coef(1);

  // Powers of sin(modip), by repeated 32-bit multiplication.
  Array1<float, 13> xsinx;
  float ss = std::sin(smodip * umr);
  float s3 = ss;
  xsinx(1) = 1.0f;
  for (int j = 1; j <= nqj(1); ++j) {
    sum = sum + coef(1 + j) * static_cast<double>(ss);
    xsinx(j + 1) = ss;
    ss = ss * s3;
  }
  xsinx(nqj(1) + 2) = ss;
  int np = nqj(1) + 1;

  // Longitude orders 1..k1-1; ss runs through the powers of cos(lat).
  ss = std::cos(slat * umr);
  s3 = ss;
  for (int j = 2; j <= k1; ++j) {
    const float s0 = (static_cast<float>(j - 1) * slong) * umr;
    const float s1 = std::cos(s0);
    const float s2 = std::sin(s0);
    for (int l = 1; l <= nqj(j) + 1; ++l) {
      np = np + 1;
      sum = sum + ((coef(np) * static_cast<double>(xsinx(l))) * static_cast<double>(ss)) *
                      static_cast<double>(s1);
      np = np + 1;
      sum = sum + ((coef(np) * static_cast<double>(xsinx(l))) * static_cast<double>(ss)) *
                      static_cast<double>(s2);
    }
    ss = ss * s3;
  }
  return static_cast<float>(sum);
}

// sin(h T) and cos(h T), h = 1..iharm, with T = (15 hour - 180) degrees: the
// first harmonic from the 32-bit sine and cosine, the others by the
// angle-addition recursion in 64 bits.
void harmonics(float hour, int iharm, Array1<double, 12>& s, Array1<double, 12>& c) {
  const float hou = (15.0f * hour - 180.0f) * blk::const_.umr;
  s(1) = static_cast<double>(std::sin(hou));
  c(1) = static_cast<double>(std::cos(hou));
  for (int h = 2; h <= iharm; ++h) {
    c(h) = c(h - 1) * c(1) - s(h - 1) * s(1);
    s(h) = c(h - 1) * s(1) + s(h - 1) * c(1);
  }
}

// Weight of spatial function i: its constant term plus the diurnal terms,
// sine before cosine for each harmonic.
double diurnal_weight(const float* sfe, int i, int iharm, int mm, const Array1<double, 12>& s,
                      const Array1<double, 12>& c) {
  auto f = [sfe](int n) { return static_cast<double>(sfe[n - 1]); };
  const int mi = (i - 1) * mm;
  double a = f(mi + 1);
  for (int h = 1; h <= iharm; ++h) {
    a = (a + f(mi + 2 * h) * s(h)) + f(mi + 2 * h + 1) * c(h);
  }
  return a;
}

}  // namespace

float gamma2(float smodip, float slat, float slong, float hour, float tov, int iharm,
             const int* nq, int k1, int m, int mm, int /*m3*/, const float* sfe) {
  // Minutes from 12 hours before the time of validity.
  const float xmin = (hour - tov) * 60.0f + 720.0f;
  Array1<double, 12> s, c;
  harmonics(hour, iharm, s, c);
  const int mmm = m * mm;
  Array1<double, 100> coef;
  for (int i = 1; i <= m; ++i) {
    coef(i) = diurnal_weight(sfe, i, iharm, mm, s, c);
    // The trend product is formed in 32 bits and only then widened.
    coef(i) = coef(i) + static_cast<double>(sfe[mmm + i - 1] * xmin);
  }
  return spatial_sum(smodip, slat, slong, nq, k1, coef);
}

float gamma1(float smodip, float slat, float slong, float hour, int iharm, const int* nq, int k1,
             int m, int mm, int /*m3*/, const float* sfe) {
  Array1<double, 12> s, c;
  harmonics(hour, iharm, s, c);
  Array1<double, 100> coef;
  for (int i = 1; i <= m; ++i) coef(i) = diurnal_weight(sfe, i, iharm, mm, s, c);
  return spatial_sum(smodip, slat, slong, nq, k1, coef);
}

float fout1(float xmodip, float xlati, float xlongi, float ut, float tov,
            const std::array<float, 1064>& ff0) {
  return gamma2(xmodip, xlati, xlongi, ut, tov, kHarmonics, qf, kOrders, kFunctions, kBlock, 1064,
                ff0.data());
}

float fout(float xmodip, float xlati, float xlongi, float ut, const std::array<float, 988>& ff0) {
  return gamma1(xmodip, xlati, xlongi, ut, kHarmonics, qf, kOrders, kFunctions, kBlock, 988,
                ff0.data());
}

}  // namespace kolve
