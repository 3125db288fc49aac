// The inputs of the array evaluation: the values of the points as the
// callers hold them (64-bit numbers, instants) turned into the options'
// values as the program reads the same values typed.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "services/command.h"
#include "services/longitude.h"
#include "services/model_year.h"

namespace kolve::services {

// The values of the points: for each option of the command, n numbers, n
// instants, or neither (the invocation's value).
struct PointColumns {
  std::size_t n_options = 0;
  std::vector<const double*> values;
  std::vector<const std::int64_t*> dates;
};

// A 64-bit input value as the option's number: for a real option the
// nearest 32-bit float, which must be finite; a magnitude below the normal
// range gives a subnormal or a signed zero, as for a typed number.  For an
// integer option an exact 32-bit integer.
// Returns an empty string when the value fits, else the reason.
std::string convert(const OptionInfo& o, double d, Value& v);

// convert() for the values that fit, without building a reason.
inline bool fits(const OptionInfo& o, double d, Value& v) {
  if (o.kind == Kind::real || o.kind == Kind::year) {
    const float f = static_cast<float>(d);
    if (!(std::fabs(f) <= FLT_MAX)) return false;
    if (o.kind == Kind::year) {
      set_decimal_year(f, v);
      return true;
    }
    // A longitude beyond +-1000 is reduced as the program reduces it.
    v.r = o.longitude && !(std::fabs(f) <= static_cast<float>(kLongitudeAsGiven)) ? longitude_of(d) : f;
  } else {
    if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != std::trunc(d)) return false;
    v.i = static_cast<std::int32_t>(d);
  }
  v.set = true;
  return true;
}

// An instant given as a date: the value of the option as the program reads
// the same date written YYYY-MM-DDThh:mm:ss (a year option: the decimal
// year and the calendar year; an integer option the calendar year; a real
// option the decimal year).  False for a year outside 1 to 9999.
bool fits_date(const OptionInfo& o, std::int64_t us, Value& v);

}  // namespace kolve::services
