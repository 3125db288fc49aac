// The 32-bit angle constants of the example run: pi as the nearest float and
// the degrees-to-radians factor formed from it by one 32-bit division.  The
// map series and the dipole conversion geodip convert their angles with
// these, so their results are those of the example driver.
#pragma once

namespace kolve {

inline constexpr float kPi32 = 3.14159274f;
// 3.14159274f / 180.0f rounded to float: 0.0174532924 (one unit in the last
// place above the nearest float to pi/180, 0.017453292).
inline constexpr float kUmr32 = 0.0174532924f;
static_assert(kUmr32 == kPi32 / 180.0f, "umr is pi / 180 in 32 bits");

}  // namespace kolve
