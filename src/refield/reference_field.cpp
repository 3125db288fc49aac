// Built-in reference field (IGRF-11, or IGRF-14 for the igrf14 generation):
// coefficient preparation for a year and the spherical-harmonic synthesis of
// the three field components.
#include "refield/reference_field.h"

#include <cmath>
#include <string>

#include "records/generation.h"
#include "refield/detail/igrf11_tables.h"
#include "refield/detail/igrf14_tables.h"
#include "records/onebased.h"
#include "records/output.h"
#include "records/notices.h"

namespace kolve {

namespace {

// Orders side by side in the Legendre recursion (11 used).
constexpr int kLanes = 12;

// Values kept between calls (per thread).
struct ReferenceFieldState {
  std::int32_t ma = 0;    // 1 once the recursion factors are built
  std::int32_t iyr = 0;   // clamped year of the prepared coefficients
  std::int32_t ipr = 0;   // 1 once the out-of-range notice has been printed
  Generation gen = Generation::legacy;  // generation of the prepared coefficients
  std::int32_t given = 0;  // igrf14: the year asked for (before clamping)
  Array1<float, 66> rec;  // Legendre recursion factors
  // rec, g and h again by degree step: row j, lane m-1 holds the value of
  // order m and degree m + j (index n = m + j); 0 past n = 11
  alignas(16) float rec_rows[kLanes][kLanes] = {};
  alignas(16) float g_rows[kLanes][kLanes] = {};
  alignas(16) float h_rows[kLanes][kLanes] = {};
  Array1<float, 66> g;    // prepared coefficients, Gauss normalisation
  Array1<float, 66> h;
};
thread_local ReferenceFieldState st;

// Recursion factors of the associated Legendre functions: for degree nd and
// order md, (nd^2 - md^2) / ((2nd+1)(2nd-1)), formed as integers and divided
// once in 32 bits.
void build_recursion() {
  for (int n = 1; n <= 11; ++n) {
    for (int m = 1; m <= n; ++m) {
      const int mn = n * (n - 1) / 2 + m;
      st.rec(mn) = static_cast<float>((n - m) * (n + m - 2)) /
                   static_cast<float>((2 * n - 1) * (2 * n - 3));
      st.rec_rows[n - m][m - 1] = st.rec(mn);
    }
  }
}

void print_out_of_range(int given, int used) {
  rec::raise_notice(rec::Notice::reference_field_year);
  rec::write_record("");
  rec::write_record("   IGRF: GIVEN YEAR" + rec::int_field(given, 5) +
                    " IS OUT OF INTERVAL 1900-2015");
  rec::write_record("   *** CALCULATIONS WILL BE DONE FOR YEAR =" + rec::int_field(used, 5) +
                    " ***");
  rec::write_record("");
}

// Combines the tables of a generation for the (already clamped) year iyr
// into st.g, st.h: linear between the five-yearly epochs before the last
// one, from the last epoch on its model plus the secular variation (degrees
// 0..8 only; degrees 9 and 10 keep the values of the last epoch).
template <std::size_t E>
void combine_tables(int iyr, const std::array<std::array<float, 66>, E>& gt,
                    const std::array<std::array<float, 66>, E>& ht, const std::array<float, 45>& dg,
                    const std::array<float, 45>& dh, int first_epoch, int epoch_step) {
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
      st.g(i) = ga[k] * f1 + gb[k] * f2;
      st.h(i) = ha[k] * f1 + hb[k] * f2;
    }
  } else {
    // Last model plus its secular variation (degrees 0..8 only).
    const float dt = static_cast<float>(iyr) - static_cast<float>(last_epoch);
    const auto& gl = gt[E - 1];
    const auto& hl = ht[E - 1];
    for (int i = 1; i <= 66; ++i) {
      const auto k = static_cast<std::size_t>(i - 1);
      st.g(i) = gl[k];
      st.h(i) = hl[k];
      if (i <= 45) {
        st.g(i) = st.g(i) + dg[k] * dt;
        st.h(i) = st.h(i) + dh[k] * dt;
      }
    }
  }
}

