// Text helpers of batch lines: the values of a line (blank- or
// comma-separated, CSV double quotes accepted) and the way a bad value is
// quoted in an error message.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kolve::cli {

// The bytes that end a value outside quotes: blank, tab, comma (one table
// look-up per byte of the line).
struct ValueEnds {
  bool end[256] = {};
  constexpr ValueEnds() {
    end[static_cast<unsigned char>(' ')] = true;
    end[static_cast<unsigned char>('\t')] = true;
    end[static_cast<unsigned char>(',')] = true;
  }
};
inline constexpr ValueEnds kValueEnds;
inline bool ends_value(char c) { return kValueEnds.end[static_cast<unsigned char>(c)]; }

// The first place at or after pos where s has a byte that ends a value
// (ends_value), or s.size() when there is none.  Reads only inside s; pure,
// safe on any thread.  Eight bytes at a time while they are inside
// s: a byte b equal to c makes b ^ c zero, and (x - 0x01..) & ~x & 0x80..
// sets the top bit of the lowest zero byte of x exactly (a borrow only
// marks bytes above it), so the lowest bit set over the three values is
// the first end.  One loop exit per value instead of a test per byte, whose
// exit (values of 7, 8 or 9 characters) is a coin toss.
inline std::size_t value_end(std::string_view s, std::size_t pos) {
  constexpr std::uint64_t ones = 0x0101010101010101ull, tops = 0x8080808080808080ull;
  const auto zero_bytes = [](std::uint64_t x) { return (x - ones) & ~x & tops; };
  const std::size_t n = s.size();
  while (pos + 8 <= n) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + pos, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    const std::uint64_t m = zero_bytes(w ^ (ones * ' ')) | zero_bytes(w ^ (ones * '\t')) |
                            zero_bytes(w ^ (ones * ','));
    if (m != 0) return pos + static_cast<std::size_t>(std::countr_zero(m) / 8);
    pos += 8;
  }
  while (pos < n && !ends_value(s[pos])) ++pos;
  return pos;
}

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
