// The per-thread reference field of the older interface: one prepared table
// kept per thread, and the once-per-thread year message of the legacy set.
#include "port/refield.h"

#include <optional>

#include "port/generation.h"
#include "base/generation.h"
#include "port/diagnostics.h"

namespace kolve {

namespace {

// Values kept between calls (per thread).
struct KeptReferenceField {
  std::optional<ReferenceField> field;  // the prepared table, once there is one
  bool printed = false;                 // legacy: the year message has been written
};
thread_local KeptReferenceField kept;

// The clamped year as an event of the thread's sink (the text sink prints
// the legacy message).
void report_year(Generation gen, int given, int used) {
  Diagnostic d;
  d.kind = DiagnosticKind::reference_field_year_clamped;
  d.generation = gen;
  d.year_given = given;
  d.year_used = used;
  d.routine = "IGRF";
  thread_diagnostics().report(d);
}

}  // namespace

const ReferenceField& kept_reference_field(int iy) {
  // The kept coefficients belong to one generation and year: legacy keys
  // them by the clamped year (an out-of-range year is prepared again on
  // every call, same result), igrf14 by the year asked for.
  const Generation gen = generation();
  const ReferenceField* f = kept.field ? &*kept.field : nullptr;
  if (f != nullptr && gen == f->generation() &&
      (gen == Generation::legacy ? iy == f->year_used() : iy == f->year()))
    return *f;
  const ReferenceField& p = kept.field.emplace(gen, iy);
  if (p.clamped()) {
    // legacy: the first clamped year of the thread is reported (and
    // written on unit 6); igrf14: every preparation of a clamped year is an
    // event, printed by nobody.
    if (gen == Generation::legacy) {
      if (!kept.printed) report_year(gen, iy, p.year_used());
      kept.printed = true;
    } else {
      report_year(gen, iy, p.year_used());
    }
  }
  return p;
}

void igrf(int iy, int nm, float r, float t, float f, float& br, float& bt, float& bf) {
  kept_reference_field(iy).field(nm, r, t, f, br, bt, bf);
}

void igrf_trig(int iy, int nm, float r, float c, float s, float cf, float sf, float& br,
               float& bt, float& bf) {
  kept_reference_field(iy).field_trig(nm, r, c, s, cf, sf, br, bt, bf);
}

}  // namespace kolve
