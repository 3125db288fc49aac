// The recursion of the field synthesis on the thread's blocks, for the
// tests, and the tests' switch between its vector forms.
#pragma once

#include "mainfield/detail/field_recursion.h"

namespace kolve {

// Recursion only: from blk::igrf2.xi as the caller set it, fills blk::igrf2.h.
//   blocks   reads model, igrf2.xi; writes igrf2.h
//   threads  the calling thread's blocks only
void feldi();

// Test switch: on = false makes this thread use the 4-lane recursion; on =
// true the widest form the processor allows.  Returns whether this thread
// now uses the 8-lane form.  Thread-local (igrf2.narrow_only of the thread's
// block); a FieldModel always uses the widest form, with the same bits.
bool set_wide_synthesis(bool on);

}  // namespace kolve
