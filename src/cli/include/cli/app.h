// The kolve program: command-line parsing, batches, ordered parallel
// evaluation and the exit status.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "cli/output.h"
#include "services/command.h"
#include "services/point_values.h"

namespace kolve::services {
class YearWarnings;
}

namespace kolve::cli {

// The program is a front end of the services: their registry, values and
// errors are its own.
using namespace kolve::services;

// What the command line asked for: the run of the service and how the
// program reads and writes it.
struct Invocation : services::Invocation {
  Format format = Format::table;
  std::string input;               // batch input file; empty or "-": standard input
  bool echo = false;               // rows begin with the line number and the input values
  // The option values as typed on the command line, by option index ("" when
  // not given): a date is echoed and a year named in messages as typed.
  std::vector<std::string> typed;
  // Where the data directory came from when --data did not give it ("the
  // environment variable KOLVE_DATA"), for the message of a file it lacks.
  std::string data_dir_origin;
  int progress = 0;                // progress line: 1 always, -1 never, 0 on a terminal
  // Where the rows written count their points' warnings about years
  // outside the generation's coefficients (set by run for the whole run).
  YearWarnings* year_warnings = nullptr;
};

// Runs the program with args (args[0] is the subcommand) reading a batch
// from in (unless --input names a file), writing results on out and
// messages on err.  Returns the exit status: 0 success, 1 a point or a data
// file failed, 2 a wrong command line.
int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err);

}  // namespace kolve::cli
