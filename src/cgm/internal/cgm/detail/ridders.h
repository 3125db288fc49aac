// Ridders' extrapolation of central differences, the numerical derivative
// behind the overlap angle, for any function of a longitude.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/diagnostics.h"
#include "base/onebased.h"

namespace kolve::detail {

// ridders_derivative: dfridr for a callable func(float&) -> float (which may
// change its argument; it is handed a temporary).
//   given     x the point, h the first step (nonzero)
//             sink  where the zero-step event goes, or null
//   returned  the derivative; err its error estimate.  h == 0: 0, with the
//             event ridders_zero_step.  NaN when no estimate was ever
//             accepted.
//   threads   as func
template <class F>
float ridders_derivative(F&& func, float x, float h, float& err, DiagnosticSink* sink) {
  constexpr float con = 1.4f;
  constexpr float con2 = 1.96f;
  constexpr float big = 1.0e30f;
  constexpr int ntab = 10;

  if (h == 0.0f) {
    Diagnostic d;
    d.kind = DiagnosticKind::ridders_zero_step;
    d.routine = "dfridr";
    report_to(sink, d);
    return 0.0f;
  }

  // a(j, i): estimate of extrapolation order j from the first i step sizes.
  Array2<float, ntab, ntab> a;
  float ans = std::numeric_limits<float>::quiet_NaN();
  float hh = h;
  // The argument goes through a temporary, evaluated at x + hh first.
  auto central = [&](float step) {
    float t = x + step;
    const float fp = func(t);
    t = x - step;
    const float fm = func(t);
    return (fp - fm) / (step + step);
  };
  a(1, 1) = central(hh);
  err = big;
  for (int i = 2; i <= ntab; ++i) {
    hh = hh / con;
    a(1, i) = central(hh);
    float fac = con2;
    for (int j = 2; j <= i; ++j) {
      a(j, i) = (a(j - 1, i) * fac - a(j - 1, i - 1)) / (fac - 1.0f);
      fac = con2 * fac;
      const float e1 = std::fabs(a(j, i) - a(j - 1, i));
      const float e2 = std::fabs(a(j, i) - a(j - 1, i - 1));
      const float errt = e1 > e2 ? e1 : e2;  // e2 when e1 is NaN
      if (errt <= err) {
        err = errt;
        ans = a(j, i);
      }
    }
    // Higher orders have stopped improving once the diagonal moves by twice
    // the best error estimate or more.
    if (std::fabs(a(i, i) - a(i - 1, i - 1)) >= err + err) return ans;
  }
  return ans;
}

}  // namespace kolve::detail
