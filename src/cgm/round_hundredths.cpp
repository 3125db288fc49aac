/*
 * Rounds a float through fixed-width text and back.
 */
#include "cgm/detail/round_hundredths.h"

#include <string>

#include "cgm/geocor.h"
#include "records/input.h"
#include "records/output.h"

namespace kolve::detail {

float round_hundredths(float v) {
  const std::string str = rec::fixed_field(v, 6, 2);
  float out = 0.0f;
  // For example, -100.00 needs seven columns, so it comes back as the fill.
  if (!rec::parse_fixed_real(str, 2, out)) return cgm_fill;
  return out;
}

}  // namespace kolve::detail
