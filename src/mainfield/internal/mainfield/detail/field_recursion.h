// The recursion of the field synthesis on its own, for the L-shell tracer
// (which sets the inverse coordinates itself) and the tests.
#pragma once

namespace kolve {

// Recursion only: from blk::igrf2.xi as the caller set it, fills blk::igrf2.h.
void feldi();

}  // namespace kolve
