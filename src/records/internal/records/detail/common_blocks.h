// Shared blocks that units on several levels read: the 32-bit angle
// constants of the example driver and the diagnostic output channel.
// Each block is one struct, named as the block, with one thread_local instance in namespace kolve::blk.  Within a
// thread a block behaves as process-wide state (every routine of that thread
// sees the same values); separate threads get separate blocks, so batches can
// run in parallel with results identical to a serial run.
//
// Arrays are indexed from 1 as in the formulas (see records/onebased.h).
#pragma once

#include <cstdint>

namespace kolve {

// Degrees-to-radians factor and pi as 32-bit floats.  Set by the example
// driver; the instance starts with the same values so that any thread may
// use the map series and geodip without a driver of its own.
struct const_ {
  float umr = 0.0174532924f;  // 3.14159274f / 180.0f in 32 bits
  float pi = 3.14159274f;
};

// Output channel of the getshc error line; 0 means none is written.
struct iounit {
  std::int32_t konsol = 0;
};

namespace blk {
inline thread_local struct const_ const_;
inline thread_local struct iounit iounit;
}  // namespace blk

}  // namespace kolve
