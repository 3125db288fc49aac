/*
 * Escapes and shortens a token byte by byte, stopping as soon as the text outgrows its width.
 */
#include "base/quote.h"

namespace kolve::rec {

std::string quote_body(std::string_view token) {
  static const char* hex = "0123456789abcdef";
  std::string body;
  std::size_t keep = 0;  // length of body at the last byte that leaves room for "..."
  bool cut = false;
  for (const char ch : token) {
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
    // Recorded only after whole bytes, so the cut never splits an escape: eleven escaped bytes
    // reach 44 characters, fall back to 36 and end at 39 with the dots.
    if (body.size() <= kQuoteWidth - 3) keep = body.size();
  }
  if (cut) {
    body.resize(keep);
    body.append("...");
  }
  return body;
}

std::string quote_token(std::string_view token) {
  std::string q = "'";
  q += quote_body(token);
  q += "'";
  return q;
}

}  // namespace kolve::rec
