// The command line of one subcommand: the options every subcommand has, and
// the parsing of the arguments into an Invocation.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "cli/app.h"
#include "services/command.h"

namespace kolve::cli {

// The options shared by every subcommand (--format, --batch, --input,
// --threads, --data, --echo, --progress, --no-progress, --help), in the
// order --help lists them.
std::span<const OptionInfo> common_options();

// The common options that apply to cmd: all but --data for a subcommand
// that reads no field-model files.
std::vector<OptionInfo> common_options_of(const Command& cmd);

// The name of an option's value as --help and the error messages show it,
// with its leading blank ("" for a flag, " X" for a real without a name).
std::string metavar(const OptionInfo& o);

// Parses args (args[0] is the subcommand's name) against cmd's options and
// the common ones.  help is set when --help or -h was given; the Invocation
// is then incomplete.  Otherwise the defaults are filled in, a single point
// is checked for its required values, --threads defaults to the number of
// cores and --data to default_data_dir().  Throws UsageError naming the
// offending option.
Invocation parse(const Command& cmd, const std::vector<std::string>& args, bool& help);

}  // namespace kolve::cli
