#include "cli/numbers.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace kolve::cli {

namespace {
// A leading '+' is accepted as a plain sign; from_chars itself takes only '-'.
std::string_view drop_plus(std::string_view s) {
  if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  return s;
}

// 10^-22 ... 10^22 as the nearest doubles (exact from 10^0 up).
constexpr double kPow10[45] = {1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11,
                               1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,
                               1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,
                               1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22};

bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10u; }

// The common spellings ("-12.3456", "2016", "1.5e3") read without the general
// machinery.  The decimal is x = w * 10^q with w an integer of at most 19
// digits.  For w <= 2^53 and |q| <= 22 one multiplication by the double
// nearest 10^q (exact for q >= 0) gives d = x (1 + e), |e| <= 2^-52 + 2^-106,
// so d lies within 4 units of its own last place of x.  Rounding d to float
// gives the float nearest x unless a point half way between two floats lies
// between them; such a point has its 29 low fraction bits equal to 2^28, so
// when d's are within 4 of that (or d is outside the normal float range, or
// the spelling is any other) the text is left to from_chars.  Only text that
// from_chars accepts whole is taken.
bool fast_parse_real(const char* p, const char* end, float& out) {
  const bool neg = *p == '-';
  if (neg) ++p;
  // Up to 19 digits (leading zeros included) always fit in 64 bits; longer
  // mantissas are rare and left to from_chars.
  std::uint64_t w = 0;
  const char* const first = p;
  for (; p != end && is_digit(*p); ++p) w = w * 10u + static_cast<unsigned>(*p - '0');
  std::ptrdiff_t nd = p - first;
  int q = 0;
  if (p != end && *p == '.') {
    const char* const frac = ++p;
    for (; p != end && is_digit(*p); ++p) w = w * 10u + static_cast<unsigned>(*p - '0');
    q = -static_cast<int>(p - frac);
    nd -= q;
  }
  if (nd == 0 || nd > 19) return false;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool eneg = false;
    if (p != end && (*p == '-' || *p == '+')) {
      eneg = *p == '-';
      ++p;
    }
    int e = 0;
    int ed = 0;
    for (; p != end && is_digit(*p); ++p) {
      if (++ed > 4) return false;
      e = e * 10 + (*p - '0');
    }
    if (ed == 0) return false;
    q += eneg ? -e : e;
  }
  if (p != end) return false;
  if (w == 0) {
    out = neg ? -0.0f : 0.0f;
    return true;
  }
  if (w > (std::uint64_t{1} << 53) || q < -22 || q > 22) return false;
  const double d = static_cast<double>(w) * kPow10[q + 22];  // w exact
  // Normal float range only: smaller magnitudes are rounded in the float's
  // subnormal spacing, larger ones may overflow; from_chars decides those.
  if (!(d >= 0x1p-126) || !(d < 0x1p128)) return false;
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  // The 29 fraction bits a float drops, against one half of its last place.
  const std::int64_t low = static_cast<std::int64_t>(bits & ((std::uint64_t{1} << 29) - 1u));
  if (low - (std::int64_t{1} << 28) <= 4 && (std::int64_t{1} << 28) - low <= 4) return false;
  const float f = static_cast<float>(d);
  if (!std::isfinite(f)) return false;
  out = neg ? -f : f;
  return true;
}

// At most 9 decimal digits, optional '-': no overflow possible.
bool fast_parse_int(const char* p, const char* end, std::int32_t& out) {
  const bool neg = *p == '-';
  if (neg) ++p;
  const std::ptrdiff_t n = end - p;
  if (n < 1 || n > 9) return false;
  std::int32_t v = 0;
  for (; p != end; ++p) {
    if (!is_digit(*p)) return false;
    v = v * 10 + (*p - '0');
  }
  out = neg ? -v : v;
  return true;
}
}  // namespace

bool parse_real(std::string_view s, float& out) {
  s = drop_plus(s);
  if (s.empty()) return false;
  if (fast_parse_real(s.data(), s.data() + s.size(), out)) return true;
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
  if (fast_parse_int(s.data(), s.data() + s.size(), out)) return true;
  std::int32_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  out = v;
  return true;
}

