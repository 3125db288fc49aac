// Shared block that units on several levels read: the diagnostic output
// channel.  (The 32-bit angle constants of the example driver are constants,
// records/legacy_constants.h.)
// Each block is one struct, named as the block, with one thread_local instance in namespace kolve::blk.  Within a
// thread a block behaves as process-wide state (every routine of that thread
// sees the same values); separate threads get separate blocks, so batches can
// run in parallel with results identical to a serial run.
//
// Arrays are indexed from 1 as in the formulas (see records/onebased.h).
#pragma once

#include <cstdint>

namespace kolve {

// Output channel of the getshc error line; 0 means none is written.
struct iounit {
  std::int32_t konsol = 0;
};

namespace blk {
inline thread_local struct iounit iounit;
}  // namespace blk

}  // namespace kolve
