// The recursion of the field synthesis in its plain form, for the tests that
// check the vector forms against it.
#pragma once

#include "base/onebased.h"

namespace kolve {

// The recursion in its plain form, the two passes one after the other: the
// fallback of the synthesis where no vector form is built, and the form the
// vector forms are checked against.
//   given     n, the degree (2 to 13); g, the scaled set (model.g layout);
//             xi, inverse coordinates of the point
//   returned  h(1) .. h(n^2 + 2n + 1), the work array; positions above
//             are not touched
//   blocks    none
//   threads   safe (touches only its arguments)
void field_recursion_plain(int n, const Array1<float, 196>& g, const Array1<float, 3>& xi,
                           Array1<float, 196>& h);

// Whether the 8-lane form of the recursion runs on this processor (where a
// work area does not ask for the 4-lane one, igrf2::narrow_only).
//   threads   safe (fixed when the library is loaded)
bool wide_synthesis_available();

}  // namespace kolve
