// The services of the registry (the subcommands of the kolve program).
#pragma once

#include "services/command.h"

namespace kolve::services {

extern const Command kSunCommand;
extern const Command kDipoleCommand;
extern const Command kGeodipCommand;
extern const Command kRefieldCommand;
extern const Command kDipCommand;
extern const Command kFieldCommand;
extern const Command kLshellCommand;
extern const Command kCgmCommand;
extern const Command kSeriesCommand;

}  // namespace kolve::services
