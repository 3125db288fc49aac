// Text helpers of batch lines: the values of a line (blank- or
// comma-separated, CSV double quotes accepted) and the way a bad value is
// quoted in an error message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kolve::cli {

// A bad value as it appears in an error message: the quoting rule of every
// token from any input (base/quote.h): between single quotes, at most 40
// characters, bytes outside printable ASCII written \xNN.
std::string quote_value(std::string_view value);

// One field of a comma-separated line written in CSV double quotes
// ("50.1" or "a ""b"""): its text without the quotes, a doubled quote read as
// one.  Returns false when s is not one whole quoted field.  A field without
// quotes is left alone (returns false, out untouched).
bool unquote_csv_field(std::string_view s, std::string& out);

}  // namespace kolve::cli
