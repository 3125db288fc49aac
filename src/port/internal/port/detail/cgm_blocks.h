// Shared blocks of the CGM routines of the older interface: the
// reference-field year and degree, the tracing step and the circle of the
// CGM searches.  Each block is one struct, named as the block, with one
// thread_local instance in namespace kolve::blk: within a thread a block
// behaves as process-wide state, separate threads get separate blocks.  The
// entry points of port/cgm.h copy them into the context of each call and
// back.
#pragma once

#include <cstdint>

namespace kolve {

// Year and maximum degree of the built-in reference field used by the CGM
// routines.
struct iyr {
  std::int32_t iyr = 0;
};

struct nm {
  std::int32_t nm = 0;
};

// A third of the current tracing step, sign reversed.
struct a5 {
  float ds3 = 0.0f;
};

// The circle followed by the CGM latitude and longitude searches.
struct cgmgeo {
  float clat = 0.0f;
  bool cr360 = false;
  bool cr0 = false;
  float rh = 0.0f;
};

namespace blk {
inline thread_local struct iyr iyr;
inline thread_local struct nm nm;
inline thread_local struct a5 a5;
inline thread_local struct cgmgeo cgmgeo;
}  // namespace blk

}  // namespace kolve
