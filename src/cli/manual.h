// The manual page and the shell completion of the kolve program, generated
// from the same registry of subcommands, options and texts as --help.
#pragma once

#include <ostream>

namespace kolve::cli {

// The version of the program: the project version of the build.
const char* program_version();

// kolve(1) in roff (man macros): every subcommand with its description,
// options, output fields and batch order, the common options, the exit
// status and the environment.
void write_man_page(std::ostream& os);

// A bash completion script for kolve: subcommands, their options, the
// values of --format, files for --input and directories for --data/--dir.
void write_bash_completion(std::ostream& os);

}  // namespace kolve::cli
