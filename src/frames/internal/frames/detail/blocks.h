// Shared block of the frame rotations: the dipole and solar set-up.
// Each block is one struct, named as the block, with one thread_local instance in namespace kolve::blk.  Within a
// thread a block behaves as process-wide state (every routine of that thread
// sees the same values); separate threads get separate blocks, so batches can
// run in parallel with results identical to a serial run.
//
// Arrays are indexed from 1 as in the formulas (see records/onebased.h).
#pragma once

#include <array>
#include <cstdint>

namespace kolve {

// Dipole and solar-frame state set up by recalc.
struct c1 {
  float st0 = 0, ct0 = 0, sl0 = 0, cl0 = 0;
  float ctcl = 0, stcl = 0, ctsl = 0, stsl = 0;
  float sfi = 0, cfi = 0, sps = 0, cps = 0;
  float shi = 0, chi = 0, hi = 0, psi = 0, xmut = 0;
  float a11 = 0, a21 = 0, a31 = 0, a12 = 0, a22 = 0, a32 = 0, a13 = 0, a23 = 0, a33 = 0;
  float ds3 = 0;  // unused
  std::int32_t k = 0;  // unused
  std::int32_t iy = 0;  // year of the last set-up, after clamping
  std::array<float, 8> ba{};  // unused
};

namespace blk {
inline thread_local struct c1 c1;
}  // namespace blk

}  // namespace kolve
