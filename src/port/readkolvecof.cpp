// readkolvecof with the thread's sink: the missing-file message of the
// older interface.
#include "port/readkolvecof.h"

#include "port/diagnostics.h"

namespace kolve {

bool readkolvecof(int isel, int idate, int ihhmm, int mff, std::span<float> ff) {
  return readkolvecof(isel, idate, ihhmm, mff, ff, &thread_diagnostics());
}

}  // namespace kolve
