// How a token from any input (a batch line, an option, a data file) is
// shown in a message: always plain ASCII and short, whatever the input
// holds, so that a message is valid in any UTF-8 output and in JSON, cannot
// move a terminal's cursor or ring its bell, and cannot carry a huge token
// onto standard error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kolve::rec {

// The body of a quoted token: bytes outside printable ASCII written \xNN,
// at most kQuoteWidth characters, a token too long for the room cut short
// with "..." at the end.  Never reads more of the token than the room
// needs, however long it is.
//   threads   safe
inline constexpr std::size_t kQuoteWidth = 40;
std::string quote_body(std::string_view token);

// The token between single quotes: "'" + quote_body(token) + "'".
//   threads   safe
std::string quote_token(std::string_view token);

}  // namespace kolve::rec
