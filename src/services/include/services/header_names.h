// The column names of a batch file's header line, as both front ends read
// them: which point value a name stands for.
#pragma once

#include <string>
#include <string_view>

#include "services/command.h"

namespace kolve::services {

// The point option of cmd that a column name stands for, -1 when none.  The
// match ignores case and takes the usual other names of the point values:
// latitude for lat; long and longitude for lon; alt and altitude for
// height; time, date and epoch for year.  Thread safe.
int point_option_named(const Command& cmd, std::string_view name);

// The names point_option_named takes for cmd, for a message: "lat
// (latitude), lon (long, longitude), height (alt, altitude), year (time,
// date, epoch)".  Thread safe.
std::string point_names_of(const Command& cmd);

// True when a token of a line can only be a column name, not a value: it
// starts with a letter or '_' and is no number the services read.  Thread
// safe.
bool is_column_name(std::string_view token);

}  // namespace kolve::services
