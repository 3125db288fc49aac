// Legacy entry points of the L-shell tracer with a chosen integration step
// (mainfield/lshell_step.h): shellg_step, shellc_step and igrf_sub_step on
// the calling thread's blocks.  The trace array of a step other than the
// default lives in a buffer of the calling thread, grown as needed; calls
// on separate threads are independent.  These entries do not change the
// steps that shellg and shellc keep between calls.
#pragma once

#include "mainfield/lshell_step.h"
#include "base/onebased.h"

namespace kolve {

// shellg_step: shellg with step S.
//   given     glat, glon, alt, dimo  as for shellg
//             step  integration step in row 3, kShellMinStep..kShellMaxStep
//                   (1e-4 to 0.2; kShellDefaultStep = kShellMaxStep gives
//                   shellg's results)
//   returned  fl, icode, b0  as for shellg
//   status    icode as shellg; throws std::invalid_argument for a step
//             outside that range or not a number (nothing traced)
//   notes     the kept steps of shellg are not changed
//   blocks    reads model, igrf1; writes igrf2, fidb0 (status 1 and 2)
//   threads   per-thread blocks and trace buffer
void shellg_step(float glat, float glon, float alt, float dimo, float step, float& fl,
                 int& icode, float& b0);

// shellc_step: shellc with step S.
//   given     v     as for shellc
//             step  as for shellg_step
//   returned  fl, b0  as for shellc
//   status    as shellc; std::invalid_argument for a bad step
//   blocks    reads model, igrf1, dipol; writes igrf2, fidb0
//   threads   per-thread blocks and trace buffer
void shellc_step(const Array1<float, 3>& v, float step, float& fl, float& b0);

// igrf_sub_step: igrf_sub with step S: prepares the model for the year
// (initize, feldcof), then lshell_of_current_set with step S.
//   given     xlat, xlong, year, height  as for igrf_sub
//             step  as for shellg_step
//   returned  xl, icode, dipl, babs  as for igrf_sub
//   status    icode as shellg; throws std::invalid_argument for a bad step
//             (before any file is read), InputError when a coefficient file
//             cannot be read
//   blocks    writes igrf1, model, dipol (the preparation), igrf2, fidb0
//   threads   per-thread blocks and trace buffer
void igrf_sub_step(float xlat, float xlong, float year, float height, float step, float& xl,
                   int& icode, float& dipl, float& babs);

}  // namespace kolve
