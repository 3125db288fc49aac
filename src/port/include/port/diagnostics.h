// The text of the diagnostics: the legacy entry points report their events
// (base/diagnostics.h) to a sink of the calling thread, by default the text
// sink, which writes each event as the routines always printed it: the year
// messages and the missing-file message on unit 6, the warnings of the CGM
// conversion on message unit 7, the getshc and dfridr error lines on the
// channel iounit.konsol (6 or 7; none for any other value).  The once-only
// rules (the legacy year messages of igrf and recalc once per thread) are
// kept by the entry points, which report only the events they print.
#pragma once

#include "base/diagnostics.h"

namespace kolve {

// TextDiagnostics: the sink that writes today's records.
//   given     an event
//   notes     reference_field_year_clamped and frame_year_clamped of the
//             legacy generation: an empty record, the "GIVEN YEAR ... IS OUT
//             OF INTERVAL" record, the "*** CALCULATIONS WILL BE DONE FOR
//             YEAR = ... ***" record and an empty record on unit 6; of
//             igrf14, and field_model_year_extrapolated, nothing.
//             kolve_file_missing: four empty records and " The file <name>
//             is not in your directory." on unit 6.  The CGM warnings: an
//             empty record and the warning's lines on message unit 7.
//             coefficient_file_unreadable ("Error while reading <name>")
//             and ridders_zero_step ("h must be nonzero in dfridr"): one
//             record on unit 6 or unit 7 as iounit.konsol of the calling
//             thread says, nothing for any other value.
//   threads   stateless; the units are those of the calling thread
class TextDiagnostics final : public DiagnosticSink {
 public:
  void report(const Diagnostic& d) override;
};

// text_diagnostics: the one text sink.
//   threads   safe
DiagnosticSink& text_diagnostics();

// thread_diagnostics, set_thread_diagnostics: the sink the legacy entry
// points of the calling thread report to.
//   given     sink, a sink of the thread's own, or nullptr for the text sink
//   returned  thread_diagnostics(): the text sink unless the thread set
//             another
//   threads   the setting is per thread
DiagnosticSink& thread_diagnostics();
void set_thread_diagnostics(DiagnosticSink* sink);

}  // namespace kolve
