#include "services/numbers.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace kolve::services {

namespace {
// A leading '+' is accepted as a plain sign; from_chars itself takes only '-'.
std::string_view drop_plus(std::string_view s) {
  if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  return s;
}

// 10^-64 ... 10^38 as the nearest doubles (exact from 10^0 to 10^22).
constexpr int kPow10Low = -64;
constexpr int kPow10High = 38;
constexpr double kPow10[kPow10High - kPow10Low + 1] = {
    1e-64, 1e-63, 1e-62, 1e-61, 1e-60, 1e-59, 1e-58, 1e-57, 1e-56, 1e-55, 1e-54, 1e-53, 1e-52, 1e-51, 1e-50,
    1e-49, 1e-48, 1e-47, 1e-46, 1e-45, 1e-44, 1e-43, 1e-42, 1e-41, 1e-40, 1e-39, 1e-38, 1e-37, 1e-36, 1e-35,
    1e-34, 1e-33, 1e-32, 1e-31, 1e-30, 1e-29, 1e-28, 1e-27, 1e-26, 1e-25, 1e-24, 1e-23, 1e-22, 1e-21, 1e-20,
    1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4,
    1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31, 1e32,
    1e33, 1e34, 1e35, 1e36, 1e37, 1e38,
};

bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10u; }

