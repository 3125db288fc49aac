// The per-thread choice of the coefficient generation of the legacy entry
// points: which tables feldcof (port/field_model.h), the built-in reference
// field igrf and the dipole axis of recalc and geomag use on the calling
// thread.  The generations themselves, their names and limits and
// YearOutOfRange are in base/generation.h; a value-based caller passes
// the generation to FieldModel (mainfield/model.h) instead.
#pragma once

#include "base/generation.h"

namespace kolve {

// set_generation: chooses the coefficient generation of this thread.
//   given     g  Generation::legacy (the starting value of every thread) or
//                Generation::igrf14
//   notes     every value the routines keep between calls (the prepared
//             year of igrf, the dipole set-up of recalc and geomag) is keyed
//             by the generation, so the first call after a switch computes
//             afresh and its results equal those of a thread that used the
//             new generation from its start.  feldcof keeps nothing; a
//             caller that saves prepared sets (PreparedFieldSet) keys them
//             by the generation itself.
//   threads   per thread: other threads are not affected
void set_generation(Generation g);

// generation: the generation of this thread.
//   threads   per thread
Generation generation();

}  // namespace kolve
