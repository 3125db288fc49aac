#include "array_inputs.h"

#include <algorithm>
#include <sstream>
#include <string>

#include "base/generation.h"
#include "services/longitude.h"
#include "services/numbers.h"
#include "services/point_arrays.h"
#include "services/times.h"

namespace kolve::services {

// A 64-bit input value as the option's number: for a real option the
// nearest 32-bit float, which must be finite; a magnitude below the normal
// range gives a subnormal or a signed zero, as for a typed number.  For an
// integer option an exact 32-bit integer.
// Returns an empty string when the value fits, else the reason.
std::string convert(const OptionInfo& o, double d, Value& v) {
  if (o.kind == Kind::real || o.kind == Kind::year) {
    const float f = static_cast<float>(d);
    if (!std::isfinite(d) || !std::isfinite(f)) {
      std::ostringstream s;
      s << d << " is not a finite number of the 32-bit range";
      return s.str();
    }
    if (o.kind == Kind::year) {
      set_decimal_year(f, v);
      return {};
    }
    // A longitude beyond +-1000 is reduced as the program reduces it.
    v.r = o.longitude ? longitude_of(d) : f;
  } else {
    if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != std::trunc(d)) {
      std::ostringstream s;
      s.precision(17);
      s << d << " is not an integer";
      return s.str();
    }
    v.i = static_cast<std::int32_t>(d);
  }
  v.set = true;
  return {};
}

// An instant given as a date: the value of the option as the program reads
// the same date written YYYY-MM-DDThh:mm:ss.ffffff (a year option: the decimal
// year and the calendar year; an integer option the calendar year; a real
// option the decimal year).  False for a year outside 1 to 9999.
bool fits_date(const OptionInfo& o, std::int64_t us, Value& v) {
  const DateTime t = date_time_of_instant(us);
  if (t.year < 1 || t.year > 9999) return false;
  if (o.kind == Kind::year) {
    set_date_year(t, v);
  } else if (o.kind == Kind::integer) {
    v.i = calendar_year(t);
    v.set = true;
  } else {
    v.r = static_cast<float>(decimal_year(t));
    v.set = true;
  }
  return true;
}

Invocation invocation_of(const Command& cmd, const std::vector<OptionSetting>& settings,
                         int threads, const std::string& data_dir) {
  Invocation inv;
  inv.cmd = &cmd;
  const std::size_t n = cmd.options.size();
  inv.text.assign(n, std::string());
  inv.flag.assign(n, false);
  for (const OptionSetting& s : settings) {
    if (s.option < 0 || static_cast<std::size_t>(s.option) >= n)
      throw UsageError("no such option of kolve " + std::string(cmd.name));
    const int option = s.option;
    const auto k = static_cast<std::size_t>(s.option);
    const OptionInfo& o = cmd.options[k];
    switch (o.kind) {
      case Kind::flag: inv.flag[k] = s.on; break;
      case Kind::text:
        inv.text[k] = s.text;
        inv.flag[k] = true;
        break;
      case Kind::year:
        // A date comes as its text, a decimal year as a number.
        if (!s.text.empty()) {
          if (std::string why = parse_year(s.text, inv.base.v[k]); !why.empty())
            throw UsageError(std::string(o.name) + ": " + why, option);
        } else if (std::string why = convert(o, s.number, inv.base.v[k]); !why.empty()) {
          throw UsageError(std::string(o.name) + ": " + why, option);
        }
        break;
      default:
        if (std::string why = convert(o, s.number, inv.base.v[k]); !why.empty())
          throw UsageError(std::string(o.name) + ": " + why, option);
    }
  }
  // The defaults, as the command line takes them.
  for (std::size_t k = 0; k < n; ++k) {
    const OptionInfo& o = cmd.options[k];
    if (o.def == nullptr || o.kind == Kind::flag) continue;
    if (o.kind == Kind::text) {
      if (!inv.flag[k]) inv.text[k] = o.def;
    } else if (!inv.base.v[k].set) {
      Value& v = inv.base.v[k];
      if (o.kind == Kind::year) (void)parse_year(o.def, v);
      else v.set = o.kind == Kind::real ? parse_real(o.def, v.r) : parse_int(o.def, v.i);
    }
  }
  // The coefficient generation of a subcommand with a model option, as the
  // command line takes it.
  if (const int m = cmd.index_of("model"); m >= 0) {
    const std::string& name = inv.text[static_cast<std::size_t>(m)];
    const auto g = generation_from_name(name);
    if (!g) throw UsageError("--model: '" + name + "' is not one of igrf14, legacy", m);
    inv.generation = *g;
  }
  inv.batch = false;
  inv.threads = std::clamp(threads, 1, 1024);
  inv.data_dir = data_dir;
  return inv;
}

}  // namespace kolve::services
