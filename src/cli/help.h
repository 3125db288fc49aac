// The --help text of the kolve program.
#pragma once

#include <ostream>

#include "cli/command.h"

namespace kolve::cli {

// kolve --help: the subcommands with their summaries and the common options.
void print_main_help(std::ostream& os);

// kolve SUB --help: usage line, description, every option with its unit and
// default, the output fields, and the order of the values on a batch line.
void print_command_help(std::ostream& os, const Command& c);

}  // namespace kolve::cli
