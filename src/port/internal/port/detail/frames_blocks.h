// Shared block of the frame rotations of the older interface: the dipole
// and solar set-up that recalc writes and geomag, magsm, smgsm read.  One
// thread_local instance in namespace kolve::blk: within a thread the block
// behaves as process-wide state, separate threads get separate blocks.
#pragma once

#include <array>
#include <cstdint>

#include "frames/dipole_frame.h"

namespace kolve {

// Dipole and solar-frame state set up by recalc: the members of a
// FrameSetup (iy the year of the last set-up, after clamping) and the
// block's unused members.
struct c1 : FrameSetup {
  float ds3 = 0;               // unused
  std::int32_t k = 0;          // unused
  std::array<float, 8> ba{};   // unused
};

namespace blk {
inline thread_local struct c1 c1;
}  // namespace blk

}  // namespace kolve
