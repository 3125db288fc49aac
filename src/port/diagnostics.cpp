// The legacy text of the diagnostics on units 6 and 7, and the per-thread
// choice of the sink of the legacy entry points.
#include "port/diagnostics.h"

#include <string>

#include "port/detail/iounit.h"
#include "port/units.h"

namespace kolve {

namespace {

// The four records of a clamped year: interval and routine as printed by
// igrf (1900-2015) and recalc (1900-2010).
void write_year_records(const char* head, const char* interval, int given, int used) {
  rec::write_record("");
  rec::write_record(std::string(head) + rec::int_field(given, 5) + " IS OUT OF INTERVAL " +
                    interval);
  rec::write_record(std::string("   *** CALCULATIONS WILL BE DONE FOR YEAR =") +
                    rec::int_field(used, 5) + " ***");
  rec::write_record("");
}

// One record on the diagnostic channel konsol: unit 6 or message unit 7; no
// other unit exists here, and the record is then dropped.
void write_on_channel(const std::string& record) {
  const int konsol = blk::iounit.konsol;
  if (konsol == 6) {
    rec::write_record(record);
  } else if (konsol == 7) {
    rec::write_unit7(record);
  }
}

TextDiagnostics the_text_sink;
thread_local DiagnosticSink* tl_sink = nullptr;

}  // namespace

void TextDiagnostics::report(const Diagnostic& d) {
  switch (d.kind) {
    case DiagnosticKind::reference_field_year_clamped:
      if (d.generation == Generation::legacy)
        write_year_records("   IGRF: GIVEN YEAR", "1900-2015", d.year_given, d.year_used);
      return;
    case DiagnosticKind::frame_year_clamped:
      if (d.generation == Generation::legacy)
        write_year_records(" RECALC: GIVEN YEAR", "1900-2010", d.year_given, d.year_used);
      return;
    case DiagnosticKind::field_model_year_extrapolated:
      return;  // never printed: the caller reads FieldModel::extrapolated()
    case DiagnosticKind::kolve_file_missing:
      for (int k = 0; k < 4; ++k) rec::write_record("");
      rec::write_record(" The file " + d.file + " is not in your directory.");
      return;
    case DiagnosticKind::cgm_near_equator:
      rec::write_unit7("");
      rec::write_unit7("WARNING - No calculations within +/-0.1 degree near CGM equator");
      return;
    case DiagnosticKind::cgm_equatorial_gap:
      rec::write_unit7("");
      rec::write_unit7("WARNING - Selected CGM_Lat.=" + rec::fixed_field(d.latitude, 6, 2) +
                       " is too close to geomagnetic");
      rec::write_unit7("          equator where CGM coordinates are not defined");
      return;
    case DiagnosticKind::cgm_pole_other_hemisphere: {
      rec::write_unit7("");
      std::string line = "WARNING - The CGM pole PLA = ";
      line += rec::fixed_field(d.pole_latitude, 6, 2);
      line += " and station CLAT = ";
      line += rec::fixed_field(d.latitude, 6, 2);
      line += " are not in the same hemisphere: ";
      line += d.routine;
      line += " is incorrect!";
      rec::write_unit7(line);
      return;
    }
    case DiagnosticKind::coefficient_file_unreadable:
      write_on_channel("Error while reading " + d.file);
      return;
    case DiagnosticKind::ridders_zero_step:
      write_on_channel("h must be nonzero in dfridr");
      return;
  }
}

DiagnosticSink& text_diagnostics() { return the_text_sink; }

DiagnosticSink& thread_diagnostics() { return tl_sink != nullptr ? *tl_sink : the_text_sink; }

void set_thread_diagnostics(DiagnosticSink* sink) { tl_sink = sink; }

}  // namespace kolve
