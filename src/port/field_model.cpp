// initize, feldcof and getshc on the calling thread's blocks.
#include "port/field_model.h"

#include <string>
#include <utility>

#include "mainfield/detail/core.h"
#include "port/detail/blocks.h"
#include "port/generation.h"
#include "port/diagnostics.h"

namespace kolve {

namespace {

// Why the last getshc (or the reads of the last feldcof) of this thread
// failed.
thread_local ShcReadFailure last_failure;

// Process-wide, set before threads start.
std::string& directory() {
  static std::string dir;
  return dir;
}

}  // namespace

void initize() { detail::set_constants(blk::igrf1, generation()); }

void set_coefficient_directory(std::string dir) { directory() = std::move(dir); }
std::string coefficient_directory() { return directory(); }

const ShcReadFailure& getshc_last_failure() { return last_failure; }

void getshc(std::string_view fspec, int& nmax, float& erad, Array1<float, 196>& gh, int& ier) {
  detail::read_coefficient_file(directory(), fspec, nmax, erad, gh, ier, last_failure,
                                &thread_diagnostics());
}

void feldcof(float year, float& dimo) {
  const Generation gen = generation();
  // The year check before any block changes, and the event of a year past
  // the secular variation before the files are read.
  detail::check_field_year(gen, year);
  if (detail::after_secular_variation(gen, year)) {
    Diagnostic d;
    d.kind = DiagnosticKind::field_model_year_extrapolated;
    d.generation = gen;
    d.year = year;
    d.routine = "FELDCOF";
    thread_diagnostics().report(d);
  }
  dimo = detail::prepare_coefficients(gen, directory(), year, blk::igrf1, blk::model, blk::dipol,
                                      last_failure, &thread_diagnostics());
}

float dipole_moment_of_current_set() { return detail::dipole_moment_of(blk::dipol); }

}  // namespace kolve
