// The recursion of the field synthesis on its own, for the L-shell tracer
// (which sets the inverse coordinates itself) and the tests.
#pragma once

#include "records/onebased.h"

namespace kolve {

// Recursion only: from blk::igrf2.xi as the caller set it, fills blk::igrf2.h.
//   blocks   reads model, igrf2.xi; writes igrf2.h
//   threads  the calling thread's blocks only
void feldi();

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

// Test switch: on = false makes this thread use the 4-lane recursion; on =
// true the widest form the processor allows.  Returns whether this thread
// now uses the 8-lane form.  Thread-local.
bool set_wide_synthesis(bool on);

}  // namespace kolve
