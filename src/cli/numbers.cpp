#include "cli/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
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
  if (r.ptr != s.data() + s.size()) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // Out of range is either overflow (rejected) or a value so small that
    // the nearest float is zero, which from_chars reports the same way: the
    // C library's conversion (correctly rounded; this program keeps the C
    // locale) tells them apart and gives that nearest float.
    const std::string text(s);
    v = std::strtof(text.c_str(), nullptr);
  } else if (r.ec != std::errc()) {
    return false;
  }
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

namespace {
// Powers of ten that are exact as doubles.
constexpr double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// |v| scaled by 10^(8-k), one correctly rounded multiplication or division
// by an exact power of ten; false when that power is not exact.
bool scale(double v, int k, double& scaled) {
  const int sh = 8 - k;
  if (sh < -22 || sh > 22) return false;
  scaled = sh >= 0 ? v * kPow10[sh] : v / kPow10[-sh];
  return true;
}

// The %.9g text of a finite non-zero float, computed in double arithmetic.
// The float's value scaled to nine digits before the point is known to
// within 6e-8 (half an ulp of a double below 2^30), so rounding it to an
// integer is certain unless its fraction lies near one half or the scaled
// value near a power of ten; those cases (and magnitudes beyond the exact
// powers of ten) return false and are left to the exact conversion.
bool fast_g9(float f, std::string& out) {
  double v = static_cast<double>(f);
  const bool neg = v < 0.0;
  if (neg) v = -v;
  // Decimal exponent from the binary one: floor(e2 log10 2) is k or k - 1.
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  const int e2 = static_cast<int>((bits >> 23) & 0xffu) - 127;
  int k = (e2 * 1233) >> 12;
  double scaled = 0.0;
  if (!scale(v, k, scaled)) return false;
  if (scaled >= 1e9) {
    ++k;
    if (!scale(v, k, scaled)) return false;
  } else if (scaled < 1e8) {
    --k;
    if (!scale(v, k, scaled)) return false;
  }
  if (!(scaled >= 1e8 + 1e-6 && scaled < 1e9 - 1e-6)) return false;
  const double whole = std::floor(scaled);
  const double frac = scaled - whole;  // exact: both below 2^30
  if (std::fabs(frac - 0.5) < 1e-6) return false;
  std::uint32_t d = static_cast<std::uint32_t>(whole) + (frac > 0.5 ? 1u : 0u);
  if (d == 1000000000u) {
    d = 100000000u;
    ++k;
  }
  char dig[9];
  for (int i = 8; i >= 0; --i) {
    dig[i] = static_cast<char>('0' + d % 10u);
    d /= 10u;
  }
  int last = 8;  // last significant digit after dropping trailing zeros
  while (last > 0 && dig[last] == '0') --last;
  char buf[24];
  char* q = buf;
  if (neg) *q++ = '-';
  if (k < -4 || k >= 9) {
    *q++ = dig[0];
    if (last > 0) {
      *q++ = '.';
      for (int i = 1; i <= last; ++i) *q++ = dig[i];
    }
    *q++ = 'e';
    *q++ = k < 0 ? '-' : '+';
    const int e = k < 0 ? -k : k;
    if (e >= 10) *q++ = static_cast<char>('0' + e / 10);
    else *q++ = '0';
    *q++ = static_cast<char>('0' + e % 10);
  } else if (k >= 0) {
    for (int i = 0; i <= k; ++i) *q++ = dig[i];
    if (last > k) {
      *q++ = '.';
      for (int i = k + 1; i <= last; ++i) *q++ = dig[i];
    }
  } else {
    *q++ = '0';
    *q++ = '.';
    for (int i = 0; i < -k - 1; ++i) *q++ = '0';
    for (int i = 0; i <= last; ++i) *q++ = dig[i];
  }
  out.append(buf, static_cast<std::size_t>(q - buf));
  return true;
}
}  // namespace

void append_real(std::string& out, float v) {
  if (v != 0.0f && std::isfinite(v) && fast_g9(v, out)) return;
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
