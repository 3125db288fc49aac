// Evaluation of the points of one run: the single point of the options, or a
// batch of lines on the pipeline (read, evaluated in whole pieces on the
// worker threads and written in input order, all at the same time).
#pragma once

#include <istream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cli/app.h"
#include "cli/output.h"

namespace kolve::cli {

class Progress;

// Writes warnings on err as "kolve: warning: ...", each text once per run.
class Warnings {
 public:
  explicit Warnings(std::ostream& err) : err_(err) {}
  void print(const std::vector<std::string>& w);
  void print(const std::string& w);

 private:
  std::ostream& err_;
  std::set<std::string> seen_;
};

// The echo columns of a batch row (--echo): "line" and the point options'
// names after "in_" (in_lat, ...), in batch order.
std::vector<Field> echo_fields(const Command& cmd);

// The point of the options, with the run's prepared context: its rows on
// out (after the header), or one error line on err.  Returns the exit
// status (0 or 1).
int run_single(const Invocation& inv, const Prepared& prepared, const Formatter& fmt,
               std::ostream& out, std::ostream& err);

// The batch of in (or of the file --input names): one row or error row per
// point line, in input order, whatever the number of threads.  The first
// line of names, when there is one, is a header matched by name
// (header_names.h); its other columns join fmt's echo columns (a
// formatter of the run's own) and a header that names no point value
// throws UsageError before anything is written.  Returns 0,
// or 1 when a line failed or the run had to stop (a data file that cannot
// be read; the rows before it are written).  When out cannot be written
// (a full disk, a closed pipe or standard output) the batch stops at the
// next piece and out_error holds the system's error number (else 0); the
// caller reports it.
// progress: the run's progress line, or nullptr for one of the batch's
// own (on a terminal unless --no-progress, or with --progress).
int run_batch(const Invocation& inv, const Prepared& prepared, const Formatter& fmt,
              std::istream& in, std::ostream& out, std::ostream& err, int& out_error,
              Progress* progress = nullptr);

// The system's error number of a failed output stream: the one its
// FdOutputBuffer kept, else errno as it is (EIO when it is 0).
int output_error_number(const std::ostream& out);

}  // namespace kolve::cli
