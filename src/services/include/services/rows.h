// Where a service puts the rows of a point and its warnings.  The program's
// formatter (table, CSV, JSON) and the array collector of the Python
// package are the two sinks.
#pragma once

#include "services/year_warnings.h"

#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/diagnostics.h"
#include "services/command.h"

namespace kolve::services {

// Receives the cells of every row of a point, in the order of the fields.
// A sink serves one thread at a time.
class RowSink {
 public:
  virtual void row(std::span<const Cell> cells) = 0;

 protected:
  ~RowSink() = default;
};

// The kernels' handle on one point's output: rows go to the sink, warnings
// to the point's list (each text written once per run by the front end),
// and the library's events to the point's collecting sink, which the front
// end turns into warnings after the point (PointDiagnostics::take_warnings).
class Emitter {
 public:
  Emitter(RowSink& sink, std::vector<std::string>& warnings, DiagnosticSink* diagnostics = nullptr,
          YearNotes* year_notes = nullptr)
      : sink_(&sink), warnings_(warnings), diagnostics_(diagnostics),
        year_notes_(year_notes != nullptr ? year_notes : &own_notes_) {}
  void row(std::initializer_list<Cell> cells) { row(std::span(cells.begin(), cells.size())); }
  void row(std::span<const Cell> cells) { sink_->row(cells); }
  // A warning for the user; the same text is written once per run.
  void warn(std::string message) { warnings_.push_back(std::move(message)); }
  // The sink to hand to the library routines of this point (null: their
  // events are dropped).
  DiagnosticSink* diagnostics() const { return diagnostics_; }
  // The kinds of year warning (year_warnings.h) this point concerns, for
  // the front end to count after the point.
  YearNotes& year_notes() { return *year_notes_; }

 private:
  RowSink* sink_;
  std::vector<std::string>& warnings_;
  DiagnosticSink* diagnostics_;
  YearNotes own_notes_;  // when the front end counts none
  YearNotes* year_notes_;
};

}  // namespace kolve::services
