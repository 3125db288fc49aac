// The library's messages during a run of a service (the kolve program, the
// Python package's array evaluation).  The library writes notices on unit 6
// and the warnings of the CGM routines on message unit 7; while a thread
// evaluates points both go to buffers of that thread, so they never mix
// into the results, and after each point they become warnings of that
// point.
#pragma once

#include <string>
#include <vector>

namespace kolve::services {

// Points this thread's units 6 and 7 at its buffers (once per thread; later
// calls do nothing) and forgets notices the thread raised before.
void collect_library_messages();

// Points this thread's units 6 and 7 back at their defaults.
void release_library_messages();

// Moves what the library wrote on this thread since the last call into
// warnings: each unit 7 warning (its lines joined into one, prefixed
// "line N: " when line > 0), then each non-blank unit 6 line.  When the
// library raised a notice the program reports in its own words (a year
// outside the reference field's or the frame set-up's coefficients, a
// missing KOLVE file) the unit 6 text is dropped instead.
void take_library_messages(std::vector<std::string>& warnings, long line = 0);

}  // namespace kolve::services
