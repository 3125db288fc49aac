// The values of the built-in tables that the subcommands cgm, refield and
// geodip evaluate with: one CgmModel (reference field and start-of-year
// dipole frame) per generation and calendar year, built at its first use
// and shared by every thread for the rest of the process.
#pragma once

#include "cgm/cgm_model.h"
#include "base/generation.h"

namespace kolve::services {

// table_model: the model of (g, year); the reference stays valid for the
// life of the process.  The year is the caller's to check first
// (use_calendar_year); any int is accepted.
//   threads   safe: a model is built once under a lock, then read without
//             one
const CgmModel& table_model(Generation g, int year);

}  // namespace kolve::services
