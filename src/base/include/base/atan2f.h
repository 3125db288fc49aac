// The 32-bit arctangent of the system's own arithmetic, as a routine of its
// own: the classic float atan (range reduction about 0, 0.5, 1, 1.5 and
// infinity, an odd polynomial in its even and odd parts, the table of
// atan at the reduction points as hi/lo pairs) and the quadrant logic of
// atan2 on it.  Its float operations are those of the C library of Debian 12
// (glibc 2.36, x86-64) in their order, so that on that system it returns
// the bits of atanf and atan2f for every argument, NaN payloads included;
// it is plain IEEE single arithmetic (no fused multiply-add), so it returns
// the same bits on every machine.  The lane forms evaluate the same
// operations in 8 or 16 vector lanes and give the scalar form's bits.
#pragma once

#include <span>

#include "base/simd_form.h"

namespace kolve {

// atan_float: the arctangent of x, radians, -pi/2 to pi/2 (rounded to
// float: the ends are the float nearest pi/2, 1.57079637).
//   given     x  any float
//   returned  atanf(x) of the C library above: x itself for |x| < 2^-29
//             (signed zeros kept), +-pi/2 for |x| >= 2^25, a NaN for a
//             NaN (x quieted, payload and sign kept)
//   threads   safe (pure)
float atan_float(float x) noexcept;

// atan2_float: the angle of the point (x, y) from the x axis, radians, -pi
// to pi; atan(y / x) in the quadrant of the signs of x and y.
//   given     y, x  any floats
//   returned  atan2f(y, x) of the C library above: for zeros and
//             infinities the C standard's values (+-0 or +-pi for y = 0
//             by the sign of x, +-pi/2 for x = 0, y != 0, +-pi/4 and
//             +-3pi/4 for two infinities); a NaN argument gives the first
//             NaN of (x, y), quieted
//   threads   safe (pure)
float atan2_float(float y, float x) noexcept;

// atan_float_lanes, atan2_float_lanes: the functions above over arrays,
// W values at a time in the lanes of the form.
//   given     x (and y)  the arguments, one per index
//             out        as many results; may be the very array of x or y
//                        (not a part overlapping it otherwise)
//             form       the form to run; one the processor lacks runs as
//                        the widest it has below it
//   returned  out[i] = atan_float(x[i]) or atan2_float(y[i], x[i]), the
//             same bits in every form
//   status    the spans must be of one size (the shortest decides)
//   threads   safe (the outputs belong to the caller)
void atan_float_lanes(std::span<const float> x, std::span<float> out,
                      SimdForm form = chosen_simd_form()) noexcept;
void atan2_float_lanes(std::span<const float> y, std::span<const float> x, std::span<float> out,
                       SimdForm form = chosen_simd_form()) noexcept;

}  // namespace kolve
