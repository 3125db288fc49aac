#include "services/longitude.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "services/numbers.h"

namespace kolve::services {

namespace {
// d reduced to [0, 360) in 64 bits and rounded once to a float.  fmod is
// exact; adding 360 to a negative remainder rounds only when the remainder
// is tiny, and the float nearest to a value just below 360 may be 360
// itself: both cases end at 0, the same place, as does a remainder of -0.
float reduce_0_360(double d) {
  double r = std::fmod(d, 360.0);
  if (r < 0.0) r += 360.0;
  float f = static_cast<float>(r);
  if (f >= 360.0f || f == 0.0f) f = 0.0f;  // also the -0 of fmod(-360, 360)
  return f;
}
}  // namespace

float longitude_of(double d) {
  const float f = static_cast<float>(d);
  if (std::fabs(static_cast<double>(f)) <= kLongitudeAsGiven) return f;
  return reduce_0_360(d);
}

bool parse_longitude(std::string_view s, float& out) {
  // The syntax and the range are those of every real option: a value that
  // overflows a float is refused here too.
  float f = 0.0f;
  if (!parse_real(s, f)) return false;
  if (std::fabs(static_cast<double>(f)) <= kLongitudeAsGiven) {
    out = f;
    return true;
  }
  // Far out: the 64-bit value of the same text (a leading '+' dropped, as
  // parse_real does), reduced before its one rounding to 32 bits.
  if (s.front() == '+') s.remove_prefix(1);
  double d = 0.0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(d)) return false;
  out = longitude_of(d);
  return true;
}

float longitude_0_360(float lon) {
  if (lon == 0.0f) return 0.0f;  // -0 too
  if (lon > 0.0f && lon < 360.0f) return lon;
  if (!std::isfinite(lon)) return lon;
  return reduce_0_360(static_cast<double>(lon));
}

}  // namespace kolve::services
