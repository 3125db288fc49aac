// Built-in reference field (IGRF-11, or IGRF-14 for the igrf14 generation):
// coefficient preparation for a year and the spherical-harmonic synthesis of
// the three field components.
#include "refield/reference_field.h"

#include <cmath>

#include "refield/detail/igrf11_tables.h"
#include "refield/detail/igrf14_tables.h"
#include "base/onebased.h"

namespace kolve {

namespace {

constexpr int kLanes = ReferenceField::kLanes;

// Combines the tables of a generation for the (already clamped) year iyr
// into g, h: linear between the five-yearly epochs before the last one,
// from the last epoch on its model plus the secular variation (degrees 0..8
// only; degrees 9 and 10 keep the values of the last epoch).
template <std::size_t E>
void combine_tables(int iyr, const std::array<std::array<float, 66>, E>& gt,
                    const std::array<std::array<float, 66>, E>& ht, const std::array<float, 45>& dg,
                    const std::array<float, 45>& dh, int first_epoch, int epoch_step,
                    Array1<float, 66>& g, Array1<float, 66>& h) {
  const int last_epoch = first_epoch + epoch_step * static_cast<int>(E - 1);
  if (iyr < last_epoch) {
    // Linear interpolation between the epochs E <= iyr < E + 5.
    const int e = (iyr - first_epoch) / epoch_step;  // 0-based epoch
    const int epoch = first_epoch + epoch_step * e;
    const float f2 = static_cast<float>(iyr - epoch) / 5.0f;
    const float f1 = 1.0f - f2;
    const auto& ga = gt[static_cast<std::size_t>(e)];
    const auto& gb = gt[static_cast<std::size_t>(e + 1)];
    const auto& ha = ht[static_cast<std::size_t>(e)];
    const auto& hb = ht[static_cast<std::size_t>(e + 1)];
    for (int i = 1; i <= 66; ++i) {
      const auto k = static_cast<std::size_t>(i - 1);
      g(i) = ga[k] * f1 + gb[k] * f2;
      h(i) = ha[k] * f1 + hb[k] * f2;
    }
  } else {
    // Last model plus its secular variation (degrees 0..8 only).
    const float dt = static_cast<float>(iyr) - static_cast<float>(last_epoch);
    const auto& gl = gt[E - 1];
    const auto& hl = ht[E - 1];
    for (int i = 1; i <= 66; ++i) {
      const auto k = static_cast<std::size_t>(i - 1);
      g(i) = gl[k];
      h(i) = hl[k];
      if (i <= 45) {
        g(i) = g(i) + dg[k] * dt;
        h(i) = h(i) + dh[k] * dt;
      }
    }
  }
}

}  // namespace

int reference_field_year(Generation g, int iy) {
  int used = iy;
  if (g == Generation::legacy) {
    if (used < 1900) used = 1900;
    if (used > 2015) used = 2015;
  } else {
    const GenerationLimits& lim = generation_limits(g);
    if (used < lim.reference_first) used = lim.reference_first;
    if (used > lim.reference_end) used = lim.reference_end;
  }
  return used;
}

// Coefficients of the year, converted from Schmidt semi-normalisation to the
// Gauss normalisation the recursion works with.
ReferenceField::ReferenceField(Generation gen, int year)
    : gen_(gen), year_(year), used_(reference_field_year(gen, year)) {
  // Recursion factors of the associated Legendre functions: for degree nd
  // and order md, (nd^2 - md^2) / ((2nd+1)(2nd-1)), formed as integers and
  // divided once in 32 bits.
  for (int n = 1; n <= 11; ++n) {
    for (int m = 1; m <= n; ++m) {
      rec_rows_[n - m][m - 1] = static_cast<float>((n - m) * (n + m - 2)) /
                                static_cast<float>((2 * n - 1) * (2 * n - 3));
    }
  }

  Array1<float, 66> g;
  Array1<float, 66> h;
  if (gen == Generation::legacy) {
    combine_tables(used_, igrf11_g, igrf11_h, igrf11_dg, igrf11_dh, igrf11_first_epoch,
                   igrf11_epoch_step, g, h);
  } else {
    combine_tables(used_, igrf14_g, igrf14_h, igrf14_dg, igrf14_dh, igrf14_first_epoch,
                   igrf14_epoch_step, g, h);
  }

  // Schmidt to Gauss: order 0 scales by s(nd) = (2nd-1)!!/nd!, built up
  // degree by degree; order md by s(nd) times sqrt(aa (nd-md)!/(nd+md)!)
  // with aa = 2 for md = 1, built up order by order.
  float s = 1.0f;
  for (int n = 2; n <= 11; ++n) {
    const int mn = n * (n - 1) / 2 + 1;
    s = (static_cast<float>(2 * n - 3) * s) / static_cast<float>(n - 1);
    g(mn) = g(mn) * s;
    h(mn) = h(mn) * s;
    float p = s;
    for (int m = 2; m <= n; ++m) {
      const float aa = (m == 2) ? 2.0f : 1.0f;
      p = std::sqrt(static_cast<float>(n - m + 1) * aa / static_cast<float>(n + m - 2)) * p;
      const int mnn = mn + m - 1;
      g(mnn) = g(mnn) * p;
      h(mnn) = h(mnn) * p;
    }
  }
  for (int n = 1; n <= 11; ++n) {
    for (int m = 1; m <= n; ++m) {
      const int mn = n * (n - 1) / 2 + m;
      g_rows_[n - m][m - 1] = g(mn);
      h_rows_[n - m][m - 1] = h(mn);
    }
  }
}

void ReferenceField::field(int nm, float r, float t, float f, float& br, float& bt,
                           float& bf) const {
  // The longitude and colatitude enter through their cosines and sines only.
  const float cf = std::cos(f);
  const float sf = std::sin(f);
  const float c = std::cos(t);
  const float s = std::sin(t);
  field_trig(nm, r, c, s, cf, sf, br, bt, bf);
}

void ReferenceField::field_trig(int nm, float r, float c, float s, float cf, float sf, float& br,
                                float& bt, float& bf) const {
  // Radial factors a(n) = (1/r)^(n+1), b(n) = n (1/r)^(n+1), at index n-1,
  // 0 past n = k.  The tables stop at degree 10, so no more than 11 terms
  // are ever summed.
  const int k = nm < 10 ? nm + 1 : 11;
  float a[2 * kLanes] = {};
  float b[2 * kLanes] = {};
  const float pp = 1.0f / r;
  float p = pp;
  for (int n = 1; n <= k; ++n) {
    p = p * pp;
    a[n - 1] = p;
    b[n - 1] = static_cast<float>(n) * p;
  }

  // Per order m, in lane m-1: x = sin((m-1) f), y = cos((m-1) f) by
  // successive rotation, and the sectoral Legendre function (Gauss
  // normalisation) q and its colatitude derivative z, each from the one of
  // the order below.
  alignas(16) float xs[kLanes] = {};
  alignas(16) float ys[kLanes] = {};
  alignas(16) float q[kLanes] = {};
  alignas(16) float z[kLanes] = {};
  {
    float x = 0.0f;
    float y = 1.0f;
    float pm = 1.0f;
    float dm = 0.0f;
    for (int m = 1; m <= k; ++m) {
      if (m != 1) {
        const float w = x;
        x = w * cf + y * sf;
        y = y * cf - w * sf;
      }
      xs[m - 1] = x;
      ys[m - 1] = y;
      q[m - 1] = pm;
      z[m - 1] = dm;
      dm = s * dm + c * pm;
      pm = pm * s;
    }
  }

  // The terms of every degree n and order m.  For each order q and z follow
  // a recursion in the degree (p2, d2: the values one degree lower); the
  // recursions of different orders do not depend on each other, so they
  // advance side by side, one degree step of every order at a time (row j
  // is degree n = m + j).  Lanes past n = k run on with zero coefficients
  // and are never summed.
  const bool pole = s < 1.0e-5f;
  alignas(16) float tr[kLanes][kLanes];  // (b(n) w) q, into br
  alignas(16) float tt[kLanes][kLanes];  // (a(n) w) z, out of bt
  alignas(16) float tf[kLanes][kLanes];  // ((e x - hh y) a(n)) qq, into bf
  {
    alignas(16) float p2[kLanes] = {};
    alignas(16) float d2[kLanes] = {};
    for (int j = 0; j < k; ++j) {
      const float* e = g_rows_[j];
      const float* hh = h_rows_[j];
      const float* xk = rec_rows_[j];
      const float* an = a + j;
      const float* bn = b + j;
      // Only the orders with a degree n = m + j <= k, in blocks of four.
      for (int l4 = 0; l4 < k - j; l4 += 4) {
        for (int l = l4; l < l4 + 4; ++l) {
        const float w = e[l] * ys[l] + hh[l] * xs[l];
        tr[j][l] = (bn[l] * w) * q[l];
        tt[j][l] = (an[l] * w) * z[l];
        // At the pole P/sin t is replaced by its limit, the derivative.
        const float qq = pole ? z[l] : q[l];
        tf[j][l] = ((e[l] * xs[l] - hh[l] * ys[l]) * an[l]) * qq;
        const float dp = (c * z[l] - s * q[l]) - xk[l] * d2[l];
        const float pm = c * q[l] - xk[l] * p2[l];
        d2[l] = z[l];
        p2[l] = q[l];
        z[l] = dp;
        q[l] = pm;
        }
      }
    }
  }

  // The sums, term by term in order m, then degree n; the east sum of an
  // order is weighted by the order m-1 (order 0 has none).
  float bbr = 0.0f;
  float bbt = 0.0f;
  float bbf = 0.0f;
  for (int m = 1; m <= k; ++m) {
    float bi = 0.0f;
    for (int n = m; n <= k; ++n) {
      bbr = bbr + tr[n - m][m - 1];
      bbt = bbt - tt[n - m][m - 1];
      if (m != 1) bi = bi + tf[n - m][m - 1];
    }
    if (m != 1) {
      bi = static_cast<float>(m - 1) * bi;
      bbf = bbf + bi;
    }
  }

  br = bbr;
  bt = bbt;
  if (pole) {
    if (c < 0.0f) bbf = -bbf;
    bf = bbf;
  } else {
    bf = bbf / s;
  }
}

}  // namespace kolve