namespace {
// "00" "01" ... "99": two digits per lookup.
struct DigitPairs {
  char c[200];
  constexpr DigitPairs() : c() {
    for (int i = 0; i < 100; ++i) {
      c[2 * i] = static_cast<char>('0' + i / 10);
      c[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr DigitPairs kPairs;

void put2(char* p, unsigned v) { std::memcpy(p, kPairs.c + 2 * v, 2); }

// 10^n for n = -31 ... 53, each the double nearest it: the scale factors
// that bring every float (subnormals included) to nine digits before the
// point.
struct ScaleTable {
  double p[85];
  static constexpr int kLow = -31;
};
constexpr ScaleTable kScale = {{
    1e-31, 1e-30, 1e-29, 1e-28, 1e-27, 1e-26, 1e-25, 1e-24, 1e-23, 1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17,
    1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,
    1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,
    1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22,  1e23,  1e24,  1e25,  1e26,  1e27,  1e28,
    1e29,  1e30,  1e31,  1e32,  1e33,  1e34,  1e35,  1e36,  1e37,  1e38,  1e39,  1e40,  1e41,  1e42,  1e43,
    1e44,  1e45,  1e46,  1e47,  1e48,  1e49,  1e50,  1e51,  1e52,  1e53,
}};
double scale_factor(int n) { return kScale.p[n - ScaleTable::kLow]; }

// Whether |f| * 10^sh is exactly w + 1/2, in integer arithmetic.  With
// |f| = m 2^e (m < 2^24) the product is m 5^sh 2^(e+sh); one half more than
// an integer below 2^30 needs an odd part below 2^31, so sh <= 13 (and
// sh >= 0: a float of ten or more digits before the point is an integer
// whose odd part is below 2^24, never such a half).
bool exact_tie(float f, int sh, std::uint32_t w) {
  if (sh < 0 || sh > 13) return false;
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  const int be = static_cast<int>((bits >> 23) & 0xffu);
  const std::uint64_t m = (bits & 0x7fffffu) | (be ? 0x800000u : 0u);
  const int e = (be ? be : 1) - 150;
  std::uint64_t n = m;
  for (int i = 0; i < sh; ++i) n *= 5u;  // below 2^24 * 5^13 < 2^55
  const int u = -(e + sh);               // n / 2^u is the product
  if (u < 1 || u > 62) return false;
  const std::uint64_t low = n & ((std::uint64_t{1} << u) - 1u);
  return low == (std::uint64_t{1} << (u - 1)) && (n >> u) == w;
}

// The %.9g text of a finite non-zero float, written at p (at most 16
// characters); returns the end, or nullptr when the exact conversion must
// decide.
//
// The float's magnitude v is exact as a double.  Scaled by 10^(8-k), k its
// decimal exponent, it has nine digits before the point.  The scale factor
// and the product are each rounded once, so the scaled value is within
// 2.3e-16 relative (2.3e-7 absolute below 1e9) of the true one; rounding it
// to an integer is therefore certain unless its fraction lies within 1e-6
// of one half or the value within 1e-6 of 1e8 or 1e9.  Near one half the
// exact product decides when it is exactly a half (rounded to even, as
// printf and to_chars round); the other cases return nullptr.
char* fast_g9(char* p, float f) {
  double v = static_cast<double>(f);
  const bool neg = v < 0.0;
  if (neg) v = -v;
  // floor(e2 log10 2) from the binary exponent (of the double, so that
  // subnormal floats are covered): the decimal exponent is it or one more.
  std::uint64_t dbits;
  std::memcpy(&dbits, &v, sizeof dbits);
  const int e2 = static_cast<int>(dbits >> 52) - 1023;
  // The choice between the two is taken arithmetically rather than by a
  // branch: which of them it is varies from value to value.
  int k = (e2 * 1233) >> 12;
  k += v * scale_factor(8 - k) >= 1e9 ? 1 : 0;
  const double scaled = v * scale_factor(8 - k);
  if (!(scaled >= 1e8 + 1e-6 && scaled < 1e9 - 1e-6)) return nullptr;
  std::uint32_t d = static_cast<std::uint32_t>(scaled);  // truncation: the integer part
  const double frac = scaled - static_cast<double>(d);   // exact: both below 2^30
  if (std::fabs(frac - 0.5) < 1e-6) {
    if (!exact_tie(f, 8 - k, d)) return nullptr;
    d += d & 1u;  // half way: to the even neighbour
  } else {
    d += frac > 0.5 ? 1u : 0u;
  }
  if (d == 1000000000u) {
    d = 100000000u;
    ++k;
  }
  // The leading digit, and the other eight as ASCII in one 64-bit word
  // (first digit in the lowest byte), built lane by lane: 4-digit halves in
  // 32-bit lanes, 2-digit pairs in 16-bit lanes, digits in bytes.  Each
  // quotient is a multiplication by a scaled reciprocal, exact in the range
  // of its lane (x/100 = x*10486 >> 20 for x < 10^4, x/10 = x*103 >> 10 for
  // x < 100); the products stay inside their lanes.
  const std::uint32_t lead = d / 100000000u;
  const std::uint32_t r = d - lead * 100000000u;
  const std::uint32_t hi4 = r / 10000u;
  const std::uint64_t v4 = hi4 | (static_cast<std::uint64_t>(r - hi4 * 10000u) << 32);
  const std::uint64_t q100 = ((v4 * 10486u) >> 20) & 0x0000007F0000007Full;
  const std::uint64_t v2 = q100 | ((v4 - q100 * 100u) << 16);
  const std::uint64_t q10 = ((v2 * 103u) >> 10) & 0x000F000F000F000Full;
  const std::uint64_t v1 = q10 | ((v2 - q10 * 10u) << 8);
  const std::uint64_t ascii = v1 | 0x3030303030303030ull;
  // Significant digits once the trailing zeros (the top zero bytes) are dropped.
  const int nd = r == 0 ? 1 : 9 - std::countl_zero(v1) / 8;
  const char c0 = static_cast<char>('0' + lead);
  *p = '-';
  p += neg ? 1 : 0;
  if (k < -4 || k >= 9) {
    p[0] = c0;
    p[1] = '.';
    std::memcpy(p + 2, &ascii, 8);
    p += nd > 1 ? nd + 1 : 1;
    *p++ = 'e';
    *p++ = k < 0 ? '-' : '+';
    put2(p, static_cast<unsigned>(k < 0 ? -k : k));
    p += 2;
  } else if (k >= 0) {
    // Digits 0..k before the point, the rest (if any is significant) after.
    p[0] = c0;
    std::memcpy(p + 1, &ascii, 8);
    if (nd > k + 1) {  // then k <= 7
      const std::uint64_t tail = ascii >> (8 * k);
      p[k + 1] = '.';
      std::memcpy(p + k + 2, &tail, 8);
      p += nd + 1;
    } else {
      p += k + 1;
    }
  } else {
    std::memcpy(p, "0.000", 5);
    p += 1 - k;  // "0." and -k-1 zeros
    p[0] = c0;
    std::memcpy(p + 1, &ascii, 8);
    p += nd;
  }
  return p;
}
}  // namespace

char* write_real(char* p, float v) {
  if (v == 0.0f) {
    if (std::signbit(v)) *p++ = '-';
    *p++ = '0';
    return p;
  }
  if (std::isfinite(v)) {
    if (char* e = fast_g9(p, v)) return e;
  }
  return std::to_chars(p, p + kRealChars, v, std::chars_format::general, 9).ptr;
}

void append_real(std::string& out, float v) {
  char buf[kRealChars];
  out.append(buf, write_real(buf, v));
}

std::string format_real(float v) {
  char buf[kRealChars];
  return std::string(buf, write_real(buf, v));
}

char* write_int(char* p, std::int64_t v) { return std::to_chars(p, p + kIntChars, v).ptr; }

void append_int(std::string& out, std::int64_t v) {
  char buf[kIntChars];
  out.append(buf, write_int(buf, v));
}

}  // namespace kolve::cli
