// Angle constants of the frame routines, 32-bit.
#pragma once

namespace kolve {

inline constexpr float kFramesPi = 3.14159274f;      // pi rounded to 32 bits
inline constexpr float kFramesTwoPi = 6.28318548f;   // 2 pi rounded to 32 bits
inline constexpr float kFramesRadToDeg = 57.29578f;  // 180/pi rounded to 32 bits

}  // namespace kolve
