// kolve cgm --fast: the coordinates-only columns from tables of the exact
// trace (src/cgmtables), kept in the cache directory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cgm/cgm_model.h"
#include "cgm/geolow.h"
#include "base/onebased.h"
#include "services/command.h"
#include "services/fast_cgm_tables.h"
#include "services/rows.h"

namespace kolve::services {

// prepare_fast_cgm: what a --fast run shares: the cache directory (the
// text of option o_cache, else the environment's), the tables of each
// generation and year met, loaded or built at their first use (on all
// cores) under a lock, and the once-per-run notes.  Tables once had stay
// in the process for later runs with the same directory and grid (their
// warnings are given by the run that had them).  With the year given on
// the command line the tables are had here, so that their warnings come
// before the rows.  With o_build_tables (the run is this alone) the tables
// of the command line's year (UsageError without one) are loaded or
// built (nothing printed; a warning when the directory cannot be
// written).  Without either: nullptr.  A build (not a load) tells
// inv.task_progress how far it is, from one of its threads.
//   grid      TableGrid::standard(), or for tests the grid of
//             KOLVE_CGM_TABLE_GRID="lat_step,lon_step,h1,h2,..."
std::shared_ptr<const Prepared> prepare_fast_cgm(const Invocation& inv, int o_fast, int o_cache,
                                                 int o_year, int o_build_tables);

// fast_coordinates: a drop-in for model.coordinates(icor, hi, dat, low)
// from the run's tables (prepared must be prepare_fast_cgm's); the exact
// trace beyond the tables' heights (said once per run on message unit 7)
// and where the tables cannot be trusted.
//   mirror    negative: every answer as the exact path's.  0 or more
//             (degrees): the caller keeps a forward point's coordinates only
//             where they have an L and its conjugate's CGM latitude is the
//             opposite of its own within this tolerance, so a point on the
//             low-latitude bridge that the tables show to fail that may come
//             back as fills, untraced (cgmtables::Needs)
//   threads   safe from every worker thread of the run
void fast_coordinates(const Prepared& prepared, const CgmModel& model, int icor, float hi,
                      Array2<float, 11, 4>& dat, LowLatitudeCache* low, Emitter& em,
                      float mirror = -1.0f);

}  // namespace kolve::services
