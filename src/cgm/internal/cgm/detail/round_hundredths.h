// Rounding of a CGM result to hundredths of a degree, as the CGM driver does
// for the conjugate point of the low-latitude path.
#pragma once

namespace kolve::detail {

// Writes v with two decimals in six columns and reads it back: the nearest
// 32-bit float to the two-decimal figure (the writing rounds the exact
// binary value, halfway cases away from zero).  A value that does not fit
// the field, or is not a number, becomes the fill 999.99.
float round_hundredths(float v);

}  // namespace kolve::detail
