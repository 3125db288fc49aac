// What the kernels of the services share: the values of a point's options
// and the range checks whose errors every service words alike.
#pragma once

#include <cstdint>

#include "services/command.h"

namespace kolve::services {

// The value of option idx of a point; a PointError naming the option when
// it has no value.
float real_of(const Invocation& inv, const Point& p, int idx);
std::int32_t int_of(const Invocation& inv, const Point& p, int idx);

// Range checks shared by the services (PointError when violated).
void check_latitude(float v, const char* what);     // -90..90 degrees
void check_height(float h);                         // -100 to 1e6 km
void check_range(float v, float lo, float hi, const char* what, const char* unit);

}  // namespace kolve::services
