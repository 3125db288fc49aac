// shellg, shellc, igrf_sub, lshell_of_current_set, stoer and the variants
// with a chosen step, on the calling thread's blocks.
#include "port/lshell.h"

#include <vector>

#include "mainfield/detail/core.h"
#include "port/detail/blocks.h"
#include "port/detail/shell_tracer.h"
#include "port/field_model.h"
#include "port/lshell_step.h"

namespace kolve {

namespace {
// The steps the fixed tracer keeps between calls (each trace sets only
// their signs) and the trace array of the step variants, grown as needed.
thread_local detail::TracerSteps kept_steps;
thread_local std::vector<float> trace_buffer;
}  // namespace

void stoer(float* p, float& bq, float& r) { detail::stoer_of(blk::model, blk::igrf2, p, bq, r); }

ShellTracerSteps shell_tracer_steps() { return {kept_steps.step, kept_steps.steq}; }

void shellg(float glat, float glon, float alt, float dimo, float& fl, int& icode, float& b0) {
  detail::shell_start_geodetic(blk::igrf1, blk::igrf2, glat, glon, alt);
  detail::shell_trace_fixed(blk::model, blk::igrf2, blk::fidb0, kept_steps, dimo, fl, icode, b0);
}

void shellc(const Array1<float, 3>& v, float& fl, float& b0) {
  blk::igrf2.xi = v;
  int icode = 0;  // shellc reports no status
  detail::shell_trace_fixed(blk::model, blk::igrf2, blk::fidb0, kept_steps,
                            dipole_moment_of_current_set(), fl, icode, b0);
}

void igrf_sub(float xlat, float xlong, float year, float height, float& xl, int& icode,
              float& dipl, float& babs) {
  initize();
  const float lati = xlat;
  const float longi = xlong;
  float dimo = 0.0f;
  feldcof(year, dimo);
  detail::lshell_on_set(blk::igrf1, blk::model, blk::igrf2, blk::fidb0, kept_steps, trace_buffer,
                        lati, longi, height, dimo, kShellDefaultStep, xl, icode, dipl, babs);
}

void lshell_of_current_set(float xlat, float xlong, float height, float& xl, int& icode,
                           float& dipl, float& babs, float step) {
  detail::lshell_on_set(blk::igrf1, blk::model, blk::igrf2, blk::fidb0, kept_steps, trace_buffer,
                        xlat, xlong, height, dipole_moment_of_current_set(), step, xl, icode,
                        dipl, babs);
}

void shellg_step(float glat, float glon, float alt, float dimo, float step, float& fl,
                 int& icode, float& b0) {
  detail::check_shell_step(step);
  detail::shell_start_geodetic(blk::igrf1, blk::igrf2, glat, glon, alt);
  detail::shell_trace_with_step(blk::model, blk::igrf2, blk::fidb0, step, trace_buffer, dimo, fl,
                                icode, b0);
}

void shellc_step(const Array1<float, 3>& v, float step, float& fl, float& b0) {
  detail::check_shell_step(step);
  blk::igrf2.xi = v;
  int icode = 0;  // no status, as for shellc
  detail::shell_trace_with_step(blk::model, blk::igrf2, blk::fidb0, step, trace_buffer,
                                dipole_moment_of_current_set(), fl, icode, b0);
}

void igrf_sub_step(float xlat, float xlong, float year, float height, float step, float& xl,
                   int& icode, float& dipl, float& babs) {
  detail::check_shell_step(step);
  initize();
  float dimo = 0.0f;
  feldcof(year, dimo);
  // The set's own moment is feldcof's dimo, bit for bit.
  lshell_of_current_set(xlat, xlong, height, xl, icode, dipl, babs, step);
}

}  // namespace kolve
