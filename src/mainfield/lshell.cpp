// L-shell tracer on explicit state: stoer, the trace in its three pieces
// (start-up, integration step, finish) behind shellg/shellc and their step
// variants, and the evaluation of igrf_sub.
//
// Every operation is 32-bit and written in the order and grouping the
// results depend on; -ffp-contract=off keeps products and sums separate.

#include "mainfield/lshell.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "mainfield/detail/core.h"
#include "mainfield/detail/lshell_trace.h"
#include "mainfield/lshell_step.h"
#include "base/intrinsics.h"

namespace kolve {
namespace {

// Rotation between the geographic cartesian frame and the tracer's dipole
// frame: dipole coordinate j = sum_i x(i) u(i,j); geographic coordinate
// i = sum_j u(i,j) * dipole coordinate j.  The third column is the frame's
// axis.  u(3,2) is 0 and is left out of every sum (adding a zero product
// could turn a -0 into +0, and costs time).
constexpr float u11 = 0.3511737f, u12 = 0.9335804f, u13 = 0.0714471f;
constexpr float u21 = -0.9148385f, u22 = 0.358368f, u23 = -0.186126f;
constexpr float u31 = -0.1993679f, u33 = 0.9799247f;

// Inverse-distance limits of the quadrature: at or below rmin the line has
// reached 20 Earth radii (status 3); above rmax it runs below 1/1.01 Earth
// radii and the integrand is reduced (status 2).
constexpr float rmin = 0.05f;
constexpr float rmax = 1.01f;

// The trace array holds 100 columns.  The predictor of step n writes
// column n+1, so the last step that fits is n = 99: the loop bound of 3333
// that an unlimited array would allow is never reached, and no column
// beyond the array is ever written.  A trace that is still going when
// column 100 has been predicted ends exactly as when its loop runs out: the
// weakest point is recorded and the finish runs on what was summed.  The
// mirror point has not been found then, the last quadrature point left
// oradik == radik, and the end correction divides by zero: L = +infinity
// (an open line as far as the tracer can tell).  Only lines that start
// deep inside the Earth in a field far stronger than the Earth's need that
// many columns (row 3, z/d^2, must change by about 19.4).  A start so deep
// (within about 1/650 Earth radii of the centre) that the first quadrature
// point lies beyond the array sums nothing: it gets the L of a zero
// invariant, the cube root of dimo/b0, instead of infinity.
constexpr int kColumns = 100;
constexpr int kLastStep = std::min(3333, kColumns - 1);

// Each quadrature point advances z by steq times r with r > rmin, that is
// t by at least 0.0075 of a step, so a step needs at most about 140 points
// in exact arithmetic.  The bound below is far above that and only stops a
// quadrature whose position no longer advances (values that lost all
// precision); such a trace is reported as not traced.
constexpr int kMaxQuadraturePoints = 100000;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Polynomial by Horner's scheme, coefficients from the highest power down:
// one 32-bit product and one 32-bit sum per coefficient after the first.
template <std::size_t N>
float horner(const std::array<float, N>& c, float x) {
  float acc = c[0];
  for (std::size_t k = 1; k < N; ++k) {
    acc = acc * x;
    acc = acc + c[k];
  }
  return acc;
}

// McIlwain's relation for a dipole of moment M: L^3 B0 / M is a function of
// I^3 B0 / M alone.  The fit gives gg = ln(L^3 B0 / M - 1) as a function of
// xx = ln(I^3 B0 / M), in six ranges of xx.
constexpr std::array<float, 7> kGg1 = {2.8212096e-8f, -3.8049277e-6f, 2.170224e-4f,
                                       -6.731034e-3f, 0.12038224f,    -0.18461797f,
                                       2.0007186f};
constexpr std::array<float, 10> kGg2 = {6.3271666e-10f, -3.958306e-8f, 9.976615e-7f,
                                        -1.2531932e-5f, 7.945131e-5f,  -3.207703e-4f,
                                        2.1680398e-3f,  1.2817956e-2f, 0.4351053f,
                                        0.6222355f};
constexpr std::array<float, 10> kGg3 = {2.6047023e-10f, 2.3028768e-9f, -2.1997984e-8f,
                                        -5.397764e-7f,  -3.3408821e-6f, 3.8379916e-5f,
                                        1.1784234e-3f,  1.4492441e-2f,  0.4335279f,
                                        0.6228644f};
constexpr std::array<float, 10> kGg4 = {-8.1537736e-14f, 8.323253e-13f, 1.0066362e-9f,
                                        8.104866e-8f,    3.2916355e-6f, 8.271109e-5f,
                                        1.3714667e-3f,   1.5017245e-2f, 0.4343264f,
                                        0.6233769f};

float gg_of(float xx) {
  if (xx > 23.0f) return xx - 3.0460682f;
  if (xx > 11.7f) return horner(kGg1, xx);
  if (xx > 3.0f) return horner(kGg2, xx);
  if (xx > -3.0f) return horner(kGg3, xx);
  if (xx > -22.0f) return horner(kGg4, xx);
  return 0.333338f * xx + 0.30062103f;  // NaN lands here and stays NaN
}

bool finite(float x) { return std::isfinite(x); }

}  // namespace

namespace detail {
namespace {

// ---- the tracer in three pieces --------------------------------------------------
//
// A trace runs a start-up (the first three columns and the direction), then
// one integration step after another (corrector, quadrature of the
// invariant over the step, predictor of the next column), then a finish
// (the last partial interval, I and L).  What the pieces hand on is the
// TraceRun below; the trace array holds the columns.

// The values a trace carries from one piece to the next.
struct TraceRun {
  float bequ = 1.0e10f;  // weakest squared field so far, and its column
  int iequ = 0;
  float step12 = 0.0f;   // step / 12 and 2 step, of the multistep formulas
  float step2 = 0.0f;
  float fi = 0.0f;       // trapezoid sums of the invariant so far
  float oradik = 0.0f;   // integrand terms of the last quadrature point
  float oterm = 0.0f;
  float radik = 0.0f;
  float stp = 0.0f;      // spacing and position of the next quadrature point
  float z = 0.0f;
};

// How an integration step ended.
enum class StepEnd {
  go_on,   // the next column is predicted
  mirror,  // the mirror point lies in this step: finish
  done,    // the trace ended within the step (status 3 or 4; fl and icode set)
};

// The start-up: the start point (inverse coordinates in w.xi) in the dipole
// frame as column 2, a half step forward and a step back for the
// multistep integration (columns 3 and 1), a full step forward (column 3),
// and the direction toward weaker field.  Returns false, with fl, b0 and
// icode set, when nothing can be traced.
bool trace_start(const model& m, igrf2& w, float& step, float& steq, ShellTraceColumns p,
                 float dimo, TraceRun& run, float& fl, int& icode, float& b0) {
  float bq1 = 0.0f, bq2 = 0.0f, bq3 = 0.0f, r1 = 0.0f, r2 = 0.0f, r3 = 0.0f;

  // Start point in dipole-frame inverse coordinates.
  const float x1 = w.xi(1), x2 = w.xi(2), x3 = w.xi(3);
  const float rq = 1.0f / ((x1 * x1 + x2 * x2) + x3 * x3);
  const float r3h = std::sqrt(std::sqrt(rq) * rq);
  p(1, 2) = ((x1 * u11 + x2 * u21) + x3 * u31) * r3h;
  p(2, 2) = (x1 * u12 + x2 * u22) * r3h;
  p(3, 2) = ((x1 * u13 + x2 * u23) + x3 * u33) * rq;

  // A NaN or infinite position, or the centre itself (infinite inverse
  // coordinates), gives a non-finite start; a dipole moment that is not a
  // finite positive number gives no meaningful L.  Nothing is traced.
  if (!finite(p(1, 2)) || !finite(p(2, 2)) || !finite(p(3, 2)) || !(dimo > 0.0f) ||
      !finite(dimo)) {
    fl = kNaN;
    b0 = kNaN;
    icode = kShellNotTraced;
    return false;
  }

  // Integrate first away from the dipole-frame equator (+0 counts as north).
  step = -sign_transfer(step, p(3, 2));

  stoer_of(m, w, p.column(2), bq2, r2);
  b0 = std::sqrt(bq2);

  // Half step forward, one step back, then a full step forward: three
  // columns for the multistep integration.
  p(1, 3) = p(1, 2) + (0.5f * step) * p(4, 2);
  p(2, 3) = p(2, 2) + (0.5f * step) * p(5, 2);
  p(3, 3) = p(3, 2) + 0.5f * step;
  stoer_of(m, w, p.column(3), bq3, r3);
  p(1, 1) = p(1, 2) - step * ((p(4, 2) + p(4, 2)) - p(4, 3));
  p(2, 1) = p(2, 2) - step * ((p(5, 2) + p(5, 2)) - p(5, 3));
  p(3, 1) = p(3, 2) - step;
  stoer_of(m, w, p.column(1), bq1, r1);
  p(1, 3) = p(1, 2) + (step * ((20.0f * p(4, 3) - 3.0f * p(4, 2)) + p(4, 1))) / 18.0f;
  p(2, 3) = p(2, 2) + (step * ((20.0f * p(5, 3) - 3.0f * p(5, 2)) + p(5, 1))) / 18.0f;
  p(3, 3) = p(3, 2) + step;
  stoer_of(m, w, p.column(3), bq3, r3);

  // Run toward weaker field: if the back point is weaker, turn round.
  if (!(bq1 >= bq3)) {
    step = -step;
    bq3 = bq1;
    for (int i = 1; i <= 7; ++i) std::swap(p(i, 1), p(i, 3));
  }

  // Weakest point so far.
  run.bequ = 1.0e10f;
  run.iequ = 0;
  if (bq1 < run.bequ) {
    run.bequ = bq1;
    run.iequ = 1;
  }
  if (bq2 < run.bequ) {
    run.bequ = bq2;
    run.iequ = 2;
  }
  if (bq3 < run.bequ) {
    run.bequ = bq3;
    run.iequ = 3;
  }

  run.step12 = step / 12.0f;
  run.step2 = step + step;
  steq = sign_transfer(steq, step);

  run.fi = 0.0f;
  icode = 1;
  run.oradik = 0.0f;
  run.oterm = 0.0f;
  run.radik = 0.0f;

  // Quadrature positions z in row 3, spaced proportionally to the inverse
  // distance (closer where the line is far out); the first point sits
  // three quarters of a spacing after the start.
  run.stp = r2 * steq;
  run.z = p(3, 2) + run.stp;
  run.stp = run.stp / 0.75f;

  p(8, 1) = run.step2 * (p(1, 1) * p(4, 1) + p(2, 1) * p(5, 1));
  p(8, 2) = run.step2 * (p(1, 2) * p(4, 2) + p(2, 2) * p(5, 2));
  return true;
}

// Integration step n (3 and up): the corrector on the predicted column n,
// the quadrature of the invariant at the positions z within the step, and
// the predictor of column n+1.
StepEnd trace_step(const model& m, igrf2& w, ShellTraceColumns p, int n, float step,
                   float steq, float b0, TraceRun& run, float& fl, int& icode) {
  const float step12 = run.step12;
  const float step2 = run.step2;
  // Corrector (Adams-Moulton, third order in row 3) on the predicted
  // column; rows 3 to 7 keep the values of the prediction.
  p(1, n) = p(1, n - 1) + step12 * ((5.0f * p(4, n) + 8.0f * p(4, n - 1)) - p(4, n - 2));
  p(2, n) = p(2, n - 1) + step12 * ((5.0f * p(5, n) + 8.0f * p(5, n - 1)) - p(5, n - 2));
  p(8, n) = step2 * (p(1, n) * p(4, n) + p(2, n) * p(5, n));

  // Cubic for row1^2 + row2^2 and quadratics for rows 6 and 7 over the
  // step from column n-1 (t = 0) to column n (t = 1).
  const float c0 = p(1, n - 1) * p(1, n - 1) + p(2, n - 1) * p(2, n - 1);
  const float c1 = p(8, n - 1);
  const float c2 = 0.25f * (p(8, n) - p(8, n - 2));
  const float c3 = (((p(8, n) + p(8, n - 2)) - c1) - c1) / 6.0f;
  const float d0 = p(6, n - 1);
  const float d1 = 0.5f * (p(6, n) - p(6, n - 2));
  const float d2 = 0.5f * (((p(6, n) + p(6, n - 2)) - d0) - d0);
  const float e0 = p(7, n - 1);
  const float e1 = 0.5f * (p(7, n) - p(7, n - 2));
  const float e2 = 0.5f * (((p(7, n) + p(7, n - 2)) - e0) - e0);

  // Quadrature of the invariant at the positions z within this step.
  float z = run.z;
  for (int points = 0;; ++points) {
    float t = (z - p(3, n - 1)) / step;
    if (t > 1.0f) break;
    if (std::isnan(t) || points >= kMaxQuadraturePoints) {
      // The field along the line is no longer finite (or z has stopped
      // advancing): give up rather than loop.
      fl = kNaN;
      icode = kShellNotTraced;
      return StepEnd::done;
    }
    const float hli = 0.5f * (((c3 * t + c2) * t + c1) * t + c0);
    const float zq = z * z;
    const float r = std::sqrt(hli * hli + zq) + hli;
    if (r <= rmin) {
      // The line reaches 20 Earth radii: estimate L as the distance at
      // the dipole-frame equator (row 3 = 0), where row1^2 + row2^2 is
      // the inverse distance.  fidb0 and the invariant are not used.
      icode = 3;
      t = -(p(3, n - 1) / step);
      fl = 1.0f / (std::fabs(((c3 * t + c2) * t + c1) * t + c0) + 1.0e-15f);
      return StepEnd::done;
    }
    const float rq = r * r;
    const float ff = std::sqrt((3.0f * zq) / rq + 1.0f);
    run.radik = b0 - ((((d2 * t + d1) * t + d0) * r) * rq) * ff;
    if (r - rmax > 0.0f) {
      // Below 1/1.01 Earth radii: damp the integrand so that a line into
      // the Earth still ends.
      icode = 2;
      run.radik = run.radik - 12.0f * ((r - rmax) * (r - rmax));
    }
    // The field has (nearly) come back to b0: the mirror point is within
    // this quadrature interval.
    if (run.radik + run.radik <= run.oradik) {
      run.z = z;
      return StepEnd::mirror;
    }
    const float term =
        (((e2 * t + e1) * t + e0) * (std::sqrt(run.radik) * ff)) / (rq + zq);
    run.fi = run.stp * (run.oterm + term) + run.fi;
    run.oradik = run.radik;
    run.oterm = term;
    run.stp = steq * r;
    z = z + run.stp;
  }
  run.z = z;

  // Predictor (Adams-Bashforth, third order in row 3) for column n+1.
  p(1, n + 1) =
      p(1, n) + step12 * (5.0f * p(4, n - 2) + (23.0f * p(4, n) - 16.0f * p(4, n - 1)));
  p(2, n + 1) =
      p(2, n) + step12 * (5.0f * p(5, n - 2) + (23.0f * p(5, n) - 16.0f * p(5, n - 1)));
  p(3, n + 1) = p(3, n) + step;
  float bq3 = 0.0f, r3 = 0.0f;
  stoer_of(m, w, p.column(n + 1), bq3, r3);
  if (bq3 < run.bequ) {
    run.iequ = n + 1;
    run.bequ = bq3;
  }
  return StepEnd::go_on;
}

// The finish: the last partial interval, the invariant I, L, and the
// weakest-field position into sp.
void trace_finish(fidb0& sp, ShellTraceColumns p, TraceRun& run, float b0, float dimo,
                  float& fl, int& icode) {
  // Weakest-field position (one column before the weakest evaluation).
  if (run.iequ < 2) run.iequ = 2;

  // Last partial interval: the integrand falls to zero at the mirror point,
  // linearly in radik.
  if (!(run.oradik < 1.0e-15f)) {
    run.fi = (((run.stp / 0.75f) * run.oterm) * run.oradik) / (run.oradik - run.radik) + run.fi;
  }

  // fi holds trapezoid sums of sqrt(b0 - B) ds without their factor 1/2;
  // halved and divided by sqrt(b0) they give I in Earth radii.
  const float fi = (std::fabs(run.fi) * 0.5f) / std::sqrt(b0) + 1.0e-12f;

  fl = mcilwain_l(fi, b0, dimo);

  // A line that runs toward the centre meets a field that overflows 32 bits
  // (the field of degree n grows as d^-(n+2) inside the Earth); the invariant
  // is then not a number, and so is L.  Such a line counts as not traced,
  // and its weakest point is not recorded.  (The weakest point does not
  // depend on the invariant, so recording it last changes nothing else.)
  if (std::isnan(fl)) {
    icode = kShellNotTraced;
    return;
  }
  const int iequ = run.iequ;
  sp.sp(1) = p(1, iequ - 1);
  sp.sp(2) = p(2, iequ - 1);
  sp.sp(3) = p(3, iequ - 1);
}

// One trace from the position in w.xi (geocentric cartesian, Earth radii).
//   step, steq  in/out: the integration step in row 3 and the quadrature
//               step; only their magnitudes are used, their signs are set
//               to the direction of this trace
//   p           the trace array, zero-filled by the caller, at least
//               last_step + 1 columns (the predictor of step n writes n+1)
//   last_step   the last step of the main loop
//   dimo, fl, icode, b0  as for shellg
// Overwrites w, writes sp for status 1 and 2.
void shell_trace(const model& m, igrf2& w, fidb0& sp, float& step, float& steq,
                 ShellTraceColumns p, int last_step, float dimo, float& fl, int& icode,
                 float& b0) {
  TraceRun run;
  if (!trace_start(m, w, step, steq, p, dimo, run, fl, icode, b0)) return;
  for (int n = 3; n <= last_step; ++n) {
    const StepEnd e = trace_step(m, w, p, n, step, steq, b0, run, fl, icode);
    if (e == StepEnd::done) return;
    if (e == StepEnd::mirror) break;
  }
  trace_finish(sp, p, run, b0, dimo, fl, icode);
}

}  // namespace

void shell_start_geodetic(const igrf1& c, igrf2& w, float glat, float glon, float alt) {
  // Geodetic point to geocentric cartesian, Earth radii, as in feldg.
  auto& xi = w.xi;
  const float rlat = c.umr * glat;
  const float ct = std::sin(rlat);
  const float st = std::cos(rlat);
  const float d = std::sqrt(c.aquad - ((c.aquad - c.bquad) * ct) * ct);
  xi(1) = ((alt + c.aquad / d) * st) / c.era;
  xi(3) = ((alt + c.bquad / d) * ct) / c.era;
  const float rlon = c.umr * glon;
  xi(2) = xi(1) * std::sin(rlon);
  xi(1) = xi(1) * std::cos(rlon);
}

void shell_trace_fixed(const model& m, igrf2& w, fidb0& sp, TracerSteps& steps, float dimo,
                       float& fl, int& icode, float& b0) {
  Array2<float, 8, kColumns> p;
  shell_trace(m, w, sp, steps.step, steps.steq, ShellTraceColumns(p.column(1), kColumns),
              kLastStep, dimo, fl, icode, b0);
}

void check_shell_step(float step) {
  if (!(step >= kShellMinStep && step <= kShellMaxStep)) {
    throw std::invalid_argument("L-shell step " + std::to_string(step) + " outside " +
                                std::to_string(kShellMinStep) + " to " +
                                std::to_string(kShellMaxStep));
  }
}

void shell_trace_with_step(const model& m, igrf2& w, fidb0& sp, float s,
                           std::vector<float>& buffer, float dimo, float& fl, int& icode,
                           float& b0) {
  check_shell_step(s);
  const int cols = shell_trace_columns(s);
  const std::size_t n = static_cast<std::size_t>(cols) * 8;
  if (buffer.size() < n) buffer.resize(n);
  // A fresh array every trace, as the fixed one is.
  std::fill(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
  float step = s;
  float steq = shell_quadrature_step(s);
  // The loop bound of the fixed tracer (3333 steps of 0.2) scaled with the
  // step lies beyond the array; the array is the bound, as there.
  shell_trace(m, w, sp, step, steq, ShellTraceColumns(buffer.data(), cols), cols - 1, dimo, fl,
              icode, b0);
}

void lshell_on_set(const igrf1& c, const model& m, igrf2& w, fidb0& sp, TracerSteps& steps,
                   std::vector<float>& buffer, float lati, float longi, float height,
                   float dimo, float s, float& xl, int& icode, float& dipl, float& babs) {
  float bnorth = 0.0f, beast = 0.0f, bdown = 0.0f;
  field_at_geodetic(c, m, w, lati, longi, height, bnorth, beast, bdown, babs);
  // shellg's field strength at the point is the same up to rounding; the
  // one returned is feldg's.
  float bab1 = 0.0f;
  if (s == kShellDefaultStep) {
    shell_start_geodetic(c, w, lati, longi, height);
    shell_trace_fixed(m, w, sp, steps, dimo, xl, icode, bab1);
  } else {
    check_shell_step(s);
    shell_start_geodetic(c, w, lati, longi, height);
    shell_trace_with_step(m, w, sp, s, buffer, dimo, xl, icode, bab1);
  }
  dipl = std::atan((bdown / 2.0f) / std::sqrt(beast * beast + bnorth * bnorth)) / c.umr;
}

}  // namespace detail

float mcilwain_l(float fi, float b0, float dimo) {
  const float dimob0 = dimo / b0;
  const float arg1 = std::log(fi);
  const float arg2 = std::log(dimob0);
  const float xx = 3.0f * arg1 - arg2;
  const float gg = gg_of(xx);
  return std::exp(std::log((1.0f + std::exp(gg)) * dimob0) / 3.0f);
}

void detail::stoer_of(const model& m, igrf2& w, float* p, float& bq, float& r) {
  auto& xi = w.xi;
  auto& h = w.h;

  const float zm = p[2];
  const float fli = (p[0] * p[0] + p[1] * p[1]) + 1.0e-15f;
  // Inverse distance: the positive root of r^2 - fli r - zm^2 = 0.
  r = 0.5f * (std::sqrt(fli * fli + (zm + zm) * (zm + zm)) + fli);
  const float rq = r * r;
  const float wr = std::sqrt(r);
  // Dipole-frame inverse coordinates x/d^2, y/d^2, z/d^2.
  const float xm = p[0] * wr;
  const float ym = p[1] * wr;

  xi(1) = (u11 * xm + u12 * ym) + u13 * zm;
  xi(2) = (u21 * xm + u22 * ym) + u23 * zm;
  xi(3) = u31 * xm + u33 * zm;

  field_recursion(m, w);

  // Field direction in inverse space, geographic frame ...
  const float q = h(1) / rq;
  const float dx = (h(3) + h(3)) + q * xi(1);
  const float dy = (h(4) + h(4)) + q * xi(2);
  const float dz = (h(2) + h(2)) + q * xi(3);
  // ... and in the dipole frame.
  const float dxm = (u11 * dx + u21 * dy) + u31 * dz;
  const float dym = u12 * dx + u22 * dy;
  const float dzm = (u13 * dx + u23 * dy) + u33 * dz;
  const float dr = ((xm * dxm + ym * dym) + zm * dzm) / r;

  p[3] = (wr * dxm - (0.5f * p[0]) * dr) / (r * dzm);
  p[4] = (wr * dym - (0.5f * p[1]) * dr) / (r * dzm);

  const float dsq = rq * ((dxm * dxm + dym * dym) + dzm * dzm);
  bq = (dsq * rq) * rq;

  p[5] = std::sqrt(dsq / ((3.0f * zm) * zm + rq));
  p[6] = ((zm * zm + rq) * p[5]) / (rq * dzm);
}

}  // namespace kolve
