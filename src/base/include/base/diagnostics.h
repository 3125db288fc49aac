// Diagnostics: what the library has to tell its caller beside its results,
// as typed events.  A routine that has something to say (a year it clamped,
// a point too close to the CGM equator, a file that is not there) reports
// one Diagnostic to the sink its caller handed it; the caller decides what
// becomes of it: the legacy layer writes the old text records on units 6
// and 7 (port/diagnostics.h), the services turn the events of a point into
// the program's and the Python package's warnings.  The library itself never
// writes text and keeps no record of events.
#pragma once

#include <string>
#include <vector>

#include "base/generation.h"

namespace kolve {

enum class DiagnosticKind {
  // The built-in reference field was asked for a year outside its
  // coefficients and computed for the nearest year it has.
  //   data: generation, year_given, year_used
  reference_field_year_clamped,
  // The frame set-up (the direction of the dipole axis) was asked for a
  // year outside its coefficients and set up for the nearest one.
  //   data: generation, year_given, year_used
  frame_year_clamped,
  // The file-driven main field was asked for a year after the end of the
  // secular variation of its last epoch: the field is extrapolated.
  //   data: generation, year (the decimal year asked for)
  field_model_year_extrapolated,
  // A KOLVE coefficient file is not there.
  //   data: file (the 100-character name the reader built, blank-filled)
  kolve_file_missing,
  // CGM to geocentric: the CGM latitude is within 0.1 degree of the CGM
  // equator, where nothing is computed (fills out).
  //   data: latitude (the CGM latitude given)
  cgm_near_equator,
  // CGM to geocentric: the CGM latitude lies in the equatorial gap, where
  // converting the traced point back does not give it again within a
  // degree (fills out).
  //   data: latitude (the CGM latitude given)
  cgm_equatorial_gap,
  // The azimuth angle or the magnetic local midnight was asked for a pole
  // and a station in different hemispheres: the result is wrong.
  //   data: pole_latitude, latitude (the station's CGM latitude), routine
  //         ("AZM_ANG" or "MLTMN")
  cgm_pole_other_hemisphere,
  // A field-model coefficient file could not be read (getshc's status 1 to
  // 5).
  //   data: file (the 13-character name asked for)
  coefficient_file_unreadable,
  // The derivative by Ridders' extrapolation was given a zero first step.
  //   data: none
  ridders_zero_step,
};

struct Diagnostic {
  DiagnosticKind kind = DiagnosticKind::ridders_zero_step;
  Generation generation = Generation::legacy;
  int year_given = 0;        // calendar year asked for
  int year_used = 0;         // calendar year computed for
  float year = 0.0f;         // decimal year asked for
  float latitude = 0.0f;     // CGM latitude, degrees
  float pole_latitude = 0.0f;  // latitude of the CGM pole, degrees
  const char* routine = "";  // routine that reports (a static string)
  std::string file;          // file name as the routine built it
};

// DiagnosticSink: receives the events of the calls it is handed to.
//   notes     a routine given a null sink drops its events; report_to does
//             that test
//   threads   a sink serves the thread that calls with it; the library never
//             keeps a sink beyond the call (or the context) it came with
class DiagnosticSink {
 public:
  virtual void report(const Diagnostic& d) = 0;

 protected:
  ~DiagnosticSink() = default;
};

// report_to: d to sink, or nothing when sink is null.
inline void report_to(DiagnosticSink* sink, const Diagnostic& d) {
  if (sink != nullptr) sink->report(d);
}

// DiagnosticList: a sink that keeps the events in the order reported.
//   threads   one thread at a time
class DiagnosticList final : public DiagnosticSink {
 public:
  void report(const Diagnostic& d) override { events.push_back(d); }
  // How many events of kind k were reported.
  long count(DiagnosticKind k) const {
    long n = 0;
    for (const Diagnostic& d : events)
      if (d.kind == k) ++n;
    return n;
  }

  std::vector<Diagnostic> events;
};

}  // namespace kolve
