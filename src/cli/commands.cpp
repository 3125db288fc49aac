/*
 * Builds the list of commands on the first call and returns the same one afterwards.
 */
#include "cli/commands.h"

namespace kolve::cli {

const std::vector<const Command*>& commands() {
  static const std::vector<const Command*> all = {
      &kSeriesCommand, &kDipCommand,    &kFieldCommand,  &kLshellCommand, &kCgmCommand,
      &kRefieldCommand, &kSunCommand,    &kDipoleCommand, &kGeodipCommand,
  };
  return all;
}

}  // namespace kolve::cli
