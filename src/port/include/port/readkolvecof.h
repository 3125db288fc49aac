// readkolvecof of the older interface: the reader of kolvemap/readkolvecof.h
// reporting to the calling thread's sink (port/diagnostics.h), so that a
// missing file prints its message on unit 6 as it always did.
#pragma once

#include <span>

#include "kolvemap/readkolvecof.h"

namespace kolve {

// readkolvecof: readkolvecof(isel, idate, ihhmm, mff, ff,
// &thread_diagnostics()).
//   given     isel, idate, ihhmm, mff, ff  as for the reader
//   returned  as the reader
//   status    as the reader; a missing file with the text sink prints four
//             empty records and the line " The file <name, 100 columns> is
//             not in your directory." on unit 6
//   threads   safe (unit 6 and the sink are per thread)
bool readkolvecof(int isel, int idate, int ihhmm, int mff, std::span<float> ff);

}  // namespace kolve