// Coefficients of year iy, converted from Schmidt semi-normalisation to the
// Gauss normalisation the recursion works with.  legacy: clamped to
// 1900..2015, the first clamped year of the thread printed on unit 6.
// igrf14: clamped to 1900..2030, each clamping recorded as a notice.
void prepare_year(int iy, Generation gen) {
  st.gen = gen;
  st.given = iy;
  if (gen == Generation::legacy) {
    st.iyr = iy;
    if (st.iyr < 1900) st.iyr = 1900;
    if (st.iyr > 2015) st.iyr = 2015;
    if (iy != st.iyr && st.ipr == 0) print_out_of_range(iy, st.iyr);
    if (iy != st.iyr) st.ipr = 1;
    combine_tables(st.iyr, igrf11_g, igrf11_h, igrf11_dg, igrf11_dh, igrf11_first_epoch,
                   igrf11_epoch_step);
  } else {
    const GenerationLimits& lim = generation_limits(gen);
    st.iyr = iy;
    if (st.iyr < lim.reference_first) st.iyr = lim.reference_first;
    if (st.iyr > lim.reference_end) st.iyr = lim.reference_end;
    if (iy != st.iyr) rec::raise_notice(rec::Notice::reference_field_year);
    combine_tables(st.iyr, igrf14_g, igrf14_h, igrf14_dg, igrf14_dh, igrf14_first_epoch,
                   igrf14_epoch_step);
  }

  // Schmidt to Gauss: order 0 scales by s(nd) = (2nd-1)!!/nd!, built up
  // degree by degree; order md by s(nd) times sqrt(aa (nd-md)!/(nd+md)!)
  // with aa = 2 for md = 1, built up order by order.
  float s = 1.0f;
  for (int n = 2; n <= 11; ++n) {
    const int mn = n * (n - 1) / 2 + 1;
    s = (static_cast<float>(2 * n - 3) * s) / static_cast<float>(n - 1);
    st.g(mn) = st.g(mn) * s;
    st.h(mn) = st.h(mn) * s;
    float p = s;
    for (int m = 2; m <= n; ++m) {
      const float aa = (m == 2) ? 2.0f : 1.0f;
      p = std::sqrt(static_cast<float>(n - m + 1) * aa / static_cast<float>(n + m - 2)) * p;
      const int mnn = mn + m - 1;
      st.g(mnn) = st.g(mnn) * p;
      st.h(mnn) = st.h(mnn) * p;
    }
  }
  for (int n = 1; n <= 11; ++n) {
    for (int m = 1; m <= n; ++m) {
      const int mn = n * (n - 1) / 2 + m;
      st.g_rows[n - m][m - 1] = st.g(mn);
      st.h_rows[n - m][m - 1] = st.h(mn);
    }
  }
}

}  // namespace

void igrf(int iy, int nm, float r, float t, float f, float& br, float& bt, float& bf) {
  // The longitude and colatitude enter through their cosines and sines only.
  const float cf = std::cos(f);
  const float sf = std::sin(f);
  const float c = std::cos(t);
  const float s = std::sin(t);
  igrf_trig(iy, nm, r, c, s, cf, sf, br, bt, bf);
}

void igrf_trig(int iy, int nm, float r, float c, float s, float cf, float sf, float& br,
               float& bt, float& bf) {
  // The kept coefficients belong to one generation and year: legacy keys
  // them by the clamped year (an out-of-range year is prepared again on
  // every call, same result), igrf14 by the year asked for.
  const Generation gen = generation();
  if (st.ma != 1) {
    st.ma = 1;
    build_recursion();
    prepare_year(iy, gen);
  } else if (gen != st.gen || (gen == Generation::legacy ? iy != st.iyr : iy != st.given)) {
    prepare_year(iy, gen);
  }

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
      const float* e = st.g_rows[j];
      const float* hh = st.h_rows[j];
      const float* xk = st.rec_rows[j];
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
