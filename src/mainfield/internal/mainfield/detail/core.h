// The routines of the main field model as functions of explicit state.
// FieldModel (mainfield/model.h) and the legacy entry points of src/port
// both call these, so that one body of code gives both their bits.
//
// None of them keeps anything between calls or touches a global: every
// value read or written is an argument.  Thread safety is that of the
// arguments: calls with distinct work areas may run side by side on the
// same const prepared set.
#pragma once

#include "base/diagnostics.h"

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mainfield/detail/lshell_trace.h"
#include "mainfield/detail/state.h"
#include "mainfield/field_model.h"
#include "base/generation.h"
#include "base/onebased.h"

namespace kolve::detail {

// ---- preparation -------------------------------------------------------------

// initize on c: umr, era, and aquad, bquad of the generation's ellipsoid
// (records/generation.h).
void set_constants(igrf1& c, Generation gen);

// getshc on explicit state.
//   dir      coefficient directory ("" the working directory)
//   sink     receives coefficient_file_unreadable (with the 13-character
//            name) for every ier above 0; null drops it
//   failure  receives the description of every non-zero ier
// Other arguments and the status as getshc (mainfield/field_model.h).
void read_coefficient_file(const std::string& dir, std::string_view fspec, int& nmax,
                           float& erad, Array1<float, 196>& gh, int& ier,
                           ShcReadFailure& failure, DiagnosticSink* sink);

// The successful reads of coefficient files, kept for later preparations:
// a file read with the same degree and radius on entry (the defaults of
// values its header leaves out) gives the same list, so a run that
// prepares a model for each of many distinct years (a satellite's dates)
// parses each file once.  A value passed by its owner (FieldModelCache),
// not a global; thread safe (a mutex).  The files are taken as they were
// when first read: clear() after a change of them.
class CoefficientFileMemo {
 public:
  // read_coefficient_file through the memo: a read kept for (dir, fspec,
  // nmax and erad on entry) gives its values and ier 0 without touching
  // the file (its read reported nothing); any other is read from the file
  // and kept when ier is 0.
  void read(const std::string& dir, std::string_view fspec, int& nmax, float& erad,
            Array1<float, 196>& gh, int& ier, ShcReadFailure& failure, DiagnosticSink* sink);
  void clear();

 private:
  struct Kept {
    int nmax;
    float erad;
    Array1<float, 196> gh;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Kept> kept_;
};

// The year check of feldcof: YearOutOfRange for a year that a checked
// generation (igrf14) does not cover; legacy takes every year.
void check_field_year(Generation gen, float year);

// Whether a year lies after the secular-variation span of a checked
// generation: the case in which feldcof reports field_model_year_extrapolated.
bool after_secular_variation(Generation gen, float year);

// feldcof on explicit state, without the year check and its event (the
// caller makes them first, as feldcof does).  Writes m (time, name, g, nmax),
// c.era (through the file reads) and d in feldcof's order, so that after a
// throw they hold what feldcof leaves.  rates, when given, receives the
// time derivative of the combined set, scaled for the synthesis as m is
// (Gauss per year): the synthesis of it is the annual change of the field.
// files, when given, serves the file reads (CoefficientFileMemo).
//   returned  the dipole moment, Gauss
//   status    InputError as feldcof
float prepare_coefficients(Generation gen, const std::string& dir, float year, igrf1& c,
                           model& m, dipol& d, ShcReadFailure& failure,
                           DiagnosticSink* sink, model* rates = nullptr,
                           CoefficientFileMemo* files = nullptr);

// The dipole moment of degree-1 terms in feldcof's 64-bit arithmetic.
float dipole_moment_of(const dipol& d);

// ---- synthesis ---------------------------------------------------------------

// feldi: the recursion of m at the inverse coordinates w.xi, into w.h.
// Returns false (h(1..4) NaN) for a degree outside 2..13.
bool field_recursion(const model& m, igrf2& w);

// feldg on explicit state (Gauss; see port/field_synthesis.h).
void field_at_geodetic(const igrf1& c, const model& m, igrf2& w, float glat, float glon,
                       float alt, float& bnorth, float& beast, float& bdown, float& babs);

// feldc on explicit state.
void field_at_cartesian(const model& m, igrf2& w, const Array1<float, 3>& v,
                        Array1<float, 3>& b);

// ---- dip -----------------------------------------------------------------------

// dip_angles with the degree factor umr of the prepared constants.
void dip_angles_of(float umr, float xlati, float bnorth, float beast, float bdown, float babs,
                   float& dec, float& dip, float& dipl, float& ymodip);

// ---- L-shell tracer --------------------------------------------------------------

// The integration and quadrature steps of a trace.  Only their magnitudes
// matter: each trace sets their signs to its own direction.
struct TracerSteps {
  float step = 0.2f;
  float steq = 0.03f;
};

// stoer on explicit state (see port/detail/shell_tracer.h).
void stoer_of(const model& m, igrf2& w, float* p, float& bq, float& r);

// The start of shellg: the geodetic point (degrees, km) as a geocentric
// cartesian position in Earth radii, written to w.xi by the 32-bit steps of
// feldg.
void shell_start_geodetic(const igrf1& c, igrf2& w, float glat, float glon, float alt);

// One trace with the fixed step from the position in w.xi, in a 100-column
// array on the stack: the body of shellg and shellc.  Writes sp for status 1
// and 2.
void shell_trace_fixed(const model& m, igrf2& w, fidb0& sp, TracerSteps& steps, float dimo,
                       float& fl, int& icode, float& b0);

// The same trace with step s (kShellMinStep..kShellMaxStep; else
// std::invalid_argument) in buffer, grown as needed and cleared for every
// trace: the body of shellg_step and shellc_step.
void shell_trace_with_step(const model& m, igrf2& w, fidb0& sp, float s,
                           std::vector<float>& buffer, float dimo, float& fl, int& icode,
                           float& b0);

// std::invalid_argument for a step outside kShellMinStep..kShellMaxStep.
void check_shell_step(float step);

// igrf_sub's evaluation on a prepared set with dipole moment dimo: feldg,
// then the trace with step s (the fixed tracer and steps for
// kShellDefaultStep, else the step tracer in buffer), and the dip latitude.
void lshell_on_set(const igrf1& c, const model& m, igrf2& w, fidb0& sp, TracerSteps& steps,
                   std::vector<float>& buffer, float lati, float longi, float height,
                   float dimo, float s, float& xl, int& icode, float& dipl, float& babs);

}  // namespace kolve::detail
