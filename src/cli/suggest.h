// "Did you mean ...": the known name nearest to a misspelled one.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kolve::cli {

// The candidate nearest to name by edits (an inserted, deleted or changed
// letter, or two neighbours swapped: "heigth" is one edit from "height"),
// when it is close enough to be what was meant: at most 2 edits, and fewer
// than half the letters of name.  Empty when none is.
std::string nearest_name(std::string_view name, std::span<const std::string_view> candidates);

}  // namespace kolve::cli
