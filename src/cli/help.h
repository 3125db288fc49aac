// The --help text of the kolve program.
#pragma once

#include <ostream>

#include "cli/app.h"

namespace kolve::cli {

// Texts of --help that the manual page shares: what the program is (one
// line), the conventions of every subcommand, and how batch lines are read
// (each a paragraph with line breaks for an 88-column terminal).
extern const char* const kProgramSummary;
extern const char* const kProgramNotes;
// The coefficient sets of --model and the spellings of --year.
extern const char* const kModelNotes;
extern const char* const kBatchNotes;

// kolve --help: the subcommands with their summaries and the common options.
void print_main_help(std::ostream& os);

// kolve SUB --help: usage line, description, every option with its unit and
// default, the output fields, and the order of the values on a batch line.
void print_command_help(std::ostream& os, const Command& c);

}  // namespace kolve::cli