// The common spellings ("-12.3456", "2016", "1.5e3") read without the general
// machinery.  The decimal is x = w * 10^q with w an integer of at most 19
// digits.  Converting w to double, taking the double nearest 10^q and
// multiplying are three roundings of at most 2^-53 each, so the product d
// lies within 4 units of its own last place of x (within 3 and a trifle).
// Rounding d to float gives the float nearest x unless a point half way
// between two floats lies between them; such a point has its 29 low fraction
// bits equal to 2^28, so when the low bits of d are within 8 of that (or d is
// outside the normal float range, or the spelling is any other) the text is
// left to from_chars.  Only text that from_chars accepts whole is taken.
bool fast_parse_real(const char* p, const char* end, float& out) {
  const bool neg = *p == '-';
  if (neg) ++p;
  // Digits and the point in one pass (a single loop exit to mispredict).  Up
  // to 19 digits, leading zeros included, always fit in 64 bits; longer
  // mantissas are rare and left to from_chars.
  std::uint64_t w = 0;
  const char* const first = p;
  const char* point = nullptr;
  for (; p != end; ++p) {
    const unsigned d = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
    if (d < 10u) {
      w = w * 10u + d;
    } else if (*p == '.' && point == nullptr) {
      point = p;
    } else {
      break;
    }
  }
  std::ptrdiff_t nd = p - first;
  int q = 0;
  if (point != nullptr) {
    q = -static_cast<int>(p - point - 1);
    --nd;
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
  if (q < kPow10Low || q > kPow10High) return false;
  const double d = static_cast<double>(w) * kPow10[q - kPow10Low];
  // Normal float range only: smaller magnitudes are rounded in the float's
  // subnormal spacing, larger ones may overflow; from_chars decides those.
  if (!(d >= 0x1p-126) || !(d < 0x1p128)) return false;
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  // The 29 fraction bits a float drops, against one half of its last place.
  const std::int64_t low = static_cast<std::int64_t>(bits & ((std::uint64_t{1} << 29) - 1u));
  if (low - (std::int64_t{1} << 28) <= 8 && (std::int64_t{1} << 28) - low <= 8) return false;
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

// 10^j for j = -31 ... 53 as t 2^q with t = floor(10^j 2^-q) in [2^63, 2^64)
// (t 2^q is 10^j exactly for 0 <= j <= 27, where 10^j = 5^j 2^j and 5^27 < 2^63):
// the scale factors that bring every float (subnormals included) to nine
// digits before the point.
struct Pow10Bin {
  std::uint64_t t;
  int q;
};
constexpr int kPow10BinLow = -31;
constexpr Pow10Bin kPow10Bin[85] = {
    {0x81ceb32c4b43fcf4u, -166},  // 10^-31
    {0xa2425ff75e14fc31u, -163},  // 10^-30
    {0xcad2f7f5359a3b3eu, -160},  // 10^-29
    {0xfd87b5f28300ca0du, -157},  // 10^-28
    {0x9e74d1b791e07e48u, -153},  // 10^-27
    {0xc612062576589ddau, -150},  // 10^-26
    {0xf79687aed3eec551u, -147},  // 10^-25
    {0x9abe14cd44753b52u, -143},  // 10^-24
    {0xc16d9a0095928a27u, -140},  // 10^-23
    {0xf1c90080baf72cb1u, -137},  // 10^-22
    {0x971da05074da7beeu, -133},  // 10^-21
    {0xbce5086492111aeau, -130},  // 10^-20
    {0xec1e4a7db69561a5u, -127},  // 10^-19
    {0x9392ee8e921d5d07u, -123},  // 10^-18
    {0xb877aa3236a4b449u, -120},  // 10^-17
    {0xe69594bec44de15bu, -117},  // 10^-16
    {0x901d7cf73ab0acd9u, -113},  // 10^-15
    {0xb424dc35095cd80fu, -110},  // 10^-14
    {0xe12e13424bb40e13u, -107},  // 10^-13
    {0x8cbccc096f5088cbu, -103},  // 10^-12
    {0xafebff0bcb24aafeu, -100},  // 10^-11
    {0xdbe6fecebdedd5beu, -97},  // 10^-10
    {0x89705f4136b4a597u, -93},  // 10^-9
    {0xabcc77118461cefcu, -90},  // 10^-8
    {0xd6bf94d5e57a42bcu, -87},  // 10^-7
    {0x8637bd05af6c69b5u, -83},  // 10^-6
    {0xa7c5ac471b478423u, -80},  // 10^-5
    {0xd1b71758e219652bu, -77},  // 10^-4
    {0x83126e978d4fdf3bu, -73},  // 10^-3
    {0xa3d70a3d70a3d70au, -70},  // 10^-2
    {0xccccccccccccccccu, -67},  // 10^-1
    {0x8000000000000000u, -63},  // 10^0
    {0xa000000000000000u, -60},  // 10^1
    {0xc800000000000000u, -57},  // 10^2
    {0xfa00000000000000u, -54},  // 10^3
    {0x9c40000000000000u, -50},  // 10^4
    {0xc350000000000000u, -47},  // 10^5
    {0xf424000000000000u, -44},  // 10^6
    {0x9896800000000000u, -40},  // 10^7
    {0xbebc200000000000u, -37},  // 10^8
    {0xee6b280000000000u, -34},  // 10^9
    {0x9502f90000000000u, -30},  // 10^10
    {0xba43b74000000000u, -27},  // 10^11
    {0xe8d4a51000000000u, -24},  // 10^12
    {0x9184e72a00000000u, -20},  // 10^13
    {0xb5e620f480000000u, -17},  // 10^14
    {0xe35fa931a0000000u, -14},  // 10^15
    {0x8e1bc9bf04000000u, -10},  // 10^16
    {0xb1a2bc2ec5000000u, -7},  // 10^17
    {0xde0b6b3a76400000u, -4},  // 10^18
    {0x8ac7230489e80000u, 0},  // 10^19
    {0xad78ebc5ac620000u, 3},  // 10^20
    {0xd8d726b7177a8000u, 6},  // 10^21
    {0x878678326eac9000u, 10},  // 10^22
    {0xa968163f0a57b400u, 13},  // 10^23
    {0xd3c21bcecceda100u, 16},  // 10^24
    {0x84595161401484a0u, 20},  // 10^25
    {0xa56fa5b99019a5c8u, 23},  // 10^26
    {0xcecb8f27f4200f3au, 26},  // 10^27
    {0x813f3978f8940984u, 30},  // 10^28
    {0xa18f07d736b90be5u, 33},  // 10^29
    {0xc9f2c9cd04674edeu, 36},  // 10^30
    {0xfc6f7c4045812296u, 39},  // 10^31
    {0x9dc5ada82b70b59du, 43},  // 10^32
    {0xc5371912364ce305u, 46},  // 10^33
    {0xf684df56c3e01bc6u, 49},  // 10^34
    {0x9a130b963a6c115cu, 53},  // 10^35
    {0xc097ce7bc90715b3u, 56},  // 10^36
    {0xf0bdc21abb48db20u, 59},  // 10^37
    {0x96769950b50d88f4u, 63},  // 10^38
    {0xbc143fa4e250eb31u, 66},  // 10^39
    {0xeb194f8e1ae525fdu, 69},  // 10^40
    {0x92efd1b8d0cf37beu, 73},  // 10^41
    {0xb7abc627050305adu, 76},  // 10^42
    {0xe596b7b0c643c719u, 79},  // 10^43
    {0x8f7e32ce7bea5c6fu, 83},  // 10^44
    {0xb35dbf821ae4f38bu, 86},  // 10^45
    {0xe0352f62a19e306eu, 89},  // 10^46
    {0x8c213d9da502de45u, 93},  // 10^47
    {0xaf298d050e4395d6u, 96},  // 10^48
    {0xdaf3f04651d47b4cu, 99},  // 10^49
    {0x88d8762bf324cd0fu, 103},  // 10^50
    {0xab0e93b6efee0053u, 106},  // 10^51
    {0xd5d238a4abe98068u, 109},  // 10^52
    {0x85a36366eb71f041u, 113},  // 10^53
};

__extension__ typedef unsigned __int128 u128;

// The nine digits d of the float m 2^e (m in [2^23, 2^24)) rounded to its
// decimal exponent k (given as the estimate floor(e2 log10 2), raised by one
// where needed), through the 64-bit scale factors of kPow10Bin; false in the
// uncertain cases.
bool fast_g9_digits(std::uint32_t m, int e, int& k, std::uint64_t& d) {
  // The decimal exponent is k or one more.  Both scalings are computed side
  // by side and the right one chosen without a branch (which it is varies
  // from value to value).
  const Pow10Bin& pa = kPow10Bin[8 - k - kPow10BinLow];
  const Pow10Bin& pb = kPow10Bin[7 - k - kPow10BinLow];
  const u128 xa = static_cast<u128>(m) * pa.t;
  const u128 xb = static_cast<u128>(m) * pb.t;
  const int sa = -(e + pa.q);
  const int sb = -(e + pb.q);
  const bool next = static_cast<std::uint64_t>(xa >> sa) >= 1000000000u;
  const u128 x = next ? xb : xa;
  const int s = next ? sb : sa;
  k += next ? 1 : 0;
  const std::uint64_t whole = static_cast<std::uint64_t>(x >> s);
  const std::uint64_t frac = static_cast<std::uint64_t>(x) & ((std::uint64_t{1} << s) - 1u);
  const std::uint64_t half = std::uint64_t{1} << (s - 1);
  const bool exact = static_cast<unsigned>(8 - k) <= 27u;
  // Up or down is taken arithmetically (it is a coin toss from value to
  // value); the rare half way and uncertain cases branch.
  d = whole + (frac > half ? 1u : 0u);
  if (frac <= half && frac + (exact ? 0u : (std::uint64_t{1} << 24)) >= half) {
    if (!exact) return false;
    d = whole + (whole & 1u);  // exactly half way
  }
  return true;
}

// The %.9g text of a finite non-zero float, written at p (at most 16
// characters); returns the end, or nullptr when the exact conversion must
// decide.
//
// |f| = m 2^e with m in [2^23, 2^24).  With k its decimal exponent,
// |f| 10^(8-k) = m t 2^(e+q) has nine digits before the point; the 88-bit
// product m t holds them above bit s = -(e+q) (57 to 63) and the fraction
// below.  Cutting t makes the product smaller than the true one by less than
// m < 2^24 units of bit 0, i.e. by less than 2^-33: the rounding to an integer
// is certain unless the fraction lies that close below one half.  Exactly
// one half (possible only where t is exact) goes to the even neighbour, as
// printf and to_chars round; the uncertain cases (about one value in 2^33)
// return nullptr.  The magnitudes of most results (decimal exponents -4 to
// 7) take a shorter way, exact in 64-bit floating point.
char* fast_g9(char* p, float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  const bool neg = (bits >> 31) != 0;
  const int be = static_cast<int>((bits >> 23) & 0xffu);
  std::uint32_t m = bits & 0x7fffffu;
  int e;
  if (be != 0) {
    m |= 0x800000u;
    e = be - 150;
  } else {  // subnormal: normalise the mantissa
    const int lz = std::countl_zero(m) - 8;
    m <<= lz;
    e = -149 - lz;
  }
  // floor(e2 log10 2) from the binary exponent e2: the decimal exponent is
  // it or one more.
  int k = ((e + 23) * 1233) >> 12;
  std::uint64_t d;
  if (static_cast<unsigned>(k + 4) <= 11u) {
    // k in -4 ... 7 (|f| from about 1.2e-4 to 1.3e8, every number of the
    // field's rows): |f| 10^j for j = 8-k or 7-k (0 ... 12) is exact in
    // 64 bits (10^j is an exact double, and m 5^j < 2^24 5^12 < 2^52), so
    // the comparison with 10^9 picks the decimal exponent exactly and adding
    // and taking away 2^52 rounds to the nearest integer, half way to even,
    // as printf does, with no case left uncertain.
    const double a = static_cast<double>(std::fabs(f));
    const double xa = a * kPow10[8 - k - kPow10Low];
    const double xb = a * kPow10[7 - k - kPow10Low];
    const bool next = xa >= 1e9;
    k += next ? 1 : 0;
    const double x = next ? xb : xa;
    d = static_cast<std::uint64_t>((x + 0x1p52) - 0x1p52);
  } else {
    if (!fast_g9_digits(m, e, k, d)) return nullptr;
  }
  if (d == 1000000000u) {
    d = 100000000u;
    ++k;
  }
  if (d < 100000000u || d > 999999999u) return nullptr;  // cannot happen; kept as a guard
  // The leading digit, and the other eight as ASCII in one 64-bit word
  // (first digit in the lowest byte), built lane by lane: 4-digit halves in
  // 32-bit lanes, 2-digit pairs in 16-bit lanes, digits in bytes.  Each
  // quotient is a multiplication by a scaled reciprocal, exact in the range
  // of its lane (x/100 = x*10486 >> 20 for x < 10^4, x/10 = x*103 >> 10 for
  // x < 100); the products stay inside their lanes.
  const std::uint32_t lead = static_cast<std::uint32_t>(d) / 100000000u;
  const std::uint32_t r = static_cast<std::uint32_t>(d) - lead * 100000000u;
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

}  // namespace kolve::services
