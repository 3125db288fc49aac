#include "cli/numbers.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace kolve::cli {

namespace {
// A leading '+' is accepted as a plain sign; from_chars itself takes only '-'.
std::string_view drop_plus(std::string_view s) {
  if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  return s;
}
}  // namespace

bool parse_real(std::string_view s, float& out) {
  s = drop_plus(s);
  if (s.empty()) return false;
  // from_chars would accept these spellings; a user value must be finite.
  const char c = s.front() == '-' ? (s.size() > 1 ? s[1] : '\0') : s.front();
  if (!(c >= '0' && c <= '9') && c != '.') return false;
  float v = 0.0f;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  if (!std::isfinite(v)) return false;
  out = v;
  return true;
}

bool parse_int(std::string_view s, std::int32_t& out) {
  s = drop_plus(s);
  if (s.empty()) return false;
  std::int32_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  out = v;
  return true;
}

void append_real(std::string& out, float v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 9);
  out.append(buf, r.ptr);
}

std::string format_real(float v) {
  std::string s;
  append_real(s, v);
  return s;
}

void append_int(std::string& out, std::int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace kolve::cli
