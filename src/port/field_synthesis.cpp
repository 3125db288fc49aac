// feldg, feldc and feldi on the calling thread's blocks.
#include "port/field_synthesis.h"

#include "mainfield/detail/core.h"
#include "port/detail/blocks.h"
#include "port/detail/field_recursion.h"

namespace kolve {

void feldg(float glat, float glon, float alt, float& bnorth, float& beast, float& bdown,
           float& babs) {
  // Uses the coefficients feldcof left in blk::model, with blk::igrf2 as the thread's own working
  // block.
  detail::field_at_geodetic(blk::igrf1, blk::model, blk::igrf2, glat, glon, alt, bnorth, beast,
                            bdown, babs);
}

void feldc(const Array1<float, 3>& v, Array1<float, 3>& b) {
  detail::field_at_cartesian(blk::model, blk::igrf2, v, b);
}

void feldi() { detail::field_recursion(blk::model, blk::igrf2); }

bool set_wide_synthesis(bool on) {
  blk::igrf2.narrow_only = !on;
  // The request is stored even where wide synthesis is unavailable: on = true then clears
  // narrow_only but still returns false.
  return wide_synthesis_available() && on;
}

}  // namespace kolve
