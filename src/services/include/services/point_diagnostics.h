// The library's diagnostics during the evaluation of one point, and the
// warnings they become.  A kernel hands the collecting sink of its point
// (Emitter::diagnostics()) to the library routines that report; after the
// point the front end turns the events into the warnings of that point, in
// the words the program and the Python package have always used.
#pragma once

#include <string>
#include <vector>

#include "base/diagnostics.h"

namespace kolve::services {

// PointDiagnostics: the events of one point, in the order reported.
//   threads   one thread at a time (the point's worker)
class PointDiagnostics final : public DiagnosticSink {
 public:
  void report(const Diagnostic& d) override { events_.push_back(d); }
  const std::vector<Diagnostic>& events() const { return events_; }

  // take_warnings: appends the warning of each event that has one to
  // warnings, prefixed "line N: " when line > 0, and forgets the events.
  //   notes     the CGM warnings have one (warning_text); the year events
  //             are counted by the services' own year warnings and the
  //             missing KOLVE file is the service's error, so they have
  //             none; neither have the getshc and dfridr channel lines,
  //             which the services never asked for
  void take_warnings(std::vector<std::string>& warnings, long line = 0);

 private:
  std::vector<Diagnostic> events_;
};

// warning_text: the warning of one event, "" for an event without one.
//   returned  cgm_near_equator: "WARNING - No calculations within +/-0.1
//             degree near CGM equator"; cgm_equatorial_gap: "WARNING -
//             Selected CGM_Lat.=<lat, F6.2> is too close to geomagnetic
//             equator where CGM coordinates are not defined";
//             cgm_pole_other_hemisphere: "WARNING - The CGM pole PLA =
//             <F6.2> and station CLAT = <F6.2> are not in the same
//             hemisphere: <AZM_ANG|MLTMN> is incorrect!"
//   threads   safe
std::string warning_text(const Diagnostic& d);

}  // namespace kolve::services
