// The kolve program: command-line parsing, batches, ordered parallel
// evaluation and the exit status.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/output.h"
#include "records/generation.h"

namespace kolve::cli {

class YearWarnings;

// What the command line asked for.
struct Invocation {
  const Command* cmd = nullptr;
  Point base;                      // the option values (or their defaults)
  std::vector<std::string> text;   // text option values, by option index
  std::vector<bool> flag;          // flag options, by option index
  Format format = Format::table;
  bool batch = false;
  std::string input;               // batch input file; empty or "-": standard input
  bool echo = false;               // rows begin with the line number and the input values
  int progress = 0;                // progress line: 1 always, -1 never, 0 on a terminal
  int threads = 1;
  std::string data_dir;            // field-model files
  // The coefficient generation of --model (subcommands without it: the
  // program's default); every point's thread is switched to it.
  Generation generation = Generation::igrf14;
  // Where the rows written count their points' warnings about years
  // outside the generation's coefficients (set by run for the whole run).
  YearWarnings* year_warnings = nullptr;

  bool has(int option) const { return flag[static_cast<std::size_t>(option)]; }
  const std::string& text_of(int option) const { return text[static_cast<std::size_t>(option)]; }
};

// Runs the program with args (args[0] is the subcommand) reading a batch
// from in (unless --input names a file), writing results on out and
// messages on err.  Returns the exit status: 0 success, 1 a point or a data
// file failed, 2 a wrong command line.
int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err);

// The value of option idx of a point; a PointError naming the option when
// it has no value.
float real_of(const Invocation& inv, const Point& p, int idx);
std::int32_t int_of(const Invocation& inv, const Point& p, int idx);

// Range checks shared by the subcommands (PointError when violated).
void check_latitude(float v, const char* what);     // -90..90 degrees
void check_height(float h);                         // -100 to 1e6 km
void check_range(float v, float lo, float hi, const char* what, const char* unit);

}  // namespace kolve::cli
