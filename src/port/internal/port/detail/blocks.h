// The shared blocks of the main field model's legacy entry points: one
// instance of each state type of the unit (mainfield/detail/state.h) per
// thread, in namespace kolve::blk.  Within a thread a block behaves as
// process-wide state (every legacy routine of that thread sees the same
// values); separate threads get separate blocks, so batches can run in
// parallel with results identical to a serial run.
//
// This is the only place where the main field keeps per-thread state; a
// FieldModel value (mainfield/model.h) owns its own prepared set instead.
#pragma once

#include "mainfield/detail/state.h"

namespace kolve {

// Fixed longitude (degrees east) and year of fmodip.
struct findrlat {
  float xlong = 0.0f;
  float year = 0.0f;
};

namespace blk {
inline thread_local struct igrf1 igrf1;
inline thread_local struct model model;
inline thread_local struct dipol dipol;
inline thread_local struct igrf2 igrf2;
inline thread_local struct findrlat findrlat;
inline thread_local struct fidb0 fidb0;
}  // namespace blk

}  // namespace kolve
