// The main field model of this thread, prepared once per distinct year.
#pragma once

#include "cli/output.h"

namespace kolve::cli {

// Checks the decimal year for the file-driven field model (epochs 1945 to
// 2015 and the secular variation to 2020; within 10 years outside the
// coefficients are extrapolated with a warning, further out the point is
// refused) and makes the current coefficient set of this thread that of the
// year: initize and feldcof run only the first time this thread meets the
// year; afterwards the prepared set is put back from a per-thread store, so
// that a batch costs one preparation per distinct year and thread whatever
// the order of its points, and the set is exactly the one igrf_dip or
// igrf_sub would prepare for the point.  A coefficient file that cannot be
// read throws InputError.
void use_field_model_year(float year, Emitter& em);

// Marks the blocks of this thread as no longer holding a stored set (after a
// routine that prepares the model itself); the next call puts one back.
void forget_field_model_year();

// Drops the prepared sets of every thread (each thread notices at its next
// call): for a caller that changes the coefficient directory between runs
// in one process.
void forget_prepared_field_models();

}  // namespace kolve::cli
