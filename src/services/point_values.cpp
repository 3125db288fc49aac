/*
 * Reads a point's option values and rejects missing or out-of-range ones by throwing PointError.
 * real_of and int_of go through value_of, which stops at an unset value; the checks take a plain
 * float and simply return when it passes.
 */
#include <string>

#include "services/point_values.h"
#include "services/rows.h"
#include "services/numbers.h"

namespace kolve::services {

namespace {
// idx selects both the point's value and its option, so the two arrays must share one order.
const Value& value_of(const Invocation& inv, const Point& p, int idx) {
  const Value& v = p.v[static_cast<std::size_t>(idx)];
  if (!v.set) {
    const OptionInfo& o = inv.cmd->options[static_cast<std::size_t>(idx)];
    throw PointError(std::string("no value for ") + o.name + " (give --" + o.name +
                         (o.point && inv.batch ? " or put it on the line)" : ")") +
                         (o.missing != nullptr ? std::string("; ") + o.missing : std::string()),
                     idx);
  }
  return v;
}
}  // namespace

float real_of(const Invocation& inv, const Point& p, int idx) { return value_of(inv, p, idx).r; }
std::int32_t int_of(const Invocation& inv, const Point& p, int idx) {
  return value_of(inv, p, idx).i;
}

void check_range(float v, float lo, float hi, const char* what, const char* unit) {
  // Written as a negated test so that NaN, for which both comparisons are false, is rejected; lo
  // and hi themselves pass.
  if (!(v >= lo && v <= hi))
    throw PointError(what, std::string(what) + " " + format_real(v) + " is outside " + format_real(lo) +
                     " to " + format_real(hi) + " " + unit);
}

void check_latitude(float v, const char* what) { check_range(v, -90.0f, 90.0f, what, "degrees"); }

void check_height(float h) {
  // NaN is caught here too, so the upper limit can use a plain comparison.
  if (!(h >= -100.0f)) throw PointError("height", "height " + format_real(h) + " km is below -100 km");
  // Far beyond the magnetosphere the internal field means nothing, and the
  // arithmetic would end in overflow.
  if (h > 1.0e6f) throw PointError("height", "height " + format_real(h) + " km is above 1000000 km");
}

}  // namespace kolve::services
