// Shared block iounit of the legacy interface: the diagnostic output channel
// of the getshc and dfridr error lines, read by the text sink of the
// diagnostics (port/diagnostics.h).  One thread_local instance in namespace
// kolve::blk: within a thread it behaves as process-wide state; separate
// threads get separate blocks.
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
