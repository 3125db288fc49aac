#include "cli/batch_text.h"

namespace kolve::cli {

std::string quote_value(std::string_view value) {
  static const char* hex = "0123456789abcdef";
  std::string body;
  std::size_t keep = 0;  // length of body at the last value byte that leaves room for "..."
  bool cut = false;
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7f) {
      body.push_back(ch);
    } else {
      body.append("\\x");
      body.push_back(hex[c >> 4]);
      body.push_back(hex[c & 15]);
    }
    if (body.size() > kQuoteWidth) {
      cut = true;
      break;
    }
    if (body.size() <= kQuoteWidth - 3) keep = body.size();
  }
  if (cut) {
    body.resize(keep);
    body.append("...");
  }
  return "'" + body + "'";
}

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
