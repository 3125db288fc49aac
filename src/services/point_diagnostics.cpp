/*
 * Turns recorded diagnostics into warning lines. take_warnings walks the stored events in order,
 * gets each one's wording from warning_text, appends it to the caller's list and then empties the
 * store, so a later call does not repeat them.
 */
#include "services/point_diagnostics.h"

#include "records/output.h"

namespace kolve::services {

std::string warning_text(const Diagnostic& d) {
  switch (d.kind) {
    case DiagnosticKind::cgm_near_equator:
      return "WARNING - No calculations within +/-0.1 degree near CGM equator";
    case DiagnosticKind::cgm_equatorial_gap:
      return "WARNING - Selected CGM_Lat.=" + rec::fixed_field(d.latitude, 6, 2) +
             " is too close to geomagnetic equator where CGM coordinates are not defined";
    case DiagnosticKind::cgm_pole_other_hemisphere:
      return "WARNING - The CGM pole PLA = " + rec::fixed_field(d.pole_latitude, 6, 2) +
             " and station CLAT = " + rec::fixed_field(d.latitude, 6, 2) +
             " are not in the same hemisphere: " + d.routine + " is incorrect!";
    // These kinds have no wording here: they end in the empty string, which take_warnings skips.
    case DiagnosticKind::reference_field_year_clamped:
    case DiagnosticKind::frame_year_clamped:
    case DiagnosticKind::field_model_year_extrapolated:
    case DiagnosticKind::kolve_file_missing:
    case DiagnosticKind::coefficient_file_unreadable:
    case DiagnosticKind::ridders_zero_step:
      break;
  }
  return "";
}

void PointDiagnostics::take_warnings(std::vector<std::string>& warnings, long line) {
  for (const Diagnostic& d : events_) {
    std::string text = warning_text(d);
    if (text.empty()) continue;
    warnings.push_back(line > 0 ? "line " + std::to_string(line) + ": " + text : std::move(text));
  }
  events_.clear();
}

}  // namespace kolve::services
