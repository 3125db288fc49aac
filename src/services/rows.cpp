/*
 * Wraps a float in a Cell, left default-constructed for NaN or infinity.
 */
#include <cmath>

#include "services/command.h"

namespace kolve::services {

Cell Cell::real(float v) {
  Cell c;
  if (std::isfinite(v)) {
    c.type = Type::real;
    c.r = v;
  }
  return c;
}

}  // namespace kolve::services
