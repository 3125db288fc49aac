/*
 * Quotes values for messages and takes CSV double quotes off a field.
 */
#include "cli/batch_text.h"

#include "base/quote.h"

namespace kolve::cli {

std::string quote_value(std::string_view value) { return rec::quote_token(value); }

// The text is built aside, so out keeps its old value when the field is refused.
bool unquote_csv_field(std::string_view s, std::string& out) {
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return false;
  std::string text;
  for (std::size_t k = 1; k + 1 < s.size(); ++k) {
    if (s[k] == '"') {
      // Inside the quotes a quote must be doubled.
      if (k + 2 >= s.size() || s[k + 1] != '"') return false;
      ++k;
    }
    text.push_back(s[k]);
  }
  out = std::move(text);
  return true;
}

}  // namespace kolve::cli
