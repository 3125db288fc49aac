// Built-in IGRF-11 reference field: coefficient preparation for a year and
// the spherical-harmonic synthesis of the three field components.
#include "refield/reference_field.h"

#include <cmath>
#include <string>

#include "refield/detail/igrf11_tables.h"
#include "records/onebased.h"
#include "records/output.h"
#include "records/notices.h"

namespace kolve {

namespace {

// Values kept between calls (per thread).
struct ReferenceFieldState {
  std::int32_t ma = 0;    // 1 once the recursion factors are built
  std::int32_t iyr = 0;   // clamped year of the prepared coefficients
  std::int32_t ipr = 0;   // 1 once the out-of-range notice has been printed
  Array1<float, 66> rec;  // Legendre recursion factors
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

// Coefficients of year iy (clamped to 1900..2015), converted from Schmidt
// semi-normalisation to the Gauss normalisation the recursion works with.
void prepare_year(int iy) {
  st.iyr = iy;
  if (st.iyr < 1900) st.iyr = 1900;
  if (st.iyr > 2015) st.iyr = 2015;
  if (iy != st.iyr && st.ipr == 0) print_out_of_range(iy, st.iyr);
  if (iy != st.iyr) st.ipr = 1;

  if (st.iyr < 2010) {
    // Linear interpolation between the epochs E <= iyr < E + 5.
    const int e = (st.iyr - igrf11_first_epoch) / igrf11_epoch_step;  // 0-based epoch
    const int epoch = igrf11_first_epoch + igrf11_epoch_step * e;
    const float f2 = static_cast<float>(st.iyr - epoch) / 5.0f;
    const float f1 = 1.0f - f2;
    const auto& ga = igrf11_g[static_cast<std::size_t>(e)];
    const auto& gb = igrf11_g[static_cast<std::size_t>(e + 1)];
    const auto& ha = igrf11_h[static_cast<std::size_t>(e)];
    const auto& hb = igrf11_h[static_cast<std::size_t>(e + 1)];
    for (int i = 1; i <= 66; ++i) {
      const auto k = static_cast<std::size_t>(i - 1);
      st.g(i) = ga[k] * f1 + gb[k] * f2;
      st.h(i) = ha[k] * f1 + hb[k] * f2;
    }
  } else {
    // 2010 model plus its secular variation (degrees 0..8 only).
    const float dt = static_cast<float>(st.iyr) - 2010.0f;
    const auto& g10 = igrf11_g[22];
    const auto& h10 = igrf11_h[22];
    for (int i = 1; i <= 66; ++i) {
      const auto k = static_cast<std::size_t>(i - 1);
      st.g(i) = g10[k];
      st.h(i) = h10[k];
      if (i <= 45) {
        st.g(i) = st.g(i) + igrf11_dg[k] * dt;
        st.h(i) = st.h(i) + igrf11_dh[k] * dt;
      }
    }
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
}

}  // namespace

void igrf(int iy, int nm, float r, float t, float f, float& br, float& bt, float& bf) {
  if (st.ma != 1) {
    st.ma = 1;
    build_recursion();
    prepare_year(iy);
  } else if (iy != st.iyr) {
    prepare_year(iy);
  }

  // Radial factors a(n) = (1/r)^(n+1), b(n) = n (1/r)^(n+1).  The tables stop
  // at degree 10, so no more than 11 terms are ever summed.
  const int k = nm < 10 ? nm + 1 : 11;
  Array1<float, 11> a;
  Array1<float, 11> b;
  const float pp = 1.0f / r;
  float p = pp;
  for (int n = 1; n <= k; ++n) {
    p = p * pp;
    a(n) = p;
    b(n) = static_cast<float>(n) * p;
  }

  p = 1.0f;
  float d = 0.0f;
  float bbr = 0.0f;
  float bbt = 0.0f;
  float bbf = 0.0f;
  const float cf = std::cos(f);
  const float sf = std::sin(f);
  const float c = std::cos(t);
  const float s = std::sin(t);
  float x = 0.0f;
  float y = 1.0f;

  for (int m = 1; m <= k; ++m) {
    // x = sin((m-1) f), y = cos((m-1) f) by successive rotation.
    if (m == 1) {
      x = 0.0f;
      y = 1.0f;
    } else {
      const float w = x;
      x = w * cf + y * sf;
      y = y * cf - w * sf;
    }
    // q: Legendre function of degree and order m-1 (Gauss normalisation),
    // z: its colatitude derivative; p2, d2: the values one degree lower.
    float q = p;
    float z = d;
    float bi = 0.0f;
    float p2 = 0.0f;
    float d2 = 0.0f;
    for (int n = m; n <= k; ++n) {
      const float an = a(n);
      const int mn = n * (n - 1) / 2 + m;
      const float e = st.g(mn);
      const float hh = st.h(mn);
      const float w = e * y + hh * x;
      bbr = bbr + (b(n) * w) * q;
      bbt = bbt - (an * w) * z;
      if (m != 1) {
        // At the pole P/sin t is replaced by its limit, the derivative.
        float qq = q;
        if (s < 1.0e-5f) qq = z;
        bi = bi + ((e * x - hh * y) * an) * qq;
      }
      const float xk = st.rec(mn);
      const float dp = (c * z - s * q) - xk * d2;
      const float pm = c * q - xk * p2;
      d2 = z;
      p2 = q;
      z = dp;
      q = pm;
    }
    // Sectoral function of the next order and its derivative.
    d = s * d + c * p;
    p = p * s;
    if (m != 1) {
      bi = static_cast<float>(m - 1) * bi;
      bbf = bbf + bi;
    }
  }

  br = bbr;
  bt = bbt;
  if (s < 1.0e-5f) {
    if (c < 0.0f) bbf = -bbf;
    bf = bbf;
  } else {
    bf = bbf / s;
  }
}

}  // namespace kolve
