// Strict conversion of the numbers a user types, and the fixed way results
// are written back as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kolve::services {

// A decimal real ("50.1", "-1.5e3", "+7") converted to the nearest 32-bit
// float.  The whole text must be the number: surrounding blanks, trailing
// characters ("12abc"), hexadecimal forms, and values that are not finite
// (nan, inf, or a magnitude beyond the float range) are rejected.  A value
// too small for a normal float is a valid tiny number: it gives the nearest
// float (a subnormal, or zero with the value's sign).  Pure function of its
// arguments: safe on any thread.
bool parse_real(std::string_view s, float& out);

// A decimal integer ("2016", "-3", "+4") that fits 32 bits; nothing else.
// Both readers leave out untouched when they reject the text.
bool parse_int(std::string_view s, std::int32_t& out);

// A 32-bit float with 9 significant digits, as printf's %.9g writes it but
// independent of the locale: enough digits that reading the text back gives
// the same float.  Appends to out.
void append_real(std::string& out, float v);
std::string format_real(float v);
void append_int(std::string& out, std::int64_t v);

// The same texts written at p, which must have room for kRealChars
// (kIntChars) characters; return the end of the text (no terminating zero).
// Pure functions of their arguments: safe on any thread.
inline constexpr int kRealChars = 32;
inline constexpr int kIntChars = 24;
char* write_real(char* p, float v);
char* write_int(char* p, std::int64_t v);

}  // namespace kolve::services
