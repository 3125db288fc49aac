// Longitudes as the services read and write them.
#pragma once

#include <string_view>

namespace kolve::services {

// Longitudes within this many degrees of 0 are handed to the library as
// typed: the 32-bit float of such a value keeps the place to better than
// 1e-4 degrees (about 7 m), and the results are those of a direct library
// call.  Further out a float cannot hold the place (at 1e10 its spacing is
// 1024 degrees), so the value is reduced first.
inline constexpr double kLongitudeAsGiven = 1000.0;

// An east longitude, degrees: any value parse_real takes (a finite decimal
// within the float range).  |value| <= kLongitudeAsGiven gives the float of
// parse_real unchanged; a larger one is read again in 64 bits and reduced,
// by the exact 64-bit remainder, to 0 <= lon < 360 before its rounding to
// 32 bits, so that 1e10 and 280 name the same place with the same bits.
// False for text that parse_real refuses.
bool parse_longitude(std::string_view s, float& out);

// A 64-bit longitude (a number given by a program rather than typed) as
// the float the services take, by the rule of parse_longitude: its float
// when that is within kLongitudeAsGiven, else the 64-bit value reduced to
// 0 <= lon < 360 and rounded once.  d must be finite and its float too.
float longitude_of(double d);

// A longitude for output in the range 0 <= lon < 360: values already in it
// keep their bits (-0 becomes 0); others (from -360 to 0, or beyond) are
// reduced by the 64-bit remainder and rounded to 32 bits once (a result
// that rounds to 360 is 0).  NaN and infinities stay as they are.
float longitude_0_360(float lon);

}  // namespace kolve::services
